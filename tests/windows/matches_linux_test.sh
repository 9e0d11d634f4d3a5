#!/usr/bin/env bash
# The Windows build sounds as the Linux build: on the same programmes and settings, the
# Windows renderer and the VST3 bundle in a Windows host of our own (both under Wine)
# against the Linux renderer; and that host lists the bundle's parameters as Linux
# hosts do. The two systems' maths libraries may differ in the last
# bit of a sine or an exponential; nothing else may differ.
#   matches_linux_test.sh LINUX_RENDER WINDOWS_RENDER WINDOWS_HOST BUNDLE
set -u
linux_render=$1 windows_render=$2 host=$3
# Windows programs are given Windows paths.
bundle=$(winepath -w "$(cd "$4" && pwd)")
tolerance=1e-6
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

if [ ! -x "$linux_render" ]; then
  echo "FAIL: no Linux renderer at $linux_render (build the Linux tree first)"
  exit 1
fi

# The parameters as the Windows host lists them: ours, with the one "Bypass", then the
# host's bypass as "Master Bypass" under the ID sessions saved it by ('byps').
listed=$(wine "$host" "$bundle" --parameters 2>/dev/null | tr -d '\r')
named=$'Input Gain\nOutput Gain\nDepth\nDepth EQ\nDepth EQ Switch\nIO Link Switch\nBypass\nMaster Bypass\thost bypass'
if [ "$(cut -f2- <<<"$listed")" != "$named" ] || [ "$(tail -n 1 <<<"$listed")" != $'1652125811\tMaster Bypass\thost bypass' ]; then
  echo "FAIL: the Windows host lists these parameters (ID, name, host bypass):"
  echo "$listed"
  failures=$((failures + 1))
fi

# rate | channels | seconds | block | settings (as --set takes them, ";" between)
cases=(
  "48000|2|4|512|Depth=-4.5;Depth EQ=2.5;Input Gain=3"
  "44100|1|3|480|Depth=6"
  "96000|2|2|64|Depth=12;Depth EQ Switch=0;Output Gain=-2"
)

for c in "${cases[@]}"; do
  IFS='|' read -r rate channels seconds block settings <<<"$c"
  name="${rate}Hz-${channels}ch"
  args=(--block "$block")
  IFS=';' read -ra list <<<"$settings"
  for s in "${list[@]}"; do args+=(--set "$s"); done

  /usr/bin/python3 "$here/renders.py" programme "$name-in.wav" "$rate" "$channels" "$seconds"
  if ! "$linux_render" "${args[@]}" "$name-in.wav" "$name-linux.wav" >/dev/null; then
    echo "FAIL $name: the Linux renderer"; failures=$((failures + 1)); continue
  fi
  if ! wine "$windows_render" "${args[@]}" "$name-in.wav" "$name-render.wav" >"$name-render.txt" 2>&1; then
    echo "FAIL $name: the Windows renderer: $(cat "$name-render.txt")"; failures=$((failures + 1))
  elif ! result=$(/usr/bin/python3 "$here/renders.py" compare "$name-render.wav" "$name-linux.wav" "$tolerance" 2>&1); then
    echo "FAIL $name: the Windows renderer: $result"; failures=$((failures + 1))
  else
    echo "$name ($settings): the Windows renderer, $result"
  fi
  if ! wine "$host" "$bundle" "$name-in.wav" "$name-host.wav" "${args[@]}" >"$name-host.txt" 2>&1; then
    echo "FAIL $name: the bundle in the Windows host: $(cat "$name-host.txt")"; failures=$((failures + 1))
  elif ! result=$(/usr/bin/python3 "$here/renders.py" compare "$name-host.wav" "$name-linux.wav" "$tolerance" 2>&1); then
    echo "FAIL $name: the bundle in the Windows host: $result"; failures=$((failures + 1))
  else
    echo "$name ($settings): the bundle in the Windows host, $result"
  fi
done

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
