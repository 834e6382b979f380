// Decoding one batch reply of 4096 points x 1000 profiles (the emulated profiler's scene) into a
// batch that is refilled in place, as polling does, against a plain copy of the same reply
// bytes measured in the same iterations. Counters:
//   copy_ms         memcpy of the whole reply into memory already mapped, per iteration
//   clear_ms        emptying the batch before the refill (zeroing its rows), per iteration
//   decode_ms       decoding the reply into the emptied batch, per iteration
//   decode_to_copy  decode_ms / copy_ms (goal: at most 2)
//
// And a reply of 4096 x 2000 decoded into a new batch each time (as a first poll into a fresh
// batch does, every row of storage new), against parallel copies of the same bytes into newly
// allocated memory, measured in the same iterations:
//   fresh_copy_ms       copy into plain new heap memory (every 4 KiB page faulted and zeroed)
//   hugepage_copy_ms    copy into new memory taken as the library takes its large arrays
//   decode_ms           decoding into the new batch
//   decode_to_fresh_copy, decode_to_hugepage_copy   the ratios

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "emulator/ProfileBatchReplyBuilder.h"
#include "emulator/ProfilerScene.h"
#include "profiler/ProfileBatchDecoder.h"
#include "profiler/ProfileBatchImpl.h"

namespace vantrel {
namespace orbisk {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 4096;
constexpr int kLines = 1000;

using bench::secondsSince;

std::string sceneReply(int lines = kLines) {
  orbisk_emulator::ProfilerSceneSettings scene;
  scene.width = kWidth;
  scene.xResolution = 0.025;
  return orbisk_emulator::buildProfileBatchReply(orbisk_emulator::renderSceneBlock(scene, 0, lines),
                                                 orbisk_emulator::profileReplyJson(2));
}

void BM_DecodeBatchReply(benchmark::State& state) {
  const std::string reply = sceneReply();
  std::vector<char> copy(reply.size());
  ProfileBatchImpl batch(kWidth);
  decodeProfileBatch(reply, batch);  // storage for the refills
  if (batch.height() != static_cast<size_t>(kLines)) {
    state.SkipWithError("the reply did not decode");
    return;
  }
  double copySeconds = 0;
  double clearSeconds = 0;
  double decodeSeconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    std::memcpy(copy.data(), reply.data(), reply.size());
    benchmark::ClobberMemory();
    copySeconds += secondsSince(start);

    start = Clock::now();
    batch.clear();
    benchmark::ClobberMemory();
    clearSeconds += secondsSince(start);

    start = Clock::now();
    decodeProfileBatch(reply, batch);
    benchmark::ClobberMemory();
    decodeSeconds += secondsSince(start);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["copy_ms"] = 1000 * copySeconds / iterations;
  state.counters["clear_ms"] = 1000 * clearSeconds / iterations;
  state.counters["decode_ms"] = 1000 * decodeSeconds / iterations;
  state.counters["decode_to_copy"] = decodeSeconds / copySeconds;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(reply.size()));
}
BENCHMARK(BM_DecodeBatchReply)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeBatchReplyIntoFreshBatch(benchmark::State& state) {
  const int lines = 2000;
  const std::string reply = sceneReply(lines);
  bench::ParallelCopy copy(reply.size());
  double freshCopySeconds = 0;
  double hugePageCopySeconds = 0;
  double decodeSeconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    copy.runIntoFresh();
    freshCopySeconds += secondsSince(start);

    start = Clock::now();
    copy.runIntoFreshHugePages();
    hugePageCopySeconds += secondsSince(start);

    start = Clock::now();
    {
      ProfileBatchImpl batch(kWidth);
      decodeProfileBatch(reply, batch);
      benchmark::DoNotOptimize(batch.depth.data());
      if (batch.height() != static_cast<size_t>(lines)) {
        state.SkipWithError("the reply did not decode");
        return;
      }
    }
    decodeSeconds += secondsSince(start);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["fresh_copy_ms"] = 1000 * freshCopySeconds / iterations;
  state.counters["hugepage_copy_ms"] = 1000 * hugePageCopySeconds / iterations;
  state.counters["decode_ms"] = 1000 * decodeSeconds / iterations;
  state.counters["decode_to_fresh_copy"] = decodeSeconds / freshCopySeconds;
  state.counters["decode_to_hugepage_copy"] = decodeSeconds / hugePageCopySeconds;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(reply.size()));
}
BENCHMARK(BM_DecodeBatchReplyIntoFreshBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orbisk
}  // namespace vantrel

BENCHMARK_MAIN();
