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
  # Synchronous (-S): each cycle waits for every client, however loaded the machine, so
  # no cycle is lost and the recording can be compared sample for sample.
  jackd -n "$JACK_DEFAULT_SERVER" -S --no-realtime -t 10000 -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
  pids+=($!)
  jack_wait -w -t 15 >/dev/null 2>&1 || give_up "the JACK server did not start"
}

play_through() { # report, input ports, output ports (jack-play's and jack-record's %d patterns)
  local report="$1" inputs="$2" outputs="$3" record_pid
  # Five seconds of two sweeps, one per channel, at a level a mix would have; they
  # repeat nothing, so the recording lines up with the render at one lag only. jack-play
  # plays its first periods before it has connected and leaves out its last ones: they
  # are silence.
  sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/in.wav" synth 5 sine 110-3520 sine 165-5280 vol 0.3 pad 0.5 0.5

  timeout 60 jack-record -n 2 -p "$outputs" -t 9 "$work/out.wav" >"$work/record.log" 2>&1 &
  record_pid=$!
  pids+=($record_pid)
  local second="${outputs//%d/2}"
  wait_for 100 sh -c "jack_lsp -c '$second' | grep -q jack-record" || give_up "the recorder did not connect"

  # jack-play converts the file's rate even when it is the server's; with zero-order hold
  # (-c 3) the samples stay as they are, to a bit or two.
  JACK_PLAY_CONNECT_TO="$inputs" timeout 60 jack-play -c 3 "$work/in.wav" >"$work/play.log" 2>&1 \
    || "$report" "jack-play ended with $?"
  wait "$record_pid" || "$report" "jack-record ended with $?"
}

check_recording() { # report, renderer, seconds of the file to leave out (default 0)
  # Each channel sample for sample as the renderer processes the same signal with the
  # same (default) settings, once the recording is lined up with it: the recording starts
  # a moment before the signal, and JACK does not take the plug-in's latency out.
  local report="$1" renderer="$2" settle="${3:-0}"
  if ! [ -s "$work/out.wav" ] || ! sox "$work/out.wav" -t f32 "$work/out.f32" 2>/dev/null; then
    "$report" "nothing was recorded"
    return
  fi
  if ! "$renderer" "$work/in.wav" "$work/render.wav" >"$work/render.log" 2>&1 \
     || ! sox "$work/render.wav" -t f32 "$work/render.f32" 2>/dev/null; then
    "$report" "the renderer failed: $(tail -n 3 "$work/render.log")"
    return
  fi
  /usr/bin/python3 - "$work/out.f32" "$work/render.f32" "$settle" <<'PY' || "$report" "output: see above"
import sys
import numpy as np
recorded = np.fromfile(sys.argv[1], dtype=np.float32).reshape(-1, 2).astype(np.float64)
rendered = np.fromfile(sys.argv[2], dtype=np.float32).reshape(-1, 2).astype(np.float64)
bad = int((~np.isfinite(recorded)).sum())
print(f"output: {len(recorded)} frames, non-finite samples {bad}")
if bad:
    sys.exit(1)
# The lag by cross-correlation over every lag the recording allows, of the part compared.
skip = int(float(sys.argv[3]) * 48000)
tail = rendered.copy()
tail[:skip] = 0.0
n = len(recorded) + len(rendered)
correlation = np.fft.irfft(np.fft.rfft(recorded.sum(axis=1), n) * np.conj(np.fft.rfft(tail.sum(axis=1), n)), n)
lag = int(np.argmax(correlation[:len(recorded)]))
if lag + len(rendered) > len(recorded):
    sys.exit(f"the recording ends {lag + len(rendered) - len(recorded)} frames before the signal does")
part, rendered = recorded[lag + skip:lag + len(rendered)], rendered[skip:]
worst = np.abs(part - rendered).max(axis=0)
level = np.sqrt((part ** 2).mean(axis=0))
print(f"lag {lag} frames, largest difference from the render per channel {', '.join(f'{w:.2e}' for w in worst)}, "
      f"rms {', '.join(f'{l:.3f}' for l in level)}")
if (np.sqrt((rendered ** 2).mean(axis=0)) < 0.01).any():
    sys.exit("the render is silent")
# The same code on the same samples: nothing beyond jack-play's last bit or two.
sys.exit(1 if (worst > 1.0e-6).any() else 0)
PY
}
