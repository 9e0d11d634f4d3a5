#!/usr/bin/env bash
# The built Standalone on JACK (which PipeWire desktops serve too): with JACK chosen in
# its audio settings it joins a JACK server of its own (dummy backend, no sound card) as a
# client with two inputs and two outputs, and a test signal played in comes out as the
# renderer processes it.
# Usage: standalone_jack_test.sh ".../Standalone/The Brummel" .../brummel-render
set -u
app="$1"
renderer="$2"

# Runs itself again inside a display of its own; -a picks a free display number.
if [ -z "${BRUMMEL_STANDALONE_DISPLAY:-}" ]; then
  export BRUMMEL_STANDALONE_DISPLAY=1
  exec timeout -k 10 150 "$(dirname "$0")/../../scripts/on-virtual-display.sh" "$0" "$@"
fi

. "$(dirname "$0")/child_processes.sh"
. "$(dirname "$0")/jack_session.sh"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
start_jack "brummelstandalone-$$"

# The settings a user leaves after choosing JACK in the audio settings, with the input
# unmuted: the Standalone mutes it at first against feedback.
mkdir -p "$HOME/.config"
cat >"$HOME/.config/The Brummel.settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

ports_up() { kill -0 "$app_pid" && jack_lsp | grep -qx 'The Brummel:out_2'; }
wait_for 300 ports_up || give_up "the Standalone did not join the JACK server (ports: $(jack_lsp | tr '\n' ' '))"

[ "$(jack_lsp | grep -c '^The Brummel:in_')" = 2 ] || give_up "expected 2 inputs: $(jack_lsp | tr '\n' ' ')"
[ "$(jack_lsp | grep -c '^The Brummel:out_')" = 2 ] || give_up "expected 2 outputs: $(jack_lsp | tr '\n' ' ')"

play_through give_up 'The Brummel:in_%d' 'The Brummel:out_%d'
kill -0 "$app_pid" 2>/dev/null || give_up "the Standalone died while processing"
# JUCE's standalone restarts its audio when the set of connected ports changes, as
# jack-play's arrive: what comes meanwhile is lost and the plug-in is prepared afresh, so
# the output settles on the render within the file's first three seconds.
check_recording give_up "$renderer" 3

kill -INT "$app_pid"
wait_for 200 sh -c "! kill -0 $app_pid" || give_up "the Standalone did not quit within 20 s"
wait "$app_pid"
status=$?
[ "$status" = 0 ] || give_up "the Standalone ended with status $status"

echo "standalone on JACK: joined the server, processed the signal as the renderer does, quit cleanly"
