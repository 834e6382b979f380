// Speed of the profile post-processing steps on a batch of 1000 profiles of 4096 points.
//
// BM_NoiseRemoval runs the library's bilateral filter (4 threads, as it sets itself) and, in the
// same run, OpenCV's bilateral filter (d = 9, 32-bit float) on the same map, once with OpenCV's
// default thread count and once with 4 threads: opencv_ratio = OpenCV's time / ours (goal >= 1).

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "profiler/NoiseRemoval.h"

namespace vantrel {
namespace orbisk {
namespace bench {
namespace {

constexpr int kColumns = 4096;
constexpr int kProfiles = 1000;

template <typename Work>
double fastestSeconds(Work work, int repeats) {
  double best = 1e300;
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count());
  }
  return best;
}

// A conveyor scan: a tilted floor, a raised box with sharp edges, the profiles vibrating by a
// few tenths of a millimetre, 0.05 mm of noise and a hole in every 50 points.
cv::Mat sceneDepth() {
  cv::Mat depth(kProfiles, kColumns, CV_32F);
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  for (int r = 0; r < kProfiles; ++r) {
    const float vibration = 0.3f * std::sin(r * 0.05f);
    float* row = depth.ptr<float>(r);
    for (int c = 0; c < kColumns; ++c) {
      float z = 100.0f + 0.002f * c + vibration + noise(random);
      if (c > 1200 && c < 2900 && r > 200 && r < 800) z += 25.0f;
      row[c] = (r * 31 + c * 17) % 50 == 0 ? NAN : z;
    }
  }
  return depth;
}

const cv::Mat& scene() {
  static const cv::Mat depth = sceneDepth();
  return depth;
}

void BM_NoiseRemoval(benchmark::State& state) {
  const cv::Mat& depth = scene();
  const DepthBilateralFilter filter(0.2f, kColumns / 4096.0f);
  cv::Mat opencvOut;
  const int opencvThreads = cv::getNumThreads();
  const double opencvDefault =
      fastestSeconds([&] { cv::bilateralFilter(depth, opencvOut, 9, 0.2 * 3, 4.0); }, 3);
  cv::setNumThreads(4);
  const double opencvFour =
      fastestSeconds([&] { cv::bilateralFilter(depth, opencvOut, 9, 0.2 * 3, 4.0); }, 3);
  cv::setNumThreads(opencvThreads);
  double own = 1e300;
  for (auto _ : state) {
    own = std::min(own, fastestSeconds([&] { benchmark::DoNotOptimize(filter.apply(depth)); }, 1));
  }
  state.counters["ms"] = own * 1e3;
  state.counters["opencv_ms"] = opencvDefault * 1e3;
  state.counters["opencv_threads"] = opencvThreads;
  state.counters["opencv_ratio"] = opencvDefault / own;
  state.counters["opencv_4threads_ratio"] = opencvFour / own;
}
BENCHMARK(BM_NoiseRemoval)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace bench
}  // namespace orbisk
}  // namespace vantrel

BENCHMARK_MAIN();
