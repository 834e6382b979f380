// Speed of saving and loading a virtual-device archive of a 4096 x 2000 profile batch, against
// OpenCV writing (and reading) the same four images alone, without the archive: the archive adds
// the JSON members, deflate at level 4 with encryption, and for loading the extraction. The
// files go to the temporary directory (TMPDIR). Counter opencv_ratio = OpenCV alone's time /
// the archive's time; MBps is the batch's own bytes (depth, intensity, encoder, index) per
// second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "BenchSupport.h"
#include "link/ProtocolVocabulary.h"
#include "orbisk/ProfileBatch.h"
#include "parameters/UserSetFactory.h"
#include "profiler/ProfileBatchImpl.h"
#include "profiler/TemporaryFolder.h"
#include "profiler/VirtualDeviceArchive.h"

namespace vantrel {
namespace orbisk {
namespace bench {
namespace {

constexpr std::size_t kPoints = 4096;
constexpr std::size_t kProfiles = 2000;

// A scanned part as a profiler measures it: a smooth surface in steps of the 16-bit depth
// resolution, about one point in twenty without a measurement, intensities that follow the
// surface.
const ProfileBatch& recordedBatch() {
  static const ProfileBatch batch = [] {
    ProfileBatch made(kPoints);
    auto& impl = *ProfileBatchAccess::impl(made);
    impl.resize(kProfiles);
    for (std::size_t r = 0; r < kProfiles; ++r) {
      impl.profileIndices.data()[r] = static_cast<unsigned>(r);
      impl.encoderValues.data()[r] = static_cast<unsigned>(100000 + 37 * r);
      for (std::size_t c = 0; c < kPoints; ++c) {
        const double z = 120 + 15 * std::sin(c * 0.004 + r * 0.01) + 0.002 * c;
        const std::size_t i = r * kPoints + c;
        const bool missing = (r * 7 + c * 13) % 20 == 0;
        impl.depth.data()[i] = missing ? NAN : static_cast<float>(std::round(z / 0.005) * 0.005);
        impl.intensity.data()[i] = missing ? 0 : static_cast<unsigned char>(80 + z);
      }
    }
    return made;
  }();
  return batch;
}

double batchBytes() {
  return static_cast<double>(kProfiles * kPoints * (sizeof(float) + 1) + kProfiles * 8);
}

VirtualDeviceRecord deviceRecord() {
  VirtualDeviceRecord record;
  record.info.model = "Orbisk ZERV";
  record.info.serialNumber = "BENCH1";
  record.parametersInfo["DataPointsPerProfile"]["Type"] = "Int";
  record.parametersInfo["DataPointsPerProfile"]["Value"] = static_cast<int>(kPoints);
  record.cameraConfig["configs"][0]["objectName"] = "Default";
  record.cameraConfig["current_idx"] = 0;
  record.intrinsics["fx"] = 1.0;
  return record;
}

ErrorStatus fetchRecord(VirtualDeviceRecord& record) {
  record = deviceRecord();
  return ErrorStatus();
}

// The baseline: the four images straight from the batch's arrays with OpenCV, as the archive
// lays them out.
bool writeImagesAlone(const TemporaryFolder& folder) {
  return writeBatchImages(*ProfileBatchAccess::impl(recordedBatch()), folder);
}

bool readImagesAlone(const TemporaryFolder& folder) {
  bool all = true;
  for (const char* name : {vocab::kArchiveDepthMap, vocab::kArchiveIntensityImage,
                           vocab::kArchiveEncoderValues, vocab::kArchiveIndexValues}) {
    const cv::Mat image = cv::imread(folder.file(name), cv::IMREAD_UNCHANGED);
    all = all && !image.empty();
    benchmark::DoNotOptimize(image.data);
  }
  return all;
}

void report(benchmark::State& state, double ownSeconds, double openCvSeconds) {
  state.counters["opencv_ratio"] = openCvSeconds / ownSeconds;
  state.counters["ms"] = ownSeconds * 1e3;
  state.counters["opencv_ms"] = openCvSeconds * 1e3;
  state.counters["MBps"] = batchBytes() / ownSeconds / 1e6;
  state.counters["opencv_MBps"] = batchBytes() / openCvSeconds / 1e6;
}

void BM_SaveArchive(benchmark::State& state) {
  const ProfileBatch& batch = recordedBatch();
  const TemporaryFolder images;
  const TemporaryFolder target;
  const double openCvSeconds = fastestSeconds(
      [&] {
        if (!writeImagesAlone(images)) state.SkipWithError("imwrite");
      },
      1);
  double ownSeconds = 1e300;
  for (auto _ : state) {
    ownSeconds = std::min(ownSeconds, fastestSeconds(
                                          [&] {
                                            const ErrorStatus status = saveVirtualDevice(
                                                batch, target.file("scan"), fetchRecord,
                                                vocab::archivePassword());
                                            if (status.code != 0) state.SkipWithError("save");
                                          },
                                          1));
  }
  report(state, ownSeconds, openCvSeconds);
}

void BM_LoadArchive(benchmark::State& state) {
  const TemporaryFolder images;
  const TemporaryFolder target;
  if (!writeImagesAlone(images) ||
      saveVirtualDevice(recordedBatch(), target.file("scan"), fetchRecord, vocab::archivePassword())
              .code != 0) {
    state.SkipWithError("setup");
    return;
  }
  const double openCvSeconds = fastestSeconds(
      [&] {
        if (!readImagesAlone(images)) state.SkipWithError("imread");
      },
      1);
  double ownSeconds = 1e300;
  for (auto _ : state) {
    ownSeconds =
        std::min(ownSeconds, fastestSeconds(
                                 [&] {
                                   ProfilerInfo info;
                                   VirtualUserSet set = UserSetFactory::createVirtualUserSet();
                                   ProfileBatch batch(1);
                                   loadVirtualDevice(target.file("scan"), vocab::archivePassword(),
                                                     info, set, batch);
                                   benchmark::DoNotOptimize(batch.height());
                                 },
                                 1));
  }
  report(state, ownSeconds, openCvSeconds);
}

BENCHMARK(BM_SaveArchive)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadArchive)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace bench
}  // namespace orbisk
}  // namespace vantrel

BENCHMARK_MAIN();
