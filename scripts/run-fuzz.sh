#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for a bounded time, starting from its seed corpus and the inputs of earlier
# findings. Fails on the first finding; the input that caused it is left in
# $build/fuzz/findings/<target>/.
#
#   ORBISK_FUZZ_BUILD_DIR  build folder (build-fuzz)
#   ORBISK_FUZZ_SECONDS    seconds per target (30)
#   ORBISK_FUZZ_TARGETS    targets to run, separated by blanks (all)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${ORBISK_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${ORBISK_FUZZ_SECONDS:-30}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DORBISK_FUZZ=ON -DORBISK_BUILD_TESTS=OFF -DORBISK_BUILD_BENCHMARKS=OFF \
  -DORBISK_BUILD_EXAMPLES=OFF
cmake --build "$build" --target orbisk_fuzz

targets=${ORBISK_FUZZ_TARGETS:-$(cat "$build/fuzz/targets.txt")}
for target in $targets; do
  corpus="$build/fuzz/corpus/$target"
  work="$build/fuzz/work/$target"
  findings="$build/fuzz/findings/$target"
  regressions="fuzz/regressions/$target"
  mkdir -p "$work" "$findings"
  seeds=("$corpus")
  if [ -d "$regressions" ]; then seeds+=("$regressions"); fi
  echo "== fuzzing $target for ${seconds} s"
  # New inputs go to the first folder (work); the seeds and regressions are only read.
  # An input may take 10 s and allocate 512 MB at most: beyond that is a finding too.
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -malloc_limit_mb=512 -max_len=65536 -dict=fuzz/orbisk.dict -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" "${seeds[@]}"
done
echo "== no finding in: $(echo $targets)"
