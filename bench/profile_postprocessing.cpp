// Speed of the profile post-processing steps on a batch of 1000 profiles of 4096 points.
//
// BM_NoiseRemoval runs the library's bilateral filter (4 threads, as it sets itself) and, in the
// same run, OpenCV's bilateral filter (d = 9, 32-bit float) on the same map, once with 4 threads
// and once with OpenCV's default thread count. The three alternate within every iteration and
// each keeps its fastest run, so that load from other processes falls on all of them alike:
// opencv_4threads_ratio = OpenCV's time on 4 threads / ours (goal >= 1.5).
//
// The other benchmarks time one batch of a step or of the whole pipeline on 4 threads and
// compare it with the time the batch takes to arrive over gigabit Ethernet (3 bytes per point
// and 8 per profile on the wire, about 98 ms): arrival_ratio = arrival time / own time. The
// pipeline's goal is arrival_ratio >= 1.2 with every step on; its parameters are read from an
// emulated profiler on the loopback interface, as every batch reads them from the device.
//
// Each benchmark's label names the instruction set that the library's vectorised loops ran
// with (the variant chosen for this processor); the context at the top names the processor and
// the instruction sets OpenCV was built for and dispatches to.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "emulator/DeviceEmulator.h"
#include "emulator/ParameterStore.h"
#include "link/ProtocolVocabulary.h"
#include "link/WideVectorClones.h"
#include "link/ZmqClientImpl.h"
#include "orbisk/ProfileBatch.h"
#include "orbisk/UserSet.h"
#include "parameters/UserSetFactory.h"
#include "profiler/BlindSpotFilter.h"
#include "profiler/NoiseRemoval.h"
#include "profiler/PostprocessPipeline.h"
#include "profiler/ProfileAlignment.h"
#include "profiler/ProfileBatchImpl.h"

namespace vantrel {
namespace orbisk {
namespace bench {
namespace {

constexpr int kColumns = 4096;
constexpr int kProfiles = 1000;
// Seconds a batch takes on a gigabit link: 3 bytes per point and an 8-byte record per profile.
constexpr double kArrivalSeconds = (kProfiles * (kColumns * 3.0 + 8)) * 8 / 1e9;

// A conveyor scan: a tilted floor, a raised box with sharp edges whose left edge wanders
// sideways by 3 points in every 50th profile, the profiles vibrating by a few tenths of a
// millimetre, 0.05 mm of noise and a hole in every 50 points.
cv::Mat sceneDepth() {
  cv::Mat depth(kProfiles, kColumns, CV_32F);
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  for (int r = 0; r < kProfiles; ++r) {
    const float vibration = 0.3f * std::sin(r * 0.05f);
    float* row = depth.ptr<float>(r);
    for (int c = 0; c < kColumns; ++c) {
      float z = 100.0f + 0.002f * c + vibration + noise(random);
      const int left = r % 50 == 7 ? 1203 : 1200;
      if (c > left && c < 2900 && r > 200 && r < 800) z += 25.0f;
      row[c] = (r * 31 + c * 17) % 50 == 0 ? NAN : z;
    }
  }
  return depth;
}

const cv::Mat& scene() {
  static const cv::Mat depth = sceneDepth();
  return depth;
}

// The processor's model name, from the kernel.
std::string processorName() {
  std::ifstream info("/proc/cpuinfo");
  std::string line;
  while (std::getline(info, line)) {
    if (line.rfind("model name", 0) != 0) continue;
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) return line.substr(colon + 2);
  }
  return "unknown";
}

void labelInstructionSet(benchmark::State& state) {
  state.SetLabel(std::string("isa=") + wideVectorInstructionSet());
}

void BM_NoiseRemoval(benchmark::State& state) {
  labelInstructionSet(state);
  const cv::Mat& depth = scene();
  const DepthBilateralFilter filter(0.2f, kColumns / 4096.0f);
  cv::Mat opencvOut;
  const int opencvThreads = cv::getNumThreads();
  auto opencvFilter = [&](int threads) {
    cv::setNumThreads(threads);
    const double seconds =
        fastestSeconds([&] { cv::bilateralFilter(depth, opencvOut, 9, 0.2 * 3, 4.0); }, 1);
    cv::setNumThreads(opencvThreads);
    return seconds;
  };
  double own = 1e300, opencvFour = 1e300, opencvDefault = 1e300;
  for (auto _ : state) {
    opencvFour = std::min(opencvFour, opencvFilter(4));
    own = std::min(own, fastestSeconds([&] { benchmark::DoNotOptimize(filter.apply(depth)); }, 1));
    opencvDefault = std::min(opencvDefault, opencvFilter(opencvThreads));
  }
  state.counters["ms"] = own * 1e3;
  state.counters["opencv_4threads_ms"] = opencvFour * 1e3;
  state.counters["opencv_ms"] = opencvDefault * 1e3;
  state.counters["opencv_threads"] = opencvThreads;
  state.counters["opencv_ratio"] = opencvDefault / own;
  state.counters["opencv_4threads_ratio"] = opencvFour / own;
}
BENCHMARK(BM_NoiseRemoval)->Unit(benchmark::kMillisecond)->Iterations(10);

cv::Mat sceneIntensity() {
  cv::Mat intensity(kProfiles, kColumns, CV_8U);
  cv::randu(intensity, 0, 255);
  return intensity;
}

// Correction areas: the floor beside the box for Z, the box's left edge for X.
const std::vector<ROI> kZAreas{ROI{100, 0, 1000, kProfiles}};
const std::vector<ROI> kXAreas{ROI{1000, 250, 400, 500}};

template <typename Work>
void againstArrival(benchmark::State& state, Work work) {
  labelInstructionSet(state);
  double own = 1e300;
  for (auto _ : state) own = std::min(own, fastestSeconds(work, 1));
  state.counters["ms"] = own * 1e3;
  state.counters["arrival_ms"] = kArrivalSeconds * 1e3;
  state.counters["arrival_ratio"] = kArrivalSeconds / own;
}

void BM_ZAxisAlignment(benchmark::State& state) {
  ZAxisAlignSettings settings;
  settings.rotate = state.range(0) != 0;
  const ZAxisAligner aligner(kZAreas, settings);
  std::vector<int> flags;
  againstArrival(state, [&] { benchmark::DoNotOptimize(aligner.apply(scene(), flags)); });
}
BENCHMARK(BM_ZAxisAlignment)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_XAxisAlignment(benchmark::State& state) {
  const cv::Mat intensity = sceneIntensity();
  const XAxisAligner aligner(kXAreas, XAxisAlignSettings());
  std::vector<int> flags;
  cv::Mat depth, aligned;
  againstArrival(state, [&] { aligner.apply(scene(), intensity, depth, aligned, flags); });
}
BENCHMARK(BM_XAxisAlignment)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BlindSpotFilter(benchmark::State& state) {
  omp_set_num_threads(4);
  const BlindSpotFilter filter(
      blindSpotFilterSettingsFrom(static_cast<int>(state.range(0)), 0, 0, 0));
  againstArrival(state, [&] { benchmark::DoNotOptimize(filter.apply(scene())); });
}
BENCHMARK(BM_BlindSpotFilter)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// An emulated profiler whose user set holds the post-processing parameters, every step on.
class ProfilerSettings {
 public:
  explicit ProfilerSettings(bool stepsOn) {
    namespace vocab = vantrel::orbisk::vocab;
    device = orbisk_emulator::DeviceEmulator::startOnFreeAddress("127.0.15.");
    if (!device) return;
    const std::string address = device->address();
    device->setHandler(vocab::kCmdGetCameraInfo, [address](const Json::Value&, const std::string&) {
      Json::Value members(Json::objectValue);
      members[vocab::kCameraInfo] = orbisk_emulator::DeviceEmulator::defaultCameraInfo(address);
      members[vocab::kCameraInfo][vocab::kModel] = 16;
      return orbisk_emulator::Reply::ok(members);
    });
    using orbisk_emulator::roiListValue;
    using orbisk_emulator::valueParameterEntry;
    for (const char* name : {"EnableNoiseRemoval", "EnableZAxisAlignment", "EnableXAxisAlignment",
                             "EnableBlindSpotFiltering"}) {
      store.setInfo(name, valueParameterEntry("Bool", stepsOn));
    }
    store.setInfo("NoiseRemovalSigmaCutOff", valueParameterEntry("Float", 0.2));
    store.setInfo("ZAxisAlignROIList", valueParameterEntry("ROIArray", roiListValue(kZAreas)));
    store.setInfo("XAxisAlignROIList", valueParameterEntry("ROIArray", roiListValue(kXAreas)));
    Json::Value level = valueParameterEntry("Enum", 0);
    level[vocab::kEnumValueList]["Fast"] = 0;
    store.setInfo("BlindSpotFilteringLevel", level);
    store.install(*device);
    client = std::make_shared<ZmqClientImpl>();
    client->setHostAddressLookup([]() { return std::string(); });
    std::string error;
    if (!client->connect(address, 1000, error, 5577)) return;
    userSet = std::make_unique<UserSet>(UserSetFactory::createUserSet(client));
  }

