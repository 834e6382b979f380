// Speed of the point-cloud computations on a 5 MP (2448 x 2048) depth map.
//
// depthToPointCloud and transformPointCloud are memory-bound: their counter copy_ratio is the
// copy time of the same number of output bytes (all threads) divided by their own time, so 0.5
// means half the machine's copy bandwidth. A function returning a new cloud also pays for new
// memory: fresh_copy_ratio compares against the same copy into newly allocated heap memory
// (every 4 KiB page faulted and zeroed on first touch), huge_copy_ratio against the copy into
// new memory taken as the library takes it (2 MiB-aligned, advised as huge pages). Texture
// mapping and normal estimation are compute-bound: ns_per_point at the benchmark's thread count and
// speedup = time on one thread / time on all threads.

#include <benchmark/benchmark.h>
#include <omp.h>

#include "BenchSupport.h"
#include "camera/DepthToPointCloud.h"
#include "camera/NormalEstimation.h"
#include "camera/OrthogonalDepthMap.h"
#include "camera/TextureMapping.h"
#include "orbisk/PointCloud.h"
#include "orbisk/PointCloudTransformation.h"

namespace vantrel {
namespace orbisk {
namespace bench {
namespace {

const Array2D<PointZ>& depth() {
  static const Array2D<PointZ> map = sceneDepth();
  return map;
}

// A colour image of the scene's size whose channels count the pixels.
Array2D<ColorBGR> sceneColour() {
  Array2D<ColorBGR> colour(kWidth, kHeight);
  for (uint64_t i = 0; i < colour.size(); ++i) {
    colour[i] = ColorBGR{uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
  }
  return colour;
}

// Both cameras with the scene's lens, the 2D camera 50 mm aside: every point projects.
CameraIntrinsics externalColourCamera() {
  CameraIntrinsics intrinsics;
  intrinsics.camera3D = sceneLens();
  intrinsics.camera2D = sceneLens();
  intrinsics.pose3DIn2D.translation[0] = 50;
  return intrinsics;
}

// Measures work per iteration and reports it against the parallel copy of bytes.
template <typename Work>
void againstCopy(benchmark::State& state, std::size_t bytes, Work work) {
  ParallelCopy copy(bytes);
  const double copySeconds = fastestSeconds([&] { copy.run(); }, 10);
  const double freshCopySeconds = fastestSeconds([&] { copy.runIntoFresh(); }, 10);
  const double hugeCopySeconds = fastestSeconds([&] { copy.runIntoFreshHugePages(); }, 10);
  double ownSeconds = 1e300;
  for (auto _ : state) ownSeconds = std::min(ownSeconds, fastestSeconds(work, 1));
  state.counters["copy_ratio"] = copySeconds / ownSeconds;
  state.counters["fresh_copy_ratio"] = freshCopySeconds / ownSeconds;
  state.counters["huge_copy_ratio"] = hugeCopySeconds / ownSeconds;
  state.counters["fresh_copy_ms"] = freshCopySeconds * 1e3;
  state.counters["huge_copy_ms"] = hugeCopySeconds * 1e3;
  state.counters["ms"] = ownSeconds * 1e3;
  state.counters["copy_GBps"] = bytes / copySeconds / 1e9;
  state.counters["GBps"] = bytes / ownSeconds / 1e9;
}

void BM_DepthToPointCloud(benchmark::State& state) {
  Array2D<PointXYZ> out;
  depthToPointCloud(depth(), sceneLens(), out);  // the frame reuses its array the same way
  againstCopy(state, out.size() * sizeof(PointXYZ),
              [&] { benchmark::DoNotOptimize(depthToPointCloud(depth(), sceneLens(), out)); });
}
BENCHMARK(BM_DepthToPointCloud)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_TransformPointCloud(benchmark::State& state) {
  const double values[6] = {10, -20, 30, 100, 200, 300};
  FrameTransformation t;
  t.rotateAboutAxis(values[0], 0);
  t.rotateAboutAxis(values[1], 1);
  t.rotateAboutAxis(values[2], 2);
  againstCopy(state, sceneCloud().size() * sizeof(PointXYZ), [&] {
    Array2D<PointXYZ> out = transformPointCloud(t, sceneCloud());
    benchmark::DoNotOptimize(out.data());
  });
}
BENCHMARK(BM_TransformPointCloud)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MapTextureProjected(benchmark::State& state) {
  const Array2D<ColorBGR> colour = sceneColour();
  const CameraIntrinsics intrinsics = externalColourCamera();
  Array2D<PointXYZBGR> out;
  againstOneThread(state, [&] {
    benchmark::DoNotOptimize(
        mapTexture(colour, sceneCloud(), intrinsics, out, CoordinateUnit::Millimeter));
  });
}
BENCHMARK(BM_MapTextureProjected)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OrthogonalDepthMap(benchmark::State& state) {
  Array2D<PointZ> out;
  double xScale = 0, yScale = 0, xOffset = 0, yOffset = 0;
  againstSerialCopy(state, sceneCloud().size() * sizeof(PointXYZ), [&] {
    benchmark::DoNotOptimize(computeOrthogonalDepthMap(sceneLens(), sceneCloud(), out, xScale,
                                                       yScale, xOffset, yOffset));
  });
}
BENCHMARK(BM_OrthogonalDepthMap)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PointCloudAfterMappingProjected(benchmark::State& state) {
  Array2D<Gray> mask(kWidth, kHeight);
  for (uint64_t i = 0; i < mask.size(); ++i) mask[i].gray = (i / 7) % 3 == 0 ? 0 : 255;
  const Array2D<ColorBGR> colour = sceneColour();
  const CameraIntrinsics intrinsics = externalColourCamera();
  Array2D<PointXYZBGR> out;
  againstSerialCopy(state, depth().size() * sizeof(PointZ), [&] {
    benchmark::DoNotOptimize(getPointCloudAfterMapping(depth(), mask, colour, intrinsics, out));
  });
}
BENCHMARK(BM_PointCloudAfterMappingProjected)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EstimateNormals(benchmark::State& state) {
  againstOneThread(state, [&] {
    Array2D<PointXYZWithNormals> out;
    estimateNormals(sceneCloud(), out, kNormalThreshold, kNormalRadius);
    benchmark::DoNotOptimize(out.data());
  });
}
BENCHMARK(BM_EstimateNormals)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace bench
}  // namespace orbisk
}  // namespace vantrel

BENCHMARK_MAIN();
