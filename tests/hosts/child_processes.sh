# Sourced by the host tests that start servers and hosts of their own: a scratch folder,
# and every process started into `pids` ended with it when the test exits, however.
work=$(mktemp -d)
pids=()

stop() { # pid: asks it to end, then insists
  local pid="$1" i
  kill "$pid" 2>/dev/null || return 0
  for i in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null
}

cleanup() {
  local pid
  for pid in "${pids[@]}"; do stop "$pid"; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
