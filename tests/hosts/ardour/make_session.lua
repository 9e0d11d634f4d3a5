-- Builds the session the Ardour test bounces: a stereo and a mono track (strict I/O)
-- per plug-in format, a take on each recorded from the backend (the test puts its own
-- signal in the files afterwards), the plug-in inserted by name with the settings given,
-- and one snapshot per track with the other tracks muted.
--
-- ardour7-lua make_session.lua DIR SECONDS SCRIPT_DIR "ID=VALUE;..." AUTOMATE_FROM AUTOMATE_TO
-- Prints "take <track> <channel> <file>" per recorded file, "loaded <track>
-- <parameter>=<value>" for a fresh insert, "restored ..." after a preset of the settings
-- was restored over other values, and "done" at the end.

local dir, seconds, scripts, settings_text = arg[1], tonumber (arg[2]), arg[3], arg[4]
local automate_from, automate_to = tonumber (arg[5]), tonumber (arg[6])
dofile (scripts .. "/brummel.lua")

local settings = {}
for name, value in settings_text:gmatch ("([^;=]+)=([^;]+)") do
    settings[#settings + 1] = { name = name, value = tonumber (value) }
end

local session = create_session (dir, "brummel", 48000)
if not session then brummel.fail ("cannot create a session in " .. dir) end

session:cfg ():set_native_file_header_format (ARDOUR.HeaderFormat.WAVE)
session:cfg ():set_native_file_data_format (ARDOUR.SampleFormat.Float)

local routes = {}
for _, track in ipairs (brummel.tracks) do
    local list = session:new_audio_track (track.inputs, 2, nil, 1, track.name, ARDOUR.PresentationInfo.max_order,
                                          ARDOUR.TrackMode.Normal, true)
    local route = list:front ()
    route:set_strict_io (true)
    route:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
    routes[track.key] = route
end

-- Ardour 7.3 imports no files without its editor: a take stands in for them.
session:maybe_enable_record (false)
session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
sleep (seconds)
if not session:actively_recording () then brummel.fail ("the session did not record") end
session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
sleep (1)
session:disable_record (false, false)

for _, track in ipairs (brummel.tracks) do
    local route = routes[track.key]
    route:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
    local count = 0
    for r in route:to_track ():playlist ():region_list ():iter () do
        count = count + 1
        local region = r:to_audioregion ()
        for c = 0, region:n_channels () - 1 do
            print (string.format ("take %s %d %s", track.key, c, region:source (c):to_filesource ():path ()))
        end
    end
    if count ~= 1 then brummel.fail (track.name .. " has " .. count .. " takes") end
end

for _, track in ipairs (brummel.tracks) do
    local route = routes[track.key]
    local plugin = ARDOUR.LuaAPI.new_plugin (session, track.plugin, track.type, "")
    if plugin:isnil () then brummel.fail ("Ardour finds no plug-in named " .. track.plugin .. " for " .. track.name) end
    if route:add_processor_by_index (plugin, 0, nil, true) ~= 0 then brummel.fail ("cannot insert on " .. track.name) end

    -- The mono track's output stays the one channel, not spread by the panner.
    if track.inputs == 1 then route:panner_shell ():set_bypassed (true) end
end

brummel.settle ()
brummel.print_parameters ("loaded", session)
brummel.check_switches (session)
brummel.check_names (session)

for _, track in ipairs (brummel.tracks) do
    local insert = routes[track.key]:nth_plugin (0)
    for _, s in ipairs (settings) do
        brummel.set (track, insert, s.name, s.value)
    end
end
brummel.settle ()

local function save (name)
    if session:save_state (name, false, false, false, false, false) ~= 0 then brummel.fail ("cannot save " .. name) end
end

local function solo (key)
    for k, route in pairs (routes) do
        route:mute_control ():set_value (k == key and 0 or 1, PBD.GroupControlDisposition.NoGroup)
    end
    brummel.settle ()
end

save ("brummel")
for _, track in ipairs (brummel.tracks) do
    solo (track.key)
    save (track.key)
end

-- A state saved as a preset and restored over other values reads back as it was
-- saved. The preset stays in the user's preset folders for presets.lua.
for _, track in ipairs (brummel.tracks) do
    local plugin = routes[track.key]:nth_plugin (0):to_insert ():plugin (0)
    if plugin:save_preset ("brummel-test") == "" then brummel.fail ("cannot save a preset of " .. track.name) end
    local insert = routes[track.key]:nth_plugin (0)
    for _, p in ipairs (brummel.parameters) do
        brummel.set (track, insert, p.name, p.max - 0.25 * (p.max - p.min))
    end
end
brummel.settle ()
for _, track in ipairs (brummel.tracks) do
    local plugin = routes[track.key]:nth_plugin (0):to_insert ():plugin (0)
    local preset = plugin:preset_by_label ("brummel-test")
    if preset == nil or not plugin:load_preset (preset) then brummel.fail ("cannot load the preset of " .. track.name) end
end
brummel.settle ()
brummel.print_parameters ("restored", session)

-- Depth in a straight line across the session, on the stereo tracks.
local start, finish = session:current_start_sample (), session:current_end_sample ()
for _, track in ipairs (brummel.tracks) do
    if track.inputs == 2 then
        local depth = brummel.control (routes[track.key]:nth_plugin (0), "Depth")
        local list = depth:alist ()
        list:clear_list ()
        list:add (Temporal.timepos_t (start), brummel.to_control (track, "Depth", automate_from), false, true)
        list:add (Temporal.timepos_t (finish), brummel.to_control (track, "Depth", automate_to), false, true)
        depth:set_automation_state (ARDOUR.AutoState.Play)
        solo (track.key)
        save (track.key .. "-automated")
        depth:set_automation_state (ARDOUR.AutoState.Off)
    end
end

close_session ()
print ("done")
