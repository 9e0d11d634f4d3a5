-- What the Ardour scripts share: the tracks under test, and the plug-in's parameters as
-- Ardour shows them. A VST3's controls run 0..1 and an LV2's in the parameter's own
-- units; both are read and written here in the parameter's own units.

brummel = {}

-- The LV2 bundle has a mono plug-in of its own; the VST3 takes the mono track's layout.
brummel.tracks = {
    { name = "LV2 stereo", key = "lv2-stereo", type = ARDOUR.PluginType.LV2, plugin = "The Brummel", inputs = 2 },
    { name = "LV2 mono", key = "lv2-mono", type = ARDOUR.PluginType.LV2, plugin = "The Brummel (Mono)", inputs = 1 },
    { name = "VST3 stereo", key = "vst3-stereo", type = ARDOUR.PluginType.VST3, plugin = "The Brummel", inputs = 2 },
    { name = "VST3 mono", key = "vst3-mono", type = ARDOUR.PluginType.VST3, plugin = "The Brummel", inputs = 1 },
}

brummel.parameters = {
    { name = "Input Gain", min = -20, max = 20 },
    { name = "Output Gain", min = -20, max = 20 },
    { name = "Depth", min = -15, max = 15 },
    { name = "Depth EQ", min = 1, max = 4 },
    { name = "Depth EQ Switch", min = 0, max = 1, switch = true },
    { name = "IO Link Switch", min = 0, max = 1, switch = true },
    { name = "Bypass", min = 0, max = 1, switch = true },
}

function brummel.fail (message)
    print ("FAIL " .. message)
    error (message)
end

local function range_of (name)
    for _, p in ipairs (brummel.parameters) do
        if p.name == name then return p end
    end
    brummel.fail ("no parameter " .. name)
end

local function is_vst3 (track)
    return track.type == ARDOUR.PluginType.VST3
end

-- The control a host offers for one parameter, found by the name it shows.
function brummel.control (insert, name)
    local automatable = insert:to_automatable ()
    for param in automatable:all_automatable_params ():iter () do
        local control = automatable:automation_control (param, false)
        if not control:isnil () then
            -- An LV2 patch property is named after its URI, the identifier last.
            local shown = control:name ():gsub ("^property%-.*:", ""):gsub ("_20", " ")
            if shown == name then return control end
        end
    end
    brummel.fail ("no control named " .. name)
end

function brummel.to_control (track, name, value)
    local r = range_of (name)
    if is_vst3 (track) then return (value - r.min) / (r.max - r.min) end
    return value
end

function brummel.from_control (track, name, value)
    local r = range_of (name)
    if is_vst3 (track) then return r.min + value * (r.max - r.min) end
    return value
end

function brummel.set (track, insert, name, value)
    brummel.control (insert, name):set_value (brummel.to_control (track, name, value), PBD.GroupControlDisposition.NoGroup)
end

function brummel.get (track, insert, name)
    return brummel.from_control (track, name, brummel.control (insert, name):get_value ())
end

-- One line per parameter, for the test to compare: "<tag> <track key> <name>=<value>".
function brummel.print_parameters (tag, session, tracks)
    for _, track in ipairs (tracks or brummel.tracks) do
        local route = session:route_by_name (track.name)
        if route:isnil () then brummel.fail ("no track " .. track.name) end
        local insert = route:nth_plugin (0)
        if insert:isnil () then brummel.fail ("no plug-in on " .. track.name) end
        for _, p in ipairs (brummel.parameters) do
            print (string.format ("%s %s %s=%.6f", tag, track.key, p.name, brummel.get (track, insert, p.name)))
        end
    end
end

-- A switch is an on/off control, the others are not.
function brummel.check_switches (session)
    for _, track in ipairs (brummel.tracks) do
        local insert = session:route_by_name (track.name):nth_plugin (0)
        for _, p in ipairs (brummel.parameters) do
            local toggled = brummel.control (insert, p.name):desc ().toggled
            if toggled ~= (p.switch == true) then
                print (string.format ("FAIL %s: %s is %san on/off control", track.key, p.name, toggled and "" or "not "))
            end
        end
    end
end

-- The VST3's controls as Ardour names them: no name twice, the plug-in's own "Bypass"
-- once and the host's bypass switch as "Master Bypass".
function brummel.check_names (session)
    for _, track in ipairs (brummel.tracks) do
        if is_vst3 (track) then
            local automatable = session:route_by_name (track.name):nth_plugin (0):to_automatable ()
            local seen, names = {}, {}
            for param in automatable:all_automatable_params ():iter () do
                local control = automatable:automation_control (param, false)
                if not control:isnil () then
                    local name = control:name ()
                    if seen[name] then print (string.format ("FAIL %s: two controls named %s", track.key, name)) end
                    seen[name] = true
                    names[#names + 1] = name
                end
            end
            print (string.format ("names %s: %s", track.key, table.concat (names, ", ")))
            for _, wanted in ipairs ({ "Bypass", "Master Bypass" }) do
                if not seen[wanted] then print (string.format ("FAIL %s: no control named %s", track.key, wanted)) end
            end
        end
    end
end

-- Lets queued control changes and the plug-ins' answers go through the engine.
function brummel.settle ()
    sleep (0.5)
end
