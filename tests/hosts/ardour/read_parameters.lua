-- Reopens a saved session and prints every parameter of every insert as Ardour reads it.
-- ardour7-lua read_parameters.lua DIR SNAPSHOT SCRIPT_DIR

local dir, snapshot, scripts = arg[1], arg[2], arg[3]
dofile (scripts .. "/brummel.lua")

local session = load_session (dir, snapshot)
if not session then brummel.fail ("cannot open " .. dir .. " " .. snapshot) end

brummel.settle ()
brummel.print_parameters ("reopened", session)
brummel.check_switches (session)
close_session ()
print ("done")
