// Speed of the legacy interface's host-side geometry on the 5 MP (2448 x 2048) test scene.
//
// The coloured back-projection runs in parallel: ns_per_point at the benchmark's thread count and
// speedup = time on one thread / time on all threads. The orthogonal depth map and the
// texture-mask cloud run serially: serial_copy_ratio is one thread's copy of their input bytes
// divided by their own time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "BenchSupport.h"
#include "legacy/LegacyPointClouds.h"

namespace vantrel {
namespace api {
namespace bench {
namespace {

using orbisk::bench::againstOneThread;
using orbisk::bench::againstSerialCopy;
using orbisk::bench::kHeight;
using orbisk::bench::kWidth;

constexpr double kDepthScale = 20;  // raw units per millimetre

CameraIntri sceneLens() {
  const orbisk::LensIntrinsics lens = orbisk::bench::sceneLens();
  CameraIntri camera;
  camera.fx = lens.fx;
  camera.fy = lens.fy;
  camera.cx = lens.cx;
  camera.cy = lens.cy;
  return camera;
}

// The scene's depth as a legacy depth block (invalid pixels at depth 0).
const std::string& sceneBlock() {
  static const std::string data = [] {
    const orbisk::Array2D<orbisk::PointZ> depth = orbisk::bench::sceneDepth();
    std::string bytes;
    bytes.reserve(depth.size() * 2);
    for (uint64_t i = 0; i < depth.size(); ++i) {
      const float z = std::isnan(depth[i].z) ? 0.0f : depth[i].z;
      const auto raw = static_cast<uint16_t>(32768 + std::lround(z * kDepthScale));
      bytes.push_back(static_cast<char>(raw & 0xff));
      bytes.push_back(static_cast<char>(raw >> 8));
    }
    return bytes;
  }();
  return data;
}

ImageBlockHeader sceneHeader() {
  ImageBlockHeader header;
  header.scale = kDepthScale;
  header.cols = static_cast<int32_t>(kWidth);
  header.rows = static_cast<int32_t>(kHeight);
  return header;
}

const Frame<ElementPointXYZ>& sceneCloud() {
  static const Frame<ElementPointXYZ> cloud = [] {
    Frame<ElementPointXYZ> out;
    decodePointXYZFrame(sceneHeader(), sceneBlock(), sceneLens(), out);
    return out;
  }();
  return cloud;
}

Frame<ElementColor> sceneColour() {
  Frame<ElementColor> colour;
  colour.resize(kWidth, kHeight);
  for (uint64_t i = 0; i < kWidth * kHeight; ++i) {
    colour.data()[i] = ElementColor{uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
  }
  return colour;
}

// Both cameras with the scene's lens, the texture camera 50 mm aside: every point projects.
DeviceIntri externalTextureCamera() {
  DeviceIntri intri;
  intri.depthCamera = sceneLens();
  intri.textureCamera = sceneLens();
  intri.translation[0] = 50;
  return intri;
}

void BM_LegacyPointXYZBGRProjected(benchmark::State& state) {
  const Frame<ElementColor> colour = sceneColour();
  const DeviceIntri intri = externalTextureCamera();
  Frame<ElementPointXYZBGR> out;
  againstOneThread(state, [&] {
    benchmark::DoNotOptimize(
        decodePointXYZBGRFrame(colour, sceneHeader(), sceneBlock(), intri, out));
  });
}
BENCHMARK(BM_LegacyPointXYZBGRProjected)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LegacyOrthogonalDepthMap(benchmark::State& state) {
  Frame<ElementDepth> out;
  double xScale = 0, yScale = 0, xOffset = 0, yOffset = 0;
  againstSerialCopy(state, kWidth * kHeight * sizeof(ElementPointXYZ), [&] {
    benchmark::DoNotOptimize(
        buildOrthogonalDepthMap(sceneCloud(), sceneLens(), out, xScale, yScale, xOffset, yOffset));
  });
}
BENCHMARK(BM_LegacyOrthogonalDepthMap)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LegacyTextureMaskProjected(benchmark::State& state) {
  Frame<ElementDepth> depth;
  depth.resize(kWidth, kHeight);
  for (uint64_t i = 0; i < kWidth * kHeight; ++i) depth.data()[i].depth = sceneCloud().data()[i].z;
  Frame<ElementColor> mask;
  mask.resize(kWidth, kHeight);
  for (uint64_t i = 0; i < kWidth * kHeight; ++i) {
    const uint8_t grey = (i / 7) % 3 == 0 ? 0 : 255;
    mask.data()[i] = ElementColor{grey, grey, grey};
  }
  const Frame<ElementColor> colour = sceneColour();
  const DeviceIntri intri = externalTextureCamera();
  Frame<ElementPointXYZBGR> cloud;
  againstSerialCopy(state, kWidth * kHeight * sizeof(ElementDepth), [&] {
    benchmark::DoNotOptimize(cloudFromTextureMask(depth, mask, colour, intri, cloud).code);
  });
}
BENCHMARK(BM_LegacyTextureMaskProjected)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace bench
}  // namespace api
}  // namespace vantrel

BENCHMARK_MAIN();
