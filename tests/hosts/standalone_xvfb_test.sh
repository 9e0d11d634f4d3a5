#!/usr/bin/env bash
# Starts the built Standalone on a virtual X display with no sound card and no JACK
# server, waits for its window and quits it the way Ctrl-C in a terminal does.
# Usage: standalone_xvfb_test.sh ".../Standalone/The Brummel"
set -u
app="$1"

# Runs itself again inside a display of its own; -a picks a free display number.
if [ -z "${BRUMMEL_STANDALONE_DISPLAY:-}" ]; then
  export BRUMMEL_STANDALONE_DISPLAY=1
  exec timeout -k 10 150 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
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

"$app" >"$work/app.log" 2>&1 &
pid=$!

window_id() {
  xwininfo -root -tree 2>/dev/null | awk '/"The Brummel"/ { print $1; exit }'
}

id=""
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
[ "$width" -ge 720 ] && [ "$height" -ge 480 ] || give_up "window is ${width}x${height}, smaller than the editor"

kill -INT "$pid"
for i in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && give_up "the Standalone did not quit within 20 s"
wait "$pid"
status=$?
pid=""
[ "$status" = 0 ] || give_up "the Standalone ended with status $status"

echo "standalone: window ${width}x${height} shown, quit cleanly"
