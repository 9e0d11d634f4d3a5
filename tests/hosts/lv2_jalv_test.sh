#!/usr/bin/env bash
# Hosts the built LV2 bundle in jalv on a JACK server of its own (dummy backend, so no
# sound card is needed), plays a test signal through it and checks that what comes out is
# what the renderer makes of it.
# Usage: lv2_jalv_test.sh ".../The Brummel.lv2/libThe Brummel.so" .../brummel-render
set -u
library="$1"
renderer="$2"
bundle=$(cd "$(dirname "$library")" && pwd)
uri="https://tessary.com/plugins/the-brummel"
failures=0
. "$(dirname "$0")/child_processes.sh"
. "$(dirname "$0")/jack_session.sh"
. "$(dirname "$0")/lv2_path.sh"

fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# Only the bundle under test, never an installed copy.
export LV2_PATH=$(lv2_path_for "$(dirname "$bundle")" "$work")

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

# The factory presets, for the stereo and the mono plug-in.
for plugin in "$uri" "$uri#mono"; do
  lv2info "$plugin" >"$work/info.log" 2>&1
  for preset in "Default" "Front Kick" "Front Vocal" "Front Air" "More Color"; do
    grep -qE "^[[:space:]]+$preset\$" "$work/info.log" || fail "lv2info $plugin lists no preset \"$preset\""
  done
done

start_jack "brummeltest-$$"

# jalv's console reads commands from stdin and quits at its end, so stdin stays open.
mkfifo "$work/commands"
exec 3<>"$work/commands"
stdbuf -oL -eL jalv -x -n brummel "$uri" <&3 >"$work/jalv.log" 2>&1 &
jalv_pid=$!
pids+=($jalv_pid)

ports_up() { kill -0 "$jalv_pid" && jack_lsp | grep -qx 'brummel:audio_out_2'; }
wait_for 300 ports_up || give_up "jalv did not bring the plug-in up"

# jalv loads a preset and holds its seven values (symbol=value): "Front Vocal", "More
# Color" and "Default", each over the one before.
expect_preset() { # preset number, symbol=value...
  local number="$1"; shift
  # jalv prints the controls after the preset and again on "controls": two blocks more.
  local before=$(grep -c 'bypass = ' "$work/jalv.log")
  printf 'preset %s:preset%s\ncontrols\n' "$uri" "$number" >&3
  wait_for 100 sh -c "[ \$(grep -c 'bypass = ' '$work/jalv.log') -ge $((before + 2)) ]" || { fail "jalv printed no controls after preset $number"; return; }
  local pair symbol value got
  for pair in "$@"; do
    symbol="${pair%%=*}"; value="${pair#*=}"
    # The first line of a block follows jalv's prompt, "> ".
    got=$(grep -E "^(> )?$symbol = " "$work/jalv.log" | tail -n 1 | awk '{ print $NF }')
    awk -v a="$got" -v b="$value" 'BEGIN { exit !(a != "" && (a - b) ^ 2 < 1e-8) }' \
      || fail "after preset $number jalv holds $symbol = '$got', expected $value"
  done
}
# jalv prints the controls once when it starts.
wait_for 100 grep -q '^bypass = ' "$work/jalv.log" || fail "jalv printed no controls when it started"
expect_preset 3 input_gain=0 output_gain=-0.3 depth=3 depth_eq=3 depth_eq_switch=1 io_link_switch=0 bypass=0
expect_preset 5 input_gain=7 output_gain=-7 depth=0 depth_eq=1 depth_eq_switch=1 io_link_switch=1 bypass=0
expect_preset 1 input_gain=0 output_gain=0 depth=0 depth_eq=1 depth_eq_switch=1 io_link_switch=0 bypass=0

play_through fail 'brummel:audio_in_%d' 'brummel:audio_out_%d'
kill -0 "$jalv_pid" 2>/dev/null || give_up "jalv died while processing"
check_recording fail "$renderer"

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
echo "lv2 in jalv: loaded, processed as the renderer does, quit cleanly"
