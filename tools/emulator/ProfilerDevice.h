#pragma once

// The laser-profiler side of the emulator: it registers on a DeviceEmulator the commands a 3D
// laser profiler answers (description, temperatures, GPIO output, the parameters and user sets
// of a profiler, acquisition start, stop and status, the software trigger, and batch requests
// with the binary batch reply of ProfileBatchReplyBuilder.h), serving profiles of the scene of
// ProfilerScene.h. This is what orbisk-emulator --profiler serves.
//
// Parameters and user sets: the whole catalogue of ProfilerCatalogue.h, the profile's values as
// defaults; user sets "Default", "Fast" and "Fine", the first selected, whose values follow the
// selected set (selecting a set applies its values, the values written meanwhile stay with the
// set that was selected; adding or resetting a set gives it the defaults).
//
//   orbisk_emulator::DeviceEmulator device("127.0.6.10");
//   orbisk_emulator::ProfilerDevice profiler(device);     // default profile
//   ASSERT_TRUE(device.start());
//
// Acquisition: stopped until AcquisitionStart. With the trigger source "Software" (0) every
// FrameStart queues "ScanLineCount" lines, measured one after the other at "SoftwareTriggerRate"
// lines per second; with "External" (1) lines arrive at that rate from the start on. A batch
// request takes up to "ScanLineCount" lines: it is answered with reply code 3 (batch complete)
// once that many are measured, or after "BatchRetrievalTimeout" ms with reply code 2 (more to
// come) and the lines measured by then, or with reply code 6 and no lines when none arrived. When
// stopped it gets reply code 0. Line n of an acquisition is the scene's line n, taken at
// n x "YResolution" mm of travel (every start begins the scene anew), and carries the line index
// n + 1 (16 bits, wrapping) and the encoder value encoderStart + n x encoderStep (32 bits,
// wrapping). With
// stopAfterReplies N, the device stops by itself with its N-th batch, which carries reply code 3.
//
// Script: queued ScriptedReply entries answer the next batch requests in order, ahead of the
// state machine (reply code, a block of any content, err_msg, delay, no reply or raw bytes).
//
// Thread safety: every member may be called from any thread while the device serves; handlers
// run on the emulator's thread and take this object's lock. The ProfilerDevice must outlive the
// emulator's serving (stop the emulator, or destroy it, first).

#include <json/value.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "emulator/DeviceEmulator.h"
#include "emulator/ParameterStore.h"
#include "emulator/ProfileBatchReplyBuilder.h"
#include "emulator/ProfilerScene.h"
#include "emulator/RecentRecords.h"
#include "emulator/UserSetStore.h"

namespace orbisk_emulator {

// The image type of a batch request.
inline constexpr int kProfileBatchImageType = 1304;

struct ProfilerProfile {
  int modelCode = 16;
  std::string modelName;  // sent as modelName when not empty
  std::string firmware = "2.4.1";
  std::string hardware = "1.0.0";
  std::string serialNumber = "EMUP000001";
  std::string controllerSerialNumber = "EMUC000001";
  std::string userName = "emulated-profiler";
  // Initial values of the parameters of the same names.
  int dataPointsPerProfile = 1280;
  int scanLineCount = 400;
  int batchRetrievalTimeoutMs = 2000;
  double lineRateHz = 5000;
  int triggerSource = 0;  // 0 software, 1 external (free-running lines)
  // What the batch replies carry.
  int depthFormat = 16;
  double xResolution = 0.08;
  double yResolution = 0.4;
  uint32_t encoderStart = 0;
  uint32_t encoderStep = 4;
  int stopAfterReplies = 0;  // 0: never stops by itself
  double controllerCpuTemperature = 47.5;
  double detectorTemperature = 39.25;
};

struct ScriptedReply {
  int replyCode = 2;
  std::string errMsg;
  // The block of the reply; when empty and takeLines is set, the state machine's next lines.
  std::optional<ProfileBlockContent> block;
  bool takeLines = false;
  int delayMs = 0;
  bool noReply = false;
  // Sent as they are, instead of everything above but the delay.
  std::optional<std::string> raw;
};

class ProfilerDevice {
 public:
  explicit ProfilerDevice(DeviceEmulator& device, ProfilerProfile profile = ProfilerProfile());
  ~ProfilerDevice();
  ProfilerDevice(const ProfilerDevice&) = delete;
  ProfilerDevice& operator=(const ProfilerDevice&) = delete;

  // The parameter values and user sets the device serves (copies share the device's state).
  ParameterStore parameters() const { return parameterStore; }
  UserSetStore userSets() const { return userSetStore; }

  void queueReply(ScriptedReply reply);
  void setCameraInfoMember(const std::string& member, const Json::Value& value);

  bool acquiring() const;
  // The (line, level) pairs of the GPIO writes received, in order: the newest kHeldGpoWrites.
  static constexpr size_t kHeldGpoWrites = 1000;
  std::vector<std::pair<int, int>> gpoWrites() const;

  // Documents the handlers answer with.
  Json::Value cameraInfo() const;
  // What the profiler emulates, for a help text: several lines, each ending in a line break.
  static std::string describe(const ProfilerProfile& profile);
  // The lines n .. n + count - 1 of an acquisition as a block, as the state machine sends them.
  ProfileBlockContent linesOf(uint64_t first, int count) const;

 private:
  using Clock = std::chrono::steady_clock;
  // The lines that software triggers queued and batches have not all taken yet: lines first ..
  // first + count - 1, measured one after the other from `start` on at the line rate. A trigger
  // adds to the run, so that a client that triggers without fetching lines grows no list.
  struct TriggeredRun {
    uint64_t first = 0;
    uint64_t count = 0;
    Clock::time_point start;
  };

  void install();
  Reply batchReply();
  Reply scriptedReply(ScriptedReply script);
  // The time at which line n has been measured; nothing when no trigger has asked for it.
  std::optional<Clock::time_point> readyTime(uint64_t line) const;
  // The next lines of the acquisition: up to `want` lines measured by `deadline`, and the time
  // at which the last of them was.
  uint64_t linesReadyBy(Clock::time_point deadline, uint64_t want, Clock::time_point& last) const;
  // The following expect the lock to be held.
  ProfileBlockContent takeLines(uint64_t count);
  ProfileBlockContent renderLines(uint64_t first, int count) const;
  int intParameter(const char* key, int fallback) const;
  double doubleParameter(const char* key, double fallback) const;
  Clock::duration linePeriod() const;

  DeviceEmulator& device;
  ParameterStore parameterStore;
  UserSetStore userSetStore;
  mutable std::mutex mutex;
  ProfilerProfile profile;
  std::deque<ScriptedReply> script;
  Json::Value extraInfo{Json::objectValue};
  bool isAcquiring = false;
  Clock::time_point acquisitionStart;
  uint64_t nextLine = 0;
  uint64_t triggeredLines = 0;
  std::optional<TriggeredRun> queued;
  int batchesSent = 0;
  RecentRecords<std::pair<int, int>> gpo{kHeldGpoWrites};
};

}  // namespace orbisk_emulator
