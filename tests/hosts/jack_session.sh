# Sourced, after child_processes.sh, by the tests that run a plug-in host on a JACK
# server of their own (dummy backend, so no sound card is needed): the server, and a test
# signal played through the host's ports and recorded. Failures are reported through a
# command the caller names: give_up ends the test, a counting one lets it go on.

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

start_jack() { # server name: a name no other test uses
  export JACK_DEFAULT_SERVER="$1"
  export JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
  jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -t 10000 -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
  pids+=($!)
  jack_wait -w -t 15 >/dev/null 2>&1 || give_up "the JACK server did not start"
}

play_through() { # report, input ports, output ports (jack-play's and jack-record's %d patterns)
  local report="$1" inputs="$2" outputs="$3" record_pid
  # Three seconds of two tones, one per channel, at a level a mix would have.
  sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/in.wav" synth 3 sine 220 sine 330 vol 0.3

  timeout 60 jack-record -n 2 -p "$outputs" -t 6 "$work/out.wav" >"$work/record.log" 2>&1 &
  record_pid=$!
  pids+=($record_pid)
  local second="${outputs//%d/2}"
  wait_for 100 sh -c "jack_lsp -c '$second' | grep -q jack-record" || give_up "the recorder did not connect"

  JACK_PLAY_CONNECT_TO="$inputs" timeout 60 jack-play "$work/in.wav" >"$work/play.log" 2>&1 \
    || "$report" "jack-play ended with $?"
  wait "$record_pid" || "$report" "jack-record ended with $?"
}

check_recording() { # report
  # Every sample finite, and the signal there: the recording starts a moment before the
  # tones do, so it is measured as a whole.
  if ! [ -s "$work/out.wav" ] || ! sox "$work/out.wav" -t f32 "$work/out.f32" 2>/dev/null; then
    "$1" "nothing was recorded"
    return
  fi
  python3 - "$work/out.f32" <<'PY' || "$1" "output: see above"
import array, math, sys
samples = array.array("f")
with open(sys.argv[1], "rb") as f:
    samples.frombytes(f.read())
bad = sum(1 for s in samples if not math.isfinite(s))
rms = math.sqrt(sum(s * s for s in samples if math.isfinite(s)) / max(1, len(samples)))
print(f"output: {len(samples) // 2} frames, rms {rms:.4f}, non-finite samples {bad}")
sys.exit(1 if bad or rms < 0.05 or rms > 1.0 else 0)
PY
}
