#!/usr/bin/env bash
# The built LV2 and VST3 in Ardour 7.3, headless on its "None (Dummy)" backend: a stereo
# and a mono track (strict I/O) per format at 48 kHz, the plug-in inserted by name with
# Depth, Depth EQ and the rest set, each track bounced with ardour7-export and compared
# with the renderer; Depth automated across a bounce; every parameter read as Ardour
# reads it on a fresh insert, after a restored preset and in the reopened session, and
# the VST3's controls named once each, its own "Bypass" beside "Master Bypass"; the
# five factory presets and one saved through Ardour, each loaded on every track, read
# back and bounced against the renderer with that preset.
# Usage: ardour_test.sh VST3_LIBRARY LV2_LIBRARY RENDERER VST3_PRESET_FOLDER
set -u
vst3_library="$1"
lv2_library="$2"
renderer="$3"
vst3_presets="$4"
here=$(cd "$(dirname "$0")" && pwd)
scripts="$here/ardour"
py=/usr/bin/python3
work=$(mktemp -d)
failures=0
started=$(date +%s)

cleanup() { rm -rf "$work"; }
trap cleanup EXIT

fail() { echo "FAIL $*"; failures=$((failures + 1)); }

give_up() {
  echo "FAIL $*"
  exit 1
}

for tool in ardour7-lua ardour7-export gdb /usr/lib/ardour7/ardour-vst3-scanner "$py"; do
  command -v "$tool" >/dev/null || give_up "$tool is missing (scripts/install-deps.sh installs Ardour)"
done

# Ardour finds the build tree's bundles, never an installed copy (the LV2 path leaves it
# out; a headless Ardour knows only the VST3 its scanner cached below), and keeps its
# settings, caches and presets in a home of its own.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
  XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$XDG_CONFIG_HOME"
vst3_bundle=$(cd "$(dirname "$vst3_library")/../.." && pwd)
export VST3_PATH=$(dirname "$vst3_bundle")
. "$here/lv2_path.sh"
# The user's own folder comes first, as in LV2's default path: Ardour saves the user's
# LV2 presets there.
export LV2_PATH="$HOME/.lv2:$(lv2_path_for "$(cd "$(dirname "$lv2_library")/.." && pwd)" "$work")"

# A headless Ardour reads VST3s from its scanner's cache only, and trusts the cache only
# when it is written in a later second than the bundle's newest file (a test started
# right after a build would otherwise find no plug-in).
newest=$(find "$vst3_bundle" -printf '%T@\n' | sort -n | tail -n 1)
while [ "$(date +%s)" -le "${newest%.*}" ]; do sleep 0.1; done
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$vst3_bundle" >"$work/scan.log" 2>&1 \
  || give_up "Ardour's VST3 scanner: $(tail -n 5 "$work/scan.log")"

# What is set on every insert, in the parameters' own units.
settings=("Input Gain=-1.5" "Output Gain=2.25" "Depth=7.5" "Depth EQ=3.2" "Depth EQ Switch=1" "IO Link Switch=1" "Bypass=0")
defaults=("Input Gain=0" "Output Gain=0" "Depth=0" "Depth EQ=1" "Depth EQ Switch=1" "IO Link Switch=0" "Bypass=0")
sweep_from=-12
sweep_to=12
joined=$(IFS=";"; echo "${settings[*]}")

lua() { # log, script, arguments...: Ardour's Lua interpreter, output kept
  local log="$1" script="$2"; shift 2
  timeout 180 ardour7-lua -- "$scripts/$script" "$@" >"$log" 2>&1
  local status=$?
  if [ "$status" != 0 ] || ! grep -qx done "$log"; then
    echo "--- $script"; tail -n 30 "$log"
    give_up "$script ended with status $status"
  fi
  grep '^FAIL ' "$log" && failures=$((failures + $(grep -c '^FAIL ' "$log")))
  return 0
}

session="$work/session"
lua "$work/make.log" make_session.lua "$session" 3 "$scripts" "$joined" "$sweep_from" "$sweep_to"
grep '^names ' "$work/make.log" # the VST3's controls as Ardour names them
grep '^take ' "$work/make.log" | "$py" "$scripts/audio.py" takes "$work/stereo.wav" "$work/mono.wav" \
  || give_up "cannot put the test signal into the takes"

