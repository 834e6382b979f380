// The laser-profiler example: connects to a 3D laser profiler by address, prints its description
// and temperatures, acquires one batch of profiles by polling after a software trigger, prints
// its size and a few profiles, and saves the measured points as an ASCII PLY file. Then it
// records the batch into a virtual-device archive and replays it with a VirtualProfiler, without
// the device, by polling and by callback, checking that both replayed batches equal the recorded
// one. Finally it acquires through an acquisition callback with "DataAcquisitionTriggerSource"
// set to "External" (free-running on the emulator; see runCallbackAcquisition for a device),
// once with every host-side post-processing step off and once with each step on its own (noise
// removal, Z-axis alignment, X-axis alignment, blind-spot filtering), and prints what each step
// changed in the batch: points changed or removed, profiles moved up or down or sideways.
//   profiler_demo [IPv4 address (127.0.0.2)] [output file (orbisk_demo_profiles.ply)]
//                 [archive (orbisk_demo_profiles.kraw)]
// scripts/run-example.sh runs it against the bundled emulator started as a profiler, whose scene
// starts anew with every acquisition, so every run sees the same profiles.
#include <orbisk/orbisk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

using namespace vantrel::orbisk;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool failed(const ErrorStatus& status, const char* step) {
  if (status.code == ErrorStatus::STATUS_SUCCESS) return false;
  std::cerr << step << " failed (" << status.code << "): " << status.message << std::endl;
  return true;
}

// One line about a profile: where it was taken and what it measured.
void printProfile(const ProfileBatch& batch, size_t row) {
  const Profile profile = batch.getProfile(row);
  size_t measured = 0;
  float lowest = INFINITY;
  float highest = -INFINITY;
  for (size_t i = 0; i < batch.width(); ++i) {
    const float z = profile.depth[i];
    if (std::isnan(z)) continue;
    ++measured;
    lowest = std::min(lowest, z);
    highest = std::max(highest, z);
  }
  std::printf("  profile %u at encoder %u: %zu of %zu points measured", profile.profileIndex,
              profile.encoder, measured, batch.width());
  if (measured > 0) std::printf(", Z from %.3f to %.3f mm", lowest, highest);
  std::printf("\n");
}

// The measured points as x (along the profile), y (along the travel) and z, with the intensity
// as grey colour.
size_t savePly(const ProfileBatch& batch, double xStep, double yStep, const std::string& path) {
  const BatchArray<float> depth = batch.getDepthMap();
  const BatchArray<unsigned char> intensity = batch.getIntensityImage();
  size_t measured = 0;
  for (size_t i = 0; i < depth.width() * depth.height(); ++i) {
    if (!std::isnan(depth.data()[i])) ++measured;
  }
  std::ofstream out(path);
  out << "ply\nformat ascii 1.0\nelement vertex " << measured
      << "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\n"
         "property uchar green\nproperty uchar blue\nend_header\n";
  char line[96];
  for (size_t row = 0; row < depth.height(); ++row) {
    for (size_t col = 0; col < depth.width(); ++col) {
      const size_t i = row * depth.width() + col;
      const float z = depth.data()[i];
      if (std::isnan(z)) continue;
      const unsigned grey = intensity.data()[i];
      std::snprintf(line, sizeof(line), "%.3f %.3f %.3f %u %u %u\n", col * xStep, row * yStep, z,
                    grey, grey, grey);
      out << line;
    }
  }
  return out ? measured : 0;
}

// Whether two batches hold the same profiles, bit for bit (NaN included).
bool sameProfiles(const ProfileBatch& a, const ProfileBatch& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  const size_t rows = a.height();
  const size_t points = rows * a.width();
  return std::memcmp(a.getDepthMap().data(), b.getDepthMap().data(), points * sizeof(float)) == 0 &&
         std::memcmp(a.getIntensityImage().data(), b.getIntensityImage().data(), points) == 0 &&
         std::memcmp(a.getEncoderArray().data(), b.getEncoderArray().data(),
                     rows * sizeof(unsigned)) == 0 &&
         std::memcmp(a.getProfileIndexArray().data(), b.getProfileIndexArray().data(),
                     rows * sizeof(unsigned)) == 0;
}

