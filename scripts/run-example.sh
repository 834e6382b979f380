#!/usr/bin/env bash
# Installs the dependencies, builds the library in Release, starts the bundled emulator as a
# camera on 127.0.0.1, runs the main example against it and stops the emulator again; then does
# the same with the emulator as a laser profiler on 127.0.0.2 and the profiler example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBISK_BUILD_TESTS=OFF
cmake --build build

source scripts/emulator-helpers.sh
start_emulator ./build/tools/emulator/orbisk-emulator --address 127.0.0.1

./build/examples/orbisk_demo 127.0.0.1 "${1:-orbisk_demo_cloud.ply}"

# The laser-profiler path.
stop_emulator
start_emulator ./build/tools/emulator/orbisk-emulator --profiler --address 127.0.0.2

./build/examples/profiler_demo 127.0.0.2 "${2:-orbisk_demo_profiles.ply}"
