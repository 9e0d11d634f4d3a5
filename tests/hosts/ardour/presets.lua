-- Presets as a user loads them from Ardour's preset list, on every track of the session
-- make_session.lua built: each factory preset and the one saved there ("brummel-test"),
-- each loaded over other values with "Bypass" on, read back, and a snapshot per track and
-- preset for the test to bounce ("Bypass" turned off again first).
--
-- ardour7-lua presets.lua DIR SCRIPT_DIR "LABEL;LABEL;..."
-- Prints "preset <track key> <label>" per label of the list that Ardour lists, "preset-<n>
-- <track key> <parameter>=<value>" after the n-th preset (1 up, the saved one last), saves
-- the snapshots "<track key>-preset-<n>" with the other tracks muted, and prints "done".

local dir, scripts, labels_text = arg[1], arg[2], arg[3]
dofile (scripts .. "/brummel.lua")

local session = load_session (dir, "brummel")
if not session then brummel.fail ("cannot open the session in " .. dir) end

local labels = {}
for label in labels_text:gmatch ("[^;]+") do labels[#labels + 1] = label end
labels[#labels + 1] = "brummel-test"

local function plugin_of (track)
    return session:route_by_name (track.name):nth_plugin (0):to_insert ():plugin (0)
end

for _, track in ipairs (brummel.tracks) do
    for _, label in ipairs (labels) do
        local record = plugin_of (track):preset_by_label (label)
        if record ~= nil then print (string.format ("preset %s %s", track.key, record.label)) end
    end
end

local function solo (key)
    for _, track in ipairs (brummel.tracks) do
        local route = session:route_by_name (track.name)
        route:mute_control ():set_value (track.key == key and 0 or 1, PBD.GroupControlDisposition.NoGroup)
    end
    brummel.settle ()
end

for n, label in ipairs (labels) do
    for _, track in ipairs (brummel.tracks) do
        local insert = session:route_by_name (track.name):nth_plugin (0)
        for _, p in ipairs (brummel.parameters) do
            brummel.set (track, insert, p.name, p.max - 0.25 * (p.max - p.min))
        end
    end
    brummel.settle ()

    for _, track in ipairs (brummel.tracks) do
        local plugin = plugin_of (track)
        local record = plugin:preset_by_label (label)
        if record == nil then brummel.fail ("Ardour lists no preset " .. label .. " for " .. track.name) end
        io.stdout:flush ()
        if not plugin:load_preset (record) then brummel.fail ("cannot load " .. label .. " on " .. track.name) end
    end
    brummel.settle ()
    brummel.print_parameters ("preset-" .. n, session)

    for _, track in ipairs (brummel.tracks) do
        brummel.set (track, session:route_by_name (track.name):nth_plugin (0), "Bypass", 0)
    end
    for _, track in ipairs (brummel.tracks) do
        solo (track.key)
        if session:save_state (track.key .. "-preset-" .. n, false, false, false, false, false) ~= 0 then
            brummel.fail ("cannot save a snapshot of " .. track.key .. " with " .. label)
        end
    end
end

close_session ()
print ("done")
