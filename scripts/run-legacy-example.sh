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

source scripts/emulator-helpers.sh
start_emulator "$emulator" --legacy camera --address 127.0.0.1 --port 0 --width 640 --height 480

"$example" 127.0.0.1 "${emulator_endpoint##*:}"