expect() { # tag, expected settings...: every track's parameters as Ardour read them
  local tag="$1"; shift
  local keys=$(grep -h "^$tag " "$work/make.log" "$work/read.log" "$work/presets.log" 2>/dev/null | awk '{ print $2 }' | sort -u)
  [ -n "$keys" ] || { fail "$tag: no parameters read"; return; }
  local key setting name value line got
  for key in $keys; do
    for setting in "$@"; do
      name="${setting%%=*}"; value="${setting#*=}"
      line=$(grep -h "^$tag $key $name=" "$work/make.log" "$work/read.log" "$work/presets.log" 2>/dev/null | head -n 1)
      got="${line##*=}"
      if [ -z "$line" ]; then
        fail "$tag $key: $name not read"
      elif ! awk -v a="$got" -v b="$value" 'BEGIN { d = a - b; exit (d < -0.005 || d > 0.005) }'; then
        fail "$tag $key: $name reads $got, expected $value"
      fi
    done
  done
}
expect loaded "${defaults[@]}"
expect restored "${settings[@]}"

# ardour7-export now and then crashes on a heap it corrupts itself as it frees its export
# graph at the end (a segmentation fault in ExportFormatBase's destructor, or glibc's
# "double free or corruption"), or hangs before it starts, about one run in ten with no
# plug-in in the session at all. Each export runs under gdb so that a crash is told by
# where it happened: one inside Ardour's export code with none of the plug-in's frames on
# the crashing thread is retried (its file is not trusted, even at full length), up to
# four attempts; any other crash fails with its backtrace.
exporter=/usr/lib/ardour7/utils/ardour7-export
debug=(gdb -q -nx -batch -ex 'set disable-randomization off' -ex run -ex 'bt 40' --args)
# Where tracing is not allowed (a container without ptrace), a crash cannot be placed,
# so each one is retried and said so.
if ! "${debug[@]}" /bin/true 2>&1 | grep -q 'exited normally'; then
  echo "gdb cannot run a program here: ardour7-export's crashes are retried without a backtrace"
  debug=()
