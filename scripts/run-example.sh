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

./build/tools/emulator/orbisk-emulator --address 127.0.0.1 >"$emulator_log" 2>&1 &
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
if ! grep -q "serving" "$emulator_log"; then
  echo "The emulator did not start in time." >&2
  exit 1
fi
cat "$emulator_log"

./build/examples/orbisk_demo 127.0.0.1 "${1:-orbisk_demo_cloud.ply}"

# The laser-profiler path.
./build/tools/emulator/orbisk-emulator --profiler --address 127.0.0.2 >"$profiler_log" 2>&1 &
profiler_pid=$!
for _ in $(seq 1 100); do
  if grep -q "serving" "$profiler_log"; then break; fi
  if ! kill -0 "$profiler_pid" 2>/dev/null; then
    cat "$profiler_log" >&2
    echo "The profiler emulator could not start." >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -q "serving" "$profiler_log"; then
  echo "The profiler emulator did not start in time." >&2
  exit 1
fi
cat "$profiler_log"

./build/examples/profiler_demo 127.0.0.2 "${2:-orbisk_demo_profiles.ply}"
