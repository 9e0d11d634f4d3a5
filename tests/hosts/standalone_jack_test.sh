#!/usr/bin/env bash
# The built Standalone on JACK (which PipeWire desktops serve too): with JACK chosen in
# its audio settings it joins a JACK server of its own (dummy backend, no sound card) as a
# client with two inputs and two outputs, and a test signal played in comes out processed.
# Usage: standalone_jack_test.sh ".../Standalone/The Brummel"
set -u
app="$1"

# Runs itself again inside a display of its own; -a picks a free display number.
if [ -z "${BRUMMEL_STANDALONE_DISPLAY:-}" ]; then
  export BRUMMEL_STANDALONE_DISPLAY=1
  exec timeout -k 10 150 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi

. "$(dirname "$0")/child_processes.sh"

give_up() {
  echo "FAIL $*"
  for log in "$work"/*.log; do [ -s "$log" ] && { echo "--- $(basename "$log")"; tail -n 30 "$log"; }; done
  exit 1
}

wait_for() { # tenths of a second, command...
  local tries="$1" i; shift
  for i in $(seq 1 "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export JACK_DEFAULT_SERVER="brummelstandalone-$$"
export JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1

jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -t 10000 -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -w -t 15 >/dev/null 2>&1 || give_up "the JACK server did not start"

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

sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/in.wav" synth 3 sine 220 sine 330 vol 0.3

timeout 60 jack-record -n 2 -p 'The Brummel:out_%d' -t 6 "$work/out.wav" >"$work/record.log" 2>&1 &
record_pid=$!
pids+=($record_pid)
wait_for 100 sh -c "jack_lsp -c 'The Brummel:out_2' | grep -q jack-record" || give_up "the recorder did not connect"

JACK_PLAY_CONNECT_TO='The Brummel:in_%d' timeout 60 jack-play "$work/in.wav" >"$work/play.log" 2>&1 \
  || give_up "jack-play ended with $?"
wait "$record_pid" || give_up "jack-record ended with $?"
kill -0 "$app_pid" 2>/dev/null || give_up "the Standalone died while processing"

sox "$work/out.wav" -t f32 "$work/out.f32" 2>/dev/null || give_up "nothing was recorded"
python3 - "$work/out.f32" <<'PY' || give_up "output: see above"
import array, math, sys
samples = array.array("f")
with open(sys.argv[1], "rb") as f:
    samples.frombytes(f.read())
bad = sum(1 for s in samples if not math.isfinite(s))
rms = math.sqrt(sum(s * s for s in samples if math.isfinite(s)) / max(1, len(samples)))
print(f"output: {len(samples) // 2} frames, rms {rms:.4f}, non-finite samples {bad}")
sys.exit(1 if bad or rms < 0.05 or rms > 1.0 else 0)
PY

kill -INT "$app_pid"
wait_for 200 sh -c "! kill -0 $app_pid" || give_up "the Standalone did not quit within 20 s"
wait "$app_pid"
status=$?
[ "$status" = 0 ] || give_up "the Standalone ended with status $status"

echo "standalone on JACK: joined the server, processed the signal, quit cleanly"