// What an acquisition callback keeps: a copy of the first batch it receives.
struct FirstBatch {
  std::mutex mutex;
  std::condition_variable arrived;
  ProfileBatch batch{1};
  bool received = false;
};

// Keeps to the rules of a callback: quick, no stop or disconnect from inside, no exception out.
void keepFirstBatch(const ProfileBatch& batch, void* userData) {
  auto* copy = static_cast<FirstBatch*>(userData);
  std::lock_guard<std::mutex> lock(copy->mutex);
  if (copy->received) return;
  // The library empties its batch when the callback returns: keep a copy of our own.
  copy->batch = ProfileBatch(batch.width());
  copy->batch.append(batch);
  copy->received = true;
  copy->arrived.notify_all();
}

// Replays the archive without the device, by polling and by callback; true when both replayed
// batches equal the recorded one.
bool replayArchive(const std::string& archive, const ProfileBatch& recorded) {
  try {
    VirtualProfiler replay(archive);
    ProfilerInfo info;
    replay.getProfilerInfo(info);
    std::string userSet;
    replay.currentUserSet().getName(userSet);
    std::printf("Virtual profiler: %s, serial %s, user set \"%s\"\n", info.model.c_str(),
                info.serialNumber.c_str(), userSet.c_str());

    FirstBatch copy;
    if (failed(replay.registerAcquisitionCallback(keepFirstBatch, &copy),
               "Registering the replay callback") ||
        failed(replay.startAcquisition(), "Starting the replay")) {
      return false;
    }
    ProfileBatch polled(recorded.width());
    const bool polledOk = !failed(replay.retrieveBatchData(polled), "Polling the replay");
    bool called = false;
    {
      std::unique_lock<std::mutex> lock(copy.mutex);
      called =
          copy.arrived.wait_for(lock, std::chrono::seconds(10), [&]() { return copy.received; });
    }
    replay.stopAcquisition();
    const bool samePolled = polledOk && sameProfiles(recorded, polled);
    std::printf("Replayed by polling: %zu profiles, %s\n", polled.height(),
                samePolled ? "equal to the recorded batch" : "DIFFERENT from the recorded batch");
    std::lock_guard<std::mutex> lock(copy.mutex);
    const bool sameCalled = called && sameProfiles(recorded, copy.batch);
    std::printf("Replayed by callback: %zu profiles, %s\n", copy.batch.height(),
                sameCalled ? "equal to the recorded batch" : "DIFFERENT from the recorded batch");
    return samePolled && sameCalled;
  } catch (const ErrorStatus& status) {
    failed(status, "Loading the virtual device");
    return false;
  }
}

// What a post-processing step did to a batch, against the same profiles without it.
struct Change {
  size_t pointsChanged = 0;  // measured in both, at another depth
  double totalChange = 0;    // mm, over the changed points
  size_t pointsRemoved = 0;  // measured before, NaN after
  size_t profilesChanged = 0;
  double largestHeightShift = 0;  // mm: the largest mean depth change of one profile
  size_t profilesAboveTenth = 0;  // profiles whose mean depth changed by more than 0.1 mm
  int smallestSideShift = 0;      // points: the profiles shifted sideways, by how much
  int largestSideShift = 0;
  size_t profilesShiftedSideways = 0;
};

// How many points of row `after` equal row `before` moved by `shift` points (after[i] ==
// before[i + shift]).
size_t pointsMatchingWithShift(const float* before, const float* after, size_t width, int shift) {
  size_t matching = 0;
  for (size_t i = 0; i < width; ++i) {
    const long j = static_cast<long>(i) + shift;
    if (j < 0 || j >= static_cast<long>(width)) continue;
    if (after[i] == before[j]) ++matching;
  }
  return matching;
}