  UserSet* get() { return userSet.get(); }

 private:
  orbisk_emulator::ParameterStore store;
  std::unique_ptr<orbisk_emulator::DeviceEmulator> device;
  std::shared_ptr<ZmqClientImpl> client;
  std::unique_ptr<UserSet> userSet;
};

// The pipeline on one batch (refilled from the scene before each run, outside the timing).
void BM_PostprocessPipeline(benchmark::State& state) {
  labelInstructionSet(state);
  ProfilerSettings settings(state.range(0) != 0);
  if (!settings.get()) {
    state.SkipWithError("no emulated profiler");
    return;
  }
  omp_set_num_threads(4);
  const int opencvThreads = cv::getNumThreads();
  cv::setNumThreads(4);
  const cv::Mat intensity = sceneIntensity();
  ProfileBatch batch(kColumns);
  ProfileBatchImpl& impl = *ProfileBatchAccess::impl(batch);
  impl.resize(kProfiles);
  auto refill = [&] {
    std::memcpy(impl.depth.data(), scene().data, scene().total() * sizeof(float));
    std::memcpy(impl.intensity.data(), intensity.data, intensity.total());
  };
  double own = 1e300;
  ErrorStatus status;
  for (auto _ : state) {
    refill();
    own = std::min(
        own, fastestSeconds([&] { postprocessProfileBatch(status, batch, settings.get()); }, 1));
    if (status.code != 0) {
      state.SkipWithError(status.message.c_str());
      break;
    }
  }
  cv::setNumThreads(opencvThreads);
  state.counters["ms"] = own * 1e3;
  state.counters["arrival_ms"] = kArrivalSeconds * 1e3;
  state.counters["arrival_ratio"] = kArrivalSeconds / own;
}
BENCHMARK(BM_PostprocessPipeline)
    ->ArgName("steps_on")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

}  // namespace
}  // namespace bench
}  // namespace orbisk
}  // namespace vantrel

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("cpu", vantrel::orbisk::bench::processorName());
  benchmark::AddCustomContext("orbisk_vector_isa", vantrel::wideVectorInstructionSet());
  benchmark::AddCustomContext("opencv_cpu_features", cv::getCPUFeaturesLine());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