fi
export_once() { # snapshot, output: the exporter with the environment its wrapper sets
  (
    eval "$(grep '^export ' /usr/lib/ardour7/utils/ardour-util.sh)"
    timeout -k 10 90 "${debug[@]}" "$exporter" -b float -o "$2" "$session" "$1"
    local status=$?
    [ ${#debug[@]} = 0 ] && [ "$status" -gt 128 ] && [ "$status" != 137 ] && echo "received signal $((status - 128)) ARDOUR::Export (untraced)"
    [ ${#debug[@]} = 0 ] && [ "$status" = 0 ] && echo "exited normally"
    exit "$status"
  ) >"$work/export.log" 2>&1
}
bounce() { # snapshot, output
  local attempt status trace
  for attempt in 1 2 3 4; do
    rm -f "$2"
    export_once "$1" "$2"
    status=$?
    trace=$(sed -n '/received signal/,$p' "$work/export.log")
    if [ -z "$trace" ] && grep -q 'exited normally' "$work/export.log" && [ -s "$2" ]; then
      [ "$attempt" -gt 1 ] && echo "$1: bounced on attempt $attempt"
      return 0
    fi
    if [ "$status" = 124 ] || [ "$status" = 137 ]; then
      echo "$1: ardour7-export hung"
      continue
    fi
    if [ -n "$trace" ] && grep -q 'ARDOUR::Export' <<<"$trace" && ! grep -qi 'brummel' <<<"$trace"; then
      echo "$1: ardour7-export crashed in its own export code ($(grep -m1 -o 'received signal [A-Z0-9]*.*' <<<"$trace"))"
      continue
    fi
    fail "$1: ardour7-export ended with status $status"; tr '\r' '\n' <"$work/export.log" | tail -n 40
    return 1
  done
  fail "$1: ardour7-export failed four times"
  return 1
}

render() { # input, output, options...
  local in="$1" out="$2"; shift 2
  "$renderer" "$@" "$in" "$out" >"$work/render.log" 2>&1 || give_up "the renderer failed: $(tail -n 5 "$work/render.log")"
}

set_options=()
for s in "${settings[@]}"; do set_options+=(--set "$s"); done
render "$work/stereo.wav" "$work/render-stereo.wav" "${set_options[@]}"
render "$work/mono.wav" "$work/render-mono.wav" "${set_options[@]}"
swept_options=()
for s in "${settings[@]}"; do [ "${s%%=*}" = Depth ] || swept_options+=(--set "$s"); done
render "$work/stereo.wav" "$work/render-swept.wav" "${swept_options[@]}" --sweep "Depth=$sweep_from:$sweep_to"
render "$work/stereo.wav" "$work/render-still.wav" "${swept_options[@]}" --set "Depth=$sweep_from"

# Ardour fades each region in and out over 64 samples; 0.1 s of either end is left out.
# The bounce is aligned with the render by cross-correlation; Ardour compensates the
# plug-in's latency, so the two may differ by no more than its own 16-sample wobble.
skip=4800
for track in lv2-stereo vst3-stereo lv2-mono vst3-mono; do
  case "$track" in *-stereo) reference=stereo channels=2 ;; *) reference=mono channels=1 ;; esac
  bounce "$track" "$work/$track.wav" || continue
  echo -n "$track: "
  "$py" -W ignore "$scripts/audio.py" compare "$work/$track.wav" "$work/render-$reference.wav" "$channels" "$skip" 1e-3 32 \
    || fail "$track does not sound as the renderer's $reference output"
done

# Automation plays back: the bounce follows the renderer's sweep of Depth closely,
# against how far the sweep itself moves the sound.
for track in lv2-stereo vst3-stereo; do
  bounce "$track-automated" "$work/$track-automated.wav" || continue
  echo -n "$track with Depth automated: "
  "$py" -W ignore "$scripts/audio.py" follows "$work/$track-automated.wav" "$work/render-swept.wav" \
    "$work/render-still.wav" "$skip" 0.05 32 || fail "$track does not follow the automation of Depth"
done

lua "$work/read.log" read_parameters.lua "$session" brummel "$scripts"
expect reopened "${settings[@]}"

# The presets as a user loads them from Ardour's list: the five factory presets (the
# LV2s' from their bundle, the VST3's from the user's preset folder, where a user install
# puts the files) and the one saved through Ardour above, on every track over other
# values, "Bypass" on. Each reads back as it sets the plug-in, a factory preset leaving
# "Bypass" on (the saved one has it off), and sounds as the renderer with that preset.
# Loading a VST3 preset once hung Ardour: the script's timeout makes that a failure.
presets=("Default" "Front Kick" "Front Vocal" "Front Air" "More Color")
preset_values=( # Input Gain, Output Gain, Depth, Depth EQ, Depth EQ Switch, IO Link Switch
  "0 0 0 1 1 0" "0 -0.5 7 1 1 0" "0 -0.3 3 3 1 0" "0 0 11 4 1 0" "7 -7 0 1 1 1")
mkdir -p "$HOME/.vst3/presets/Tessary/The Brummel"
cp "$vst3_presets"/*.vstpreset "$HOME/.vst3/presets/Tessary/The Brummel/"
lua "$work/presets.log" presets.lua "$session" "$scripts" "$(IFS=";"; echo "${presets[*]}")"
for track in lv2-stereo lv2-mono vst3-stereo vst3-mono; do
  for preset in "${presets[@]}" brummel-test; do
    grep -qxF "preset $track $preset" "$work/presets.log" || fail "Ardour lists no preset \"$preset\" for $track"
  done
done
for n in "${!presets[@]}"; do
  read -r input output depth eq eq_switch link <<<"${preset_values[$n]}"
  expect "preset-$((n + 1))" "Input Gain=$input" "Output Gain=$output" "Depth=$depth" "Depth EQ=$eq" \
    "Depth EQ Switch=$eq_switch" "IO Link Switch=$link" "Bypass=1"
  render "$work/stereo.wav" "$work/render-preset-$((n + 1))-stereo.wav" --preset "${presets[$n]}"
  render "$work/mono.wav" "$work/render-preset-$((n + 1))-mono.wav" --preset "${presets[$n]}"
done
saved=$(( ${#presets[@]} + 1 ))
expect "preset-$saved" "${settings[@]}"
cp "$work/render-stereo.wav" "$work/render-preset-$saved-stereo.wav"
cp "$work/render-mono.wav" "$work/render-preset-$saved-mono.wav"
for n in $(seq 1 "$saved"); do
  for track in lv2-stereo vst3-stereo lv2-mono vst3-mono; do
    case "$track" in *-stereo) reference=stereo channels=2 ;; *) reference=mono channels=1 ;; esac
    bounce "$track-preset-$n" "$work/$track-preset-$n.wav" || continue
    echo -n "$track with preset $n: "
    "$py" -W ignore "$scripts/audio.py" compare "$work/$track-preset-$n.wav" "$work/render-preset-$n-$reference.wav" \
      "$channels" "$skip" 1e-3 32 || fail "$track with preset $n does not sound as the renderer's $reference output"
  done
done

echo "ardour: $(( $(date +%s) - started )) s"
[ "$failures" = 0 ] || exit 1
echo "ardour: both formats on stereo and mono tracks sound as the renderer, follow automation, read back every parameter, and load, read back and sound as the renderer with every preset"
