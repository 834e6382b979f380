#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for a bounded time, starting from its seed corpus and the inputs of earlier
# findings. Targets run side by side, one per core (each fuzzes on one thread); the run fails
# when any of them finds something, and the input that caused it is left in
# $build/fuzz/findings/<target>/. Each target's output is in $build/fuzz/logs/<target>.log.
#
# Every target runs under a wall-clock bound, its seconds plus a margin: a target still running
# then (a hang outside libFuzzer's own time-outs, such as a leak check whose tracer never
# finishes) is killed with everything it started, its whole process group, and fails the run
# with its log like a finding.
#
#   ORBISK_FUZZ_BUILD_DIR       build folder (build-fuzz)
#   ORBISK_FUZZ_SECONDS         seconds per target (30)
#   ORBISK_FUZZ_MARGIN_SECONDS  seconds a target may run beyond its own (60 + a quarter of them)
#   ORBISK_FUZZ_TARGETS         targets to run, separated by blanks (all)
#   ORBISK_FUZZ_JOBS            targets run at once (the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${ORBISK_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${ORBISK_FUZZ_SECONDS:-30}
margin=${ORBISK_FUZZ_MARGIN_SECONDS:-$((60 + seconds / 4))}
bound=$((seconds + margin))
jobs=${ORBISK_FUZZ_JOBS:-$(nproc)}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DORBISK_FUZZ=ON -DORBISK_BUILD_TESTS=OFF -DORBISK_BUILD_BENCHMARKS=OFF \
  -DORBISK_BUILD_EXAMPLES=OFF
cmake --build "$build" --target orbisk_fuzz

# Fuzzes one target; its exit status is libFuzzer's (0: no finding), or timeout's when the
# wall-clock bound ended it (124, or 137 when it had to be killed).
fuzz_one() {
  local target=$1
  local corpus="$build/fuzz/corpus/$target"
  local work="$build/fuzz/work/$target"
  local findings="$build/fuzz/findings/$target"
  local regressions="fuzz/regressions/$target"
  mkdir -p "$work" "$findings"
  local seeds=("$corpus")
  if [ -d "$regressions" ]; then seeds+=("$regressions"); fi
  # New inputs go to the first folder (work); the seeds and regressions are only read.
  # An input may take 10 s and allocate 512 MB at most: beyond that is a finding too.
  # The whole process may hold 2 GB: what grows by an input's leftovers is a finding too.
  # AddressSanitizer records no stack for each allocation (malloc_context_size=0): its fast
  # unwinder walks into the JSON library, built without frame pointers, reads garbage as
  # return addresses, and keeps every such "stack" for good: 4.7 million distinct ones (256 MB)
  # after 150,000 inputs of user_set_file, whose memory grew to 1.1 GB after 600,000 (0.26 GB
  # after 870,000 without them, at twice the inputs a second). A report still shows where the
  # fault happened; replaying its input (README, Fuzzing) shows where the memory came from.
  # timeout makes a process group of its own and signals it whole: the target and what it
  # started (LeakSanitizer's tracer) end together.
  ASAN_OPTIONS="malloc_context_size=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
    timeout --kill-after=10 "$bound" \
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -malloc_limit_mb=512 -max_len=65536 -dict=fuzz/orbisk.dict -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" "${seeds[@]}"
}

targets=${ORBISK_FUZZ_TARGETS:-$(cat "$build/fuzz/targets.txt")}
logs="$build/fuzz/logs"
mkdir -p "$logs"
for target in $targets; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "== fuzzing $target for ${seconds} s (killed after ${bound} s)"
  rm -f "$logs/$target.status"
  (
    status=0
    fuzz_one "$target" >"$logs/$target.log" 2>&1 || status=$?
    echo "$status" >"$logs/$target.status"
  ) &
done
wait

failed=()
for target in $targets; do
  status=$(cat "$logs/$target.status" 2>/dev/null || echo missing)
  if [ "$status" != 0 ]; then
    failed+=("$target")
    case $status in
      124 | 137) echo "== $target ran past its wall-clock bound of ${bound} s and was killed" \
        "(exit status $status); the end of $logs/$target.log:" ;;
      *) echo "== $target failed (exit status $status); the end of $logs/$target.log:" ;;
    esac
    tail -n 60 "$logs/$target.log"
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "== failed: ${failed[*]} (the inputs of findings are in $build/fuzz/findings/)"
  exit 1
fi
echo "== no finding in: $(echo $targets)"
