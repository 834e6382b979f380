#pragma once

// Shared pieces of the point-cloud benchmarks: a 5 MP test scene and a timer for baselines
// measured in the same run.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "camera/DepthToPointCloud.h"
#include "link/LargeAllocation.h"
#include "orbisk/Array2D.h"
#include "orbisk/CameraIntrinsics.h"
#include "orbisk/PointTypes.h"

namespace vantrel {
namespace orbisk {
namespace bench {

constexpr uint64_t kWidth = 2448;
constexpr uint64_t kHeight = 2048;

inline LensIntrinsics sceneLens() {
  LensIntrinsics lens;
  lens.fx = lens.fy = 2400;
  lens.cx = kWidth / 2.0;
  lens.cy = kHeight / 2.0;
  return lens;
}

// A smooth, tilted, wavy surface about 1 m away with one invalid pixel in 20.
inline Array2D<PointZ> sceneDepth() {
  Array2D<PointZ> depth(kWidth, kHeight);
  for (uint64_t r = 0; r < kHeight; ++r) {
    for (uint64_t c = 0; c < kWidth; ++c) {
      const double z = 1000 + 0.05 * c + 20 * std::sin(r * 0.01) * std::cos(c * 0.013);
      depth.at(r, c).z = (r * 7 + c * 13) % 20 == 0 ? NAN : static_cast<float>(z);
    }
  }
  return depth;
}

// The organised cloud of sceneDepth(), computed once.
inline const Array2D<PointXYZ>& sceneCloud() {
  static const Array2D<PointXYZ> points = [] {
    Array2D<PointXYZ> out;
    depthToPointCloud(sceneDepth(), sceneLens(), out);
    return out;
  }();
  return points;
}

// Seconds since start on the steady clock.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds of the fastest of repeats runs of work.
template <typename Work>
double fastestSeconds(Work work, int repeats) {
  double best = 1e300;
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, secondsSince(start));
  }
  return best;
}

// Runs work with the given number of OpenMP threads, then restores the previous number.
template <typename Work>
void withThreads(int threads, Work work) {
  const int previous = omp_get_max_threads();
  omp_set_num_threads(threads);
  work();
  omp_set_num_threads(previous);
}

// The memory-bandwidth baseline: copying bytes bytes, split over all threads as the point loops
// are.
class ParallelCopy {
 public:
  explicit ParallelCopy(std::size_t bytes) : source_(bytes, 1), target_(bytes, 0) {}
  // Into a target that is already mapped.
  void run() { copyInto(target_.data()); }
  // Into a newly allocated target from the ordinary heap, as a function that returns a new cloud
  // must: every 4 KiB page is faulted in and zeroed on first touch.
  void runIntoFresh() {
    std::unique_ptr<char[]> fresh(new char[source_.size()]);
    copyInto(fresh.get());
    benchmark::DoNotOptimize(fresh.get());
  }
  // Into a newly allocated target taken the way the library takes its large arrays (2 MiB
  // aligned, advised as huge pages).
  void runIntoFreshHugePages() {
    const std::shared_ptr<char[]> fresh = allocateLargeArray<char>(source_.size());
    copyInto(fresh.get());
    benchmark::DoNotOptimize(fresh.get());
  }

 private:
  void copyInto(char* target) {
    const int64_t chunks = 256;
    const std::size_t chunk = (source_.size() + chunks - 1) / chunks;
#pragma omp parallel for schedule(static)
    for (int64_t i = 0; i < chunks; ++i) {
      const std::size_t begin = std::min(source_.size(), static_cast<std::size_t>(i) * chunk);
      const std::size_t end = std::min(source_.size(), begin + chunk);
      std::copy(source_.begin() + begin, source_.begin() + end, target + begin);
    }
  }

  std::vector<char> source_;
  std::vector<char> target_;
};

// Measures work per iteration on all threads and reports the speed-up over one thread.
template <typename Work>
void againstOneThread(benchmark::State& state, Work work) {
  double oneThread = 0;
  withThreads(1, [&] { oneThread = fastestSeconds(work, 2); });
  double ownSeconds = 1e300;
  for (auto _ : state) ownSeconds = std::min(ownSeconds, fastestSeconds(work, 1));
  const double points = static_cast<double>(kWidth * kHeight);
  state.counters["threads"] = omp_get_max_threads();
  state.counters["ms"] = ownSeconds * 1e3;
  state.counters["ns_per_point"] = ownSeconds * 1e9 / points;
  state.counters["ns_per_point_1thread"] = oneThread * 1e9 / points;
  state.counters["speedup"] = oneThread / ownSeconds;
}

// Measures serial work per iteration and reports it against one thread's copy of bytes.
template <typename Work>
void againstSerialCopy(benchmark::State& state, std::size_t bytes, Work work) {
  ParallelCopy copy(bytes);
  double copySeconds = 0;
  withThreads(1, [&] { copySeconds = fastestSeconds([&] { copy.run(); }, 5); });
  double ownSeconds = 1e300;
  for (auto _ : state) ownSeconds = std::min(ownSeconds, fastestSeconds(work, 1));
  state.counters["ms"] = ownSeconds * 1e3;
  state.counters["ns_per_point"] = ownSeconds * 1e9 / static_cast<double>(kWidth * kHeight);
  state.counters["serial_copy_ratio"] = copySeconds / ownSeconds;
}

}  // namespace bench
}  // namespace orbisk
}  // namespace vantrel
