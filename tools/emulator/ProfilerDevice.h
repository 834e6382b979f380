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
// lines per second; with "External" (1) lines arrive at that rate from the start on.
//
// Batches: a batch is "ScanLineCount" lines (the value when its first line goes out), however
// many replies carry it, and the device keeps its place in it between batch requests. Each reply
// carries the lines of the batch measured since the last reply: it leaves once the rest of the
// batch is measured, or once as many lines are measured as fit in kMaxBatchReplyBytes, or after
// "BatchRetrievalTimeout" ms with the lines measured by then, whichever comes first. Its reply
// code is 3 when it carries the batch's last line, 2 while lines of the batch are still to come,
// and 6 (no lines) when none was measured in time; the next batch starts with the next line.
// So a batch that takes longer than "BatchRetrievalTimeout" to measure, or that is larger than
// kMaxBatchReplyBytes, goes out as replies with code 2 and a last one with code 3. When stopped
// a request gets reply code 0. Line n of an acquisition is the scene's line n, taken at
// n x "YResolution" mm of travel (every start begins the scene anew), and carries the line index
// n + 1 (16 bits, wrapping) and the encoder value encoderStart + n x encoderStep (32 bits,
// wrapping). With stopAfterReplies N, the device stops by itself with its N-th batch reply,
// which carries reply code 3.
//
// Line buffer: the device holds at most kLineBufferLines lines that software triggers queued and
// no reply has carried yet, measured or still to be measured. A FrameStart whose lines do not fit
// is refused as a device refuses a command ({"frame_start": {"err_status": false}}, err_code 1,
// "The line buffer is full.") and queues nothing; the lines queued before stay as they were.
//
// Script: queued ScriptedReply entries answer the next batch requests in order, ahead of the
// state machine (reply code, a block of any content, err_msg, delay, no reply or raw bytes). A
// scripted reply carries what it is given, whatever its size; takeLines takes "ScanLineCount"
// lines at once, measured or not, and the next batch of the state machine follows them.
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
  // The most bytes a batch reply carries (framing and JSON included).
  static constexpr size_t kMaxBatchReplyBytes = size_t{16} << 20;
  // The lines of that many points that fit in one batch reply.
  static uint64_t linesPerReply(int dataPointsPerProfile);
  // The lines the device's buffer holds: two batches of the largest "ScanLineCount".
  static constexpr uint64_t kLineBufferLines = 200000;
  // The lines that software triggers queued and no reply has carried yet.
  uint64_t bufferedLines() const;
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
  // The lines that software triggers queued and no reply has carried yet: lines first ..
  // first + count - 1 (first is the next line to send), line first + i measured at start plus
  // i + 1 line periods. A trigger adds to the run, so that a client that triggers without
  // fetching lines grows no list.
  struct TriggeredRun {
    uint64_t first = 0;
    uint64_t count = 0;
    Clock::time_point start;
  };

  void install();
  Reply frameStart();
  Reply batchReply();
  Reply scriptedReply(ScriptedReply script);
  // The following expect the lock to be held.
  // How many of the next lines of the acquisition, at most `want`, are measured by `deadline`,
  // and in `last` the time at which the last of them was.
  uint64_t linesReadyBy(Clock::time_point deadline, uint64_t want, Clock::time_point& last) const;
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
  uint64_t nextLine = 0;  // the next line to send
  uint64_t batchEnd = 0;  // the line after the current batch's last
  std::optional<TriggeredRun> queued;
  int batchesSent = 0;
  RecentRecords<std::pair<int, int>> gpo{kHeldGpoWrites};
};

}  // namespace orbisk_emulator
