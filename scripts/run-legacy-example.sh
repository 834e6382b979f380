#!/usr/bin/env bash
# Runs the legacy-interface example against the bundled emulator, which serves a camera as the
# older interface sees it on 127.0.0.1 at a port of its own choosing.
#   bash scripts/run-legacy-example.sh
# installs the dependencies, builds in Release and runs it; the tests call
#   bash scripts/run-legacy-example.sh --no-build <orbisk-emulator> <orbisk_legacy_demo>
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--no-build" ]; then
  emulator=$2
  example=$3
else
  bash scripts/install-deps.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBISK_BUILD_TESTS=OFF
  cmake --build build
  emulator=./build/tools/emulator/orbisk-emulator
  example=./build/examples/orbisk_legacy_demo
fi

emulator_log=$(mktemp)
emulator_pid=""
stop_emulator() {
  if [ -n "$emulator_pid" ]; then
    kill "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
  fi
  rm -f "$emulator_log"
}
trap stop_emulator EXIT

"$emulator" --legacy camera --address 127.0.0.1 --port 0 --width 640 --height 480 \
  >"$emulator_log" 2>&1 &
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
endpoint=$(grep -o "tcp://[0-9.]*:[0-9]*" "$emulator_log" | head -n 1 || true)
if [ -z "$endpoint" ]; then
  echo "The emulator did not start in time." >&2
  exit 1
fi
cat "$emulator_log"
port=${endpoint##*:}

"$example" 127.0.0.1 "$port"
