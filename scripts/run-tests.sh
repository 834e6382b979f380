#!/usr/bin/env bash
# Builds the library and its tests with AddressSanitizer and UndefinedBehaviorSanitizer,
# warnings as errors, and runs the whole suite with CTest; then fuzzes every decoder of
# untrusted bytes for a bounded time (scripts/run-fuzz.sh; ORBISK_SKIP_FUZZ=1 leaves it out).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${ORBISK_TEST_BUILD_DIR:-build-asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORBISK_SANITIZE=ON -DORBISK_WERROR=ON
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
if [ "${ORBISK_SKIP_FUZZ:-0}" != 1 ]; then
  bash scripts/run-fuzz.sh
fi
