# Sourced by the example scripts: runs the bundled emulator in the background for as long as the
# script runs.
#   start_emulator <emulator program> <its options...>
# returns once the emulator serves, with its endpoint (tcp://address:port) in emulator_endpoint;
# the emulator is stopped when the script exits.

emulator_log=""
emulator_pid=""
emulator_endpoint=""

stop_emulator() {
  if [ -n "$emulator_pid" ]; then
    kill "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
  fi
  if [ -n "$emulator_log" ]; then rm -f "$emulator_log"; fi
}

start_emulator() {
  emulator_log=$(mktemp)
  trap stop_emulator EXIT
  "$@" >"$emulator_log" 2>&1 &
  emulator_pid=$!
  # Wait until the emulator has bound its port (or has given up).
  for _ in $(seq 1 100); do
    if grep -q "serving" "$emulator_log"; then break; fi
    if ! kill -0 "$emulator_pid" 2>/dev/null; then
      cat "$emulator_log" >&2
      echo "The emulator could not start." >&2
      exit 1
    fi
    sleep 0.1
  done
  emulator_endpoint=$(grep -o "tcp://[0-9.]*:[0-9]*" "$emulator_log" | head -n 1 || true)
  if [ -z "$emulator_endpoint" ]; then
    echo "The emulator did not start in time." >&2
    exit 1
  fi
  cat "$emulator_log"
}
