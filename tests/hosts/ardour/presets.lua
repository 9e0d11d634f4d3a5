-- The factory presets as Ardour lists them for every track's plug-in, and an LV2 preset
-- loaded and read back. (A VST3 preset is listed only: loading one makes the plug-in ask
-- the host to reread its parameters, which headless Ardour 7.3 waits for without end.)
--
-- ardour7-lua presets.lua DIR SCRIPT_DIR PRESET_LABEL "LABEL;LABEL;..."
-- Prints "preset <track key> <label>" per preset of the list Ardour knows by its label
-- (as its preset menu lists it), "preset-loaded <track key>
-- <parameter>=<value>" after the LV2 preset, and "done" at the end.

local dir, scripts, label, labels = arg[1], arg[2], arg[3], arg[4]
dofile (scripts .. "/brummel.lua")

local session = create_session (dir, "presets", 48000)
if not session then brummel.fail ("cannot create a session in " .. dir) end

for _, track in ipairs (brummel.tracks) do
    local list = session:new_audio_track (track.inputs, 2, nil, 1, track.name, ARDOUR.PresentationInfo.max_order,
                                          ARDOUR.TrackMode.Normal, true)
    local route = list:front ()
    local plugin = ARDOUR.LuaAPI.new_plugin (session, track.plugin, track.type, "")
    if plugin:isnil () then brummel.fail ("Ardour finds no plug-in named " .. track.plugin) end
    if route:add_processor_by_index (plugin, 0, nil, true) ~= 0 then brummel.fail ("cannot insert on " .. track.name) end

    local p = route:nth_plugin (0):to_insert ():plugin (0)
    for name in labels:gmatch ("[^;]+") do
        local record = p:preset_by_label (name)
        if record ~= nil then print (string.format ("preset %s %s", track.key, record.label)) end
    end
end
brummel.settle ()

local lv2 = {}
for _, track in ipairs (brummel.tracks) do
    if track.type == ARDOUR.PluginType.LV2 then
        lv2[#lv2 + 1] = track
        local route = session:route_by_name (track.name)
        local insert = route:nth_plugin (0)
        for _, p in ipairs (brummel.parameters) do
            brummel.set (track, insert, p.name, p.max - 0.25 * (p.max - p.min))
        end
        local plugin = insert:to_insert ():plugin (0)
        local preset = plugin:preset_by_label (label)
        if preset == nil or not plugin:load_preset (preset) then brummel.fail ("cannot load " .. label .. " on " .. track.name) end
    end
end
brummel.settle ()
brummel.print_parameters ("preset-loaded", session, lv2)

close_session ()
print ("done")
