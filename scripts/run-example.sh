#!/usr/bin/env bash
# Installs the dependencies, builds the library in Release, starts the bundled emulator as a
# camera on 127.0.0.1, runs the main example against it and stops the emulator again; then does
# the same with the emulator as a laser profiler on 127.0.0.2 and the profiler example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBISK_BUILD_TESTS=OFF
cmake --build build

emulator_log=$(mktemp)
emulator_pid=""
profiler_log=$(mktemp)
profiler_pid=""
stop_emulator() {
  for pid in "$emulator_pid" "$profiler_pid"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  rm -f "$emulator_log" "$profiler_log"
}
trap stop_emulator EXIT

# Waits until the emulator of pid $1 with log $2 has bound its port (or has given up).
wait_until_serving() {
  for _ in $(seq 1 100); do
    if grep -q "serving" "$2"; then break; fi
    if ! kill -0 "$1" 2>/dev/null; then
      cat "$2" >&2
      echo "The emulator could not start." >&2
      exit 1
    fi
    sleep 0.1
  done
  if ! grep -q "serving" "$2"; then
    echo "The emulator did not start in time." >&2
    exit 1
  fi
  cat "$2"
}

./build/tools/emulator/orbisk-emulator --address 127.0.0.1 >"$emulator_log" 2>&1 &
emulator_pid=$!
wait_until_serving "$emulator_pid" "$emulator_log"

./build/examples/orbisk_demo 127.0.0.1 "${1:-orbisk_demo_cloud.ply}"

# The laser-profiler path.
./build/tools/emulator/orbisk-emulator --profiler --address 127.0.0.2 >"$profiler_log" 2>&1 &
profiler_pid=$!
wait_until_serving "$profiler_pid" "$profiler_log"

./build/examples/profiler_demo 127.0.0.2 "${2:-orbisk_demo_profiles.ply}"