Change compareBatches(const ProfileBatch& before, const ProfileBatch& after) {
  Change change;
  const size_t width = before.width();
  const size_t rows = std::min(before.height(), after.height());
  for (size_t row = 0; row < rows; ++row) {
    const float* a = before.getProfile(row).depth;
    const float* b = after.getProfile(row).depth;
    size_t changedHere = 0;
    double sumHere = 0;
    size_t bothMeasured = 0;
    for (size_t i = 0; i < width; ++i) {
      if (std::isnan(a[i])) continue;
      if (std::isnan(b[i])) {
        ++change.pointsRemoved;
        ++changedHere;
        continue;
      }
      ++bothMeasured;
      sumHere += b[i] - a[i];
      if (std::abs(b[i] - a[i]) > 1e-4f) {
        ++change.pointsChanged;
        change.totalChange += std::abs(b[i] - a[i]);
        ++changedHere;
      }
    }
    if (changedHere == 0) continue;
    ++change.profilesChanged;
    const double heightShift = bothMeasured > 0 ? std::abs(sumHere / bothMeasured) : 0;
    change.largestHeightShift = std::max(change.largestHeightShift, heightShift);
    if (heightShift > 0.1) ++change.profilesAboveTenth;
    // A profile moved sideways matches itself best at another offset.
    int bestShift = 0;
    size_t bestMatching = pointsMatchingWithShift(a, b, width, 0);
    for (int shift = -8; shift <= 8; ++shift) {
      const size_t matching = pointsMatchingWithShift(a, b, width, shift);
      if (matching > bestMatching) {
        bestMatching = matching;
        bestShift = shift;
      }
    }
    if (bestShift != 0) {
      const int size = std::abs(bestShift);
      if (change.profilesShiftedSideways == 0 || size < change.smallestSideShift) {
        change.smallestSideShift = size;
      }
      change.largestSideShift = std::max(change.largestSideShift, size);
      ++change.profilesShiftedSideways;
    }
  }
  return change;
}

size_t measuredPoints(const ProfileBatch& batch) {
  const BatchArray<float> depth = batch.getDepthMap();
  size_t measured = 0;
  for (size_t i = 0; i < depth.width() * depth.height(); ++i) {
    if (!std::isnan(depth.data()[i])) ++measured;
  }
  return measured;
}

// The switches of the host-side post-processing steps, which the library runs on every batch
// an acquisition callback receives.
const char* const kStepSwitches[] = {
    filters::EnableNoiseRemoval::name,
    profile_alignment::EnableZAxisAlignment::name,
    profile_alignment::EnableXAxisAlignment::name,
    filters::EnableBlindSpotFiltering::name,
};

// One acquisition through the callback with only `step` on (none when empty): a copy of its
// first batch in `result`, taken after `elapsedMs` from the start.
bool acquireWithStep(Profiler& profiler, FirstBatch& first, const std::string& step,
                     ProfileBatch& result, double& elapsedMs) {
  UserSet& settings = profiler.currentUserSet();
  for (const char* name : kStepSwitches) {
    if (failed(settings.setBoolValue(name, step == name), name)) return false;
  }
  {
    std::lock_guard<std::mutex> lock(first.mutex);
    first.received = false;
  }
  const auto start = Clock::now();
  if (failed(profiler.startAcquisition(), "Starting acquisition")) return false;
  bool arrived = false;
  {
    std::unique_lock<std::mutex> lock(first.mutex);
    arrived =
        first.arrived.wait_for(lock, std::chrono::seconds(30), [&]() { return first.received; });
    if (arrived) {
      elapsedMs = millisecondsSince(start);
      result = ProfileBatch(first.batch.width());
      result.append(first.batch);
    }
  }
  // From this thread, never from the callback: the stop waits for the callback thread to pause.
  if (failed(profiler.stopAcquisition(), "Stopping acquisition")) return false;
  if (!arrived) std::cerr << "No batch arrived." << std::endl;
  return arrived;
}

