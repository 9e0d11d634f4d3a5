#!/usr/bin/env bash
# Starts the built Standalone on a virtual X display with no sound card and no JACK
# server, waits for its window and quits it the way Ctrl-C in a terminal does: once at
# the default size, once with 150 % chosen in the user's settings, which the window
# follows.
# Usage: standalone_xvfb_test.sh ".../Standalone/The Brummel"
set -u
app="$1"

# Runs itself again inside a display of its own; -a picks a free display number.
if [ -z "${BRUMMEL_STANDALONE_DISPLAY:-}" ]; then
  export BRUMMEL_STANDALONE_DISPLAY=1
  exec timeout -k 10 150 "$(dirname "$0")/../../scripts/on-virtual-display.sh" "$0" "$@"
fi

work=$(mktemp -d)
pid=""

cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

give_up() {
  echo "FAIL $*"
  [ -s "$work/app.log" ] && { echo "--- output of the Standalone"; tail -n 30 "$work/app.log"; }
  exit 1
}

# Its settings file goes to a home of its own; it must not start a JACK server either.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"
export JACK_NO_START_SERVER=1

window_id() {
  xwininfo -root -tree 2>/dev/null | awk '/"The Brummel"/ { print $1; exit }'
}

run_at() { # window size in per cent: starts, measures the window, quits
  local percent="$1" i id=""
  if [ "$percent" != 100 ]; then
    mkdir -p "$XDG_CONFIG_HOME/Tessary/The Brummel"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="windowSize" val="%s"/>\n</PROPERTIES>\n' \
      "$percent" >"$XDG_CONFIG_HOME/Tessary/The Brummel/settings.xml"
  fi

  "$app" >"$work/app.log" 2>&1 &
  pid=$!

  for i in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || give_up "the Standalone ended before showing a window"
    id=$(window_id)
    [ -n "$id" ] && xwininfo -id "$id" | grep -q 'Map State: IsViewable' && break
    id=""
    sleep 0.1
  done
  [ -n "$id" ] || give_up "no viewable window named \"The Brummel\" within 30 s"

  width=$(xwininfo -id "$id" | awk '/^ +Width:/ { print $2 }')
  height=$(xwininfo -id "$id" | awk '/^ +Height:/ { print $2 }')
  local w=$((720 * percent / 100)) h=$((480 * percent / 100))
  [ "$width" -ge "$w" ] && [ "$height" -ge "$h" ] || give_up "window is ${width}x${height} at $percent %, smaller than the editor (${w}x${h})"

  kill -INT "$pid"
  for i in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && give_up "the Standalone did not quit within 20 s"
  wait "$pid"
  status=$?
  pid=""
  [ "$status" = 0 ] || give_up "the Standalone ended with status $status"
  sizes="$sizes ${width}x${height}"
}

sizes=""
run_at 100
run_at 150

echo "standalone: windows$sizes shown at 100 and 150 %, quit cleanly"
