#!/usr/bin/env bash
# Hosts the built LV2 bundle in jalv on a JACK server of its own (dummy backend, so no
# sound card is needed), plays a test signal through it and checks what comes out.
# Usage: lv2_jalv_test.sh ".../The Brummel.lv2/libThe Brummel.so"
set -u
library="$1"
bundle=$(cd "$(dirname "$library")" && pwd)
uri="https://tessary.com/plugins/the-brummel"
failures=0
. "$(dirname "$0")/child_processes.sh"

fail() { echo "FAIL $*"; failures=$((failures + 1)); }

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

# Only the bundle under test, never an installed copy; a server name no other test uses.
# The system bundles tell lilv what the plug-in classes are.
export LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2"
export JACK_DEFAULT_SERVER="brummeltest-$$"
export JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1

# lilv reads the bundle: the URI, and what the plug-in says about itself.
lv2ls | grep -qxF "$uri" || give_up "lv2ls does not list $uri (it lists: $(lv2ls | tr '\n' ' '))"
lv2info "$uri" >"$work/lv2info.log" 2>&1 || give_up "lv2info $uri"

info_has() { grep -Eq "$1" "$work/lv2info.log" || fail "lv2info shows no line like '$1'"; }
info_has $'^\tName: +The Brummel$'
info_has $'^\tClass: +Spatial Plugin$'
info_has $'^\tAuthor Email: +mailto:support@tessary.com$'
info_has $'^\tAuthor: +Tessary$'
info_has 'Has latency: +yes'

# One line per port: its types, sorted, e.g. "AudioPort InputPort".
awk '/^\tPort [0-9]+:/ { if (seen) print types; types = ""; seen = 1; key = ""; next }
     /^\t\t[A-Za-z][A-Za-z ]*:/ { key = $1 }
     key == "Type:" && /http/ { t = $NF; sub(/.*#/, "", t); types = types " " t }
     END { if (seen) print types }' "$work/lv2info.log" |
  while read -r line; do echo "$line" | tr ' ' '\n' | sort | tr '\n' ' '; echo; done >"$work/ports.txt"
[ "$(grep -c '^AudioPort InputPort $' "$work/ports.txt")" = 2 ] || fail "expected 2 audio inputs: $(cat "$work/ports.txt")"
[ "$(grep -c '^AudioPort OutputPort $' "$work/ports.txt")" = 2 ] || fail "expected 2 audio outputs: $(cat "$work/ports.txt")"
grep -q 'MidiEvent' "$bundle/dsp.ttl" && fail "the plug-in declares MIDI"

jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -t 10000 -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -w -t 15 >/dev/null 2>&1 || give_up "the JACK server did not start"

# jalv's console reads commands from stdin and quits at its end, so stdin stays open.
mkfifo "$work/commands"
exec 3<>"$work/commands"
stdbuf -oL -eL jalv -x -n brummel "$uri" <&3 >"$work/jalv.log" 2>&1 &
jalv_pid=$!
pids+=($jalv_pid)

ports_up() { kill -0 "$jalv_pid" && jack_lsp | grep -qx 'brummel:audio_out_2'; }
wait_for 300 ports_up || give_up "jalv did not bring the plug-in up"

# Three seconds of two tones, one per channel, at a level a mix would have.
sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/in.wav" synth 3 sine 220 sine 330 vol 0.3

timeout 60 jack-record -n 2 -p 'brummel:audio_out_%d' -t 6 "$work/out.wav" >"$work/record.log" 2>&1 &
record_pid=$!
pids+=($record_pid)
wait_for 100 sh -c "jack_lsp -c brummel:audio_out_2 | grep -q jack-record" || give_up "the recorder did not connect"

JACK_PLAY_CONNECT_TO='brummel:audio_in_%d' timeout 60 jack-play "$work/in.wav" >"$work/play.log" 2>&1 \
  || fail "jack-play ended with $?"
wait "$record_pid" || fail "jack-record ended with $?"

kill -0 "$jalv_pid" 2>/dev/null || give_up "jalv died while processing"

# Every sample finite, and the signal there: the recording starts a moment before the
# tones do, so it is measured as a whole.
if [ -s "$work/out.wav" ]; then
  sox "$work/out.wav" -t f32 "$work/out.f32" 2>/dev/null
  python3 - "$work/out.f32" <<'EOF' || fail "output: see above"
import array, math, sys
samples = array.array("f")
with open(sys.argv[1], "rb") as f:
    samples.frombytes(f.read())
bad = sum(1 for s in samples if not math.isfinite(s))
rms = math.sqrt(sum(s * s for s in samples if math.isfinite(s)) / max(1, len(samples)))
print(f"output: {len(samples) // 2} frames, rms {rms:.4f}, non-finite samples {bad}")
sys.exit(1 if bad or rms < 0.05 or rms > 1.0 else 0)
EOF
else
  fail "nothing was recorded"
fi

# jalv ends on SIGTERM like on Ctrl-C; a crash in the plug-in's teardown shows here.
kill -TERM "$jalv_pid"
wait_for 100 sh -c "! kill -0 $jalv_pid" || fail "jalv did not quit"
wait "$jalv_pid"
status=$?
[ "$status" = 0 ] || fail "jalv ended with status $status"

if [ "$failures" -gt 0 ]; then
  echo "--- jalv.log"; tail -n 30 "$work/jalv.log"
  exit 1
fi
echo "lv2 in jalv: loaded, processed, finite and audible, quit cleanly"