// Acquisition through the callback: first with every post-processing step off, then with each
// step on its own, printing what the step changed in the same profiles.
//
// The lines must come without software triggers, so "DataAcquisitionTriggerSource" is set to
// "External". The emulator has no trigger input and runs free with it: lines come continuously
// from the start of acquisition, "SoftwareTriggerRate" of them a second. On a device "External"
// leaves the start of acquisition to the signal at its trigger input (without one no lines
// come), and the lines then follow "LineScanTriggerSource": "SoftwareTriggerRate" a second with
// "FixedRate", or the encoder with "Encoder". A device without that signal acquires with
// "Software", one batch of "ScanLineCount" lines per triggerSoftware(), which suits polling
// better (see Profiler::triggerSoftware).
bool runCallbackAcquisition(Profiler& profiler) {
  UserSet& settings = profiler.currentUserSet();
  if (failed(
          settings.setEnumValue(trigger_settings::DataAcquisitionTriggerSource::name, "External"),
          "Setting DataAcquisitionTriggerSource to \"External\"")) {
    return false;
  }
  FirstBatch first;
  if (failed(profiler.registerAcquisitionCallback(keepFirstBatch, &first),
             "Registering the callback")) {
    return false;
  }
  std::printf("Callback acquisition, each post-processing step on its own:\n");
  ProfileBatch reference(1);
  double ms = 0;
  if (!acquireWithStep(profiler, first, "", reference, ms)) return false;
  std::printf("  %-21s %zu profiles, %zu points measured, %.1f ms after the start\n",
              "no step:", reference.height(), measuredPoints(reference), ms);

  enum class Report { Changed, Heights, Sideways, Removed };
  const struct {
    const char* title;
    const char* name;
    Report report;
  } steps[] = {
      {"noise removal:", filters::EnableNoiseRemoval::name, Report::Changed},
      {"Z-axis alignment:", profile_alignment::EnableZAxisAlignment::name, Report::Heights},
      {"X-axis alignment:", profile_alignment::EnableXAxisAlignment::name, Report::Sideways},
      {"blind-spot filtering:", filters::EnableBlindSpotFiltering::name, Report::Removed},
  };
  for (const auto& step : steps) {
    ProfileBatch batch(1);
    if (!acquireWithStep(profiler, first, step.name, batch, ms)) return false;
    const Change c = compareBatches(reference, batch);
    std::printf("  %-21s ", step.title);
    switch (step.report) {
      case Report::Heights:
        std::printf(
            "%zu of %zu profiles moved up or down, %zu by more than 0.1 mm (at most "
            "%.2f mm)",
            c.profilesChanged, batch.height(), c.profilesAboveTenth, c.largestHeightShift);
        break;
      case Report::Sideways:
        std::printf("%zu of %zu profiles moved sideways, by %d to %d points",
                    c.profilesShiftedSideways, batch.height(), c.smallestSideShift,
                    c.largestSideShift);
        break;
      case Report::Changed:
        std::printf("%zu points changed, by %.3f mm on average, %zu removed", c.pointsChanged,
                    c.pointsChanged > 0 ? c.totalChange / c.pointsChanged : 0.0, c.pointsRemoved);
        break;
      case Report::Removed:
        std::printf("%zu points removed from %zu profiles, %zu changed", c.pointsRemoved,
                    c.profilesChanged, c.pointsChanged);
        break;
    }
    const ErrorStatus status = batch.getErrorStatus();
    if (status.code != ErrorStatus::STATUS_SUCCESS) {
      std::printf(" (status %d: %s)", status.code, status.message.c_str());
    }
    std::printf(", %.1f ms\n", ms);
  }
  for (const char* name : kStepSwitches) settings.setBoolValue(name, false);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string address = argc > 1 ? argv[1] : "127.0.0.2";
  const std::string output = argc > 2 ? argv[2] : "orbisk_demo_profiles.ply";
  const std::string archive = argc > 3 ? argv[3] : "orbisk_demo_profiles.kraw";
  std::cout << "Orbisk client library " << getApiVersionInfo() << std::endl;

  Profiler profiler;
  auto start = Clock::now();
  if (failed(profiler.connect(address, 5000), "Connect")) return 1;
  std::printf("Connected to %s in %.1f ms\n", address.c_str(), millisecondsSince(start));

  ProfilerInfo info;
  if (failed(profiler.getProfilerInfo(info), "Reading the description")) return 1;
  std::printf(
      "Laser profiler: %s, serial %s, controller %s, firmware %d.%d.%d, hardware "
      "%d.%d.%d, at %s\n",
      info.model.c_str(), info.serialNumber.c_str(), info.controllerSerialNumber.c_str(),
      info.firmwareVersion.major, info.firmwareVersion.minor, info.firmwareVersion.patch,
      info.hardwareVersion.major, info.hardwareVersion.minor, info.hardwareVersion.patch,
      info.ipAddress.c_str());

  ProfilerStatus status;
  if (failed(profiler.getProfilerStatus(status), "Reading the temperatures")) return 1;
  std::printf("Temperatures: controller CPU %.1f C, detector %.1f C\n",
              status.controllerCpuTemperature, status.detectorTemperature);

  UserSet& settings = profiler.currentUserSet();
  int points = 0;
  int lines = 0;
  double xStep = 1;
  double yStep = 1;
  if (failed(settings.getIntValue(scan_settings::DataPointsPerProfile::name, points),
             "Reading DataPointsPerProfile") ||
      failed(settings.getIntValue(scan_settings::ScanLineCount::name, lines),
             "Reading ScanLineCount")) {
    return 1;
  }
  settings.getFloatValue(point_cloud_resolutions::XAxisResolution::name, xStep);
  settings.getFloatValue(point_cloud_resolutions::YResolution::name, yStep);
  std::printf("Settings: %d points per profile, %d profiles per batch, %.3f x %.3f mm\n", points,
              lines, xStep, yStep);
  // Triggered by this program: "Software", one batch per software trigger.
  if (failed(
          settings.setEnumValue(trigger_settings::DataAcquisitionTriggerSource::name, "Software"),
          "Setting DataAcquisitionTriggerSource to \"Software\"")) {
    return 1;
  }

  start = Clock::now();
  if (failed(profiler.startAcquisition(), "Starting acquisition")) return 1;
  if (failed(profiler.triggerSoftware(), "Software trigger")) return 1;
  ProfileBatch batch(static_cast<size_t>(points));
  if (failed(profiler.retrieveBatchData(batch, 10000), "Retrieving a batch")) return 1;
  std::printf("Polled batch: %zu profiles (%zu valid) of %zu points in %.1f ms%s\n", batch.height(),
              batch.validHeight(), batch.width(), millisecondsSince(start),
              batch.checkFlag(ProfileBatch::BATCH_FLAG_INCOMPLETE) ? ", incomplete" : "");
  if (failed(profiler.stopAcquisition(), "Stopping acquisition")) return 1;
  for (size_t row = 0; row < batch.height(); row += std::max<size_t>(1, batch.height() / 5)) {
    printProfile(batch, row);
  }

  start = Clock::now();
  const size_t saved = savePly(batch, xStep, yStep, output);
  if (saved == 0) {
    std::cerr << "Saving " << output << " failed." << std::endl;
    return 1;
  }
  std::error_code error;
  const auto where = std::filesystem::absolute(output, error);
  std::printf("Saved %zu points to %s in %.1f ms\n", saved,
              (error ? output : where.string()).c_str(), millisecondsSince(start));

  // The batch with the profiler's description and settings, replayable without the device.
  start = Clock::now();
  if (failed(profiler.saveVirtualDeviceFile(batch, archive), "Recording the virtual device")) {
    return 1;
  }
  std::printf("Recorded the batch into %s in %.1f ms\n", archive.c_str(), millisecondsSince(start));
  if (!replayArchive(archive, batch)) return 1;

  if (!runCallbackAcquisition(profiler)) return 1;

  if (failed(profiler.disconnect(), "Disconnect")) return 1;
  return 0;
}
