#!/usr/bin/env bash
# Builds the library and its tests with AddressSanitizer and UndefinedBehaviorSanitizer,
# warnings as errors, and runs the whole suite with CTest; then builds in Release, as users
# run the library, and runs the numeric tests (CTest label "numeric": post-processing, decoding,
# geometry, files) again on the vector variants (target_clones) that the sanitizer build leaves
# out, printing which variant ran; then fuzzes every decoder of untrusted bytes for a bounded
# time (scripts/run-fuzz.sh; ORBISK_SKIP_FUZZ=1 leaves it out).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${ORBISK_TEST_BUILD_DIR:-build-asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORBISK_SANITIZE=ON -DORBISK_WERROR=ON
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300

release=${ORBISK_RELEASE_BUILD_DIR:-build-release}
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBISK_WERROR=ON \
  -DORBISK_NUMERIC_TESTS_ONLY=ON -DORBISK_BUILD_BENCHMARKS=OFF -DORBISK_BUILD_EXAMPLES=OFF
cmake --build "$release"
ctest --test-dir "$release" -L numeric --output-on-failure -j "$(nproc)" --timeout 300
# WideVectorClones.TheWidestVariantOfThisProcessorRuns names it in the run's log.
variant=$(sed -n 's/^vector variant: //p' "$release/Testing/Temporary/LastTest.log" | head -n 1)
echo "== the Release numeric tests ran on the ${variant:-unknown} vector variant"
if [ "${ORBISK_SKIP_FUZZ:-0}" != 1 ]; then
  bash scripts/run-fuzz.sh
fi
