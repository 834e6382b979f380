/*
 * Plays a 3D laser profiler on top of a DeviceEmulator, sending rendered lines at the pace at
 * which a scan would measure them. An acquisition start resets the line count and clock,
 * frameStart queues runs of lines for software triggers, and batchReply works out which lines are
 * measured before the retrieval time-out, takes them and sends them with a delay. One mutex guards
 * the state shared by the command handlers and outside callers; linesReadyBy, takeLines,
 * renderLines and scriptedReply expect it to be held.
 */
#include "emulator/ProfilerDevice.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

#include "emulator/ProfilerCatalogue.h"
#include "link/ModelTable.h"
#include "link/ProtocolVocabulary.h"

namespace orbisk_emulator {
namespace {

namespace vocab = vantrel::orbisk::vocab;

constexpr char kDataPointsPerProfile[] = "DataPointsPerProfile";
constexpr char kScanLineCount[] = "ScanLineCount";
constexpr char kBatchRetrievalTimeout[] = "BatchRetrievalTimeout";
constexpr char kTriggerSource[] = "DataAcquisitionTriggerSource";
constexpr char kTriggerRate[] = "SoftwareTriggerRate";
// The option value of "Software" in the catalogue's entry; any other value means free-running.
constexpr int kSoftwareTrigger = 0;
constexpr int kReplyNotAcquiring = 0;
constexpr int kReplyBatch = 2;
constexpr int kReplyLastBatch = 3;
constexpr int kReplyTimedOut = 6;

// {member: {"err_status": true}}: the reply of a command whose result sits in a member object.
Reply acknowledged(const char* member) {
  Json::Value members(Json::objectValue);
  members[member][vocab::kErrStatus] = true;
  return Reply::ok(members);
}

Reply refused(const char* member, const std::string& message) {
  Json::Value document(Json::objectValue);
  document[member][vocab::kErrStatus] = false;
  document[vocab::kErrMsg] = message;
  document[vocab::kErrCode] = 1;
  return Reply::json(document);
}

}  // namespace

// parameterStore must be declared ahead of profile, because its initialiser reads the argument
// that profile's initialiser moves from.
ProfilerDevice::ProfilerDevice(DeviceEmulator& emulator, ProfilerProfile profilerProfile)
    : device(emulator),
      parameterStore(profilerCatalogue(profilerProfile)),
      profile(std::move(profilerProfile)) {
  userSetStore = userSetsOver(parameterStore, profilerUserSets(profile));
  userSetStore.setModel(profile.modelCode);
  Json::Value sizes(Json::objectValue);
  // These sizes repeat the limits of the catalogue's "ROI" entry, 5 mm at least and 60 mm of
  // height at most; a change to one needs the same change to the other.
  sizes[vocab::kMinWidth] = 5.0;
  sizes[vocab::kMaxWidth] = profile.dataPointsPerProfile * profile.xResolution;
  sizes[vocab::kMinHeight] = 5.0;
  sizes[vocab::kMaxHeight] = 60.0;
  userSetStore.setProfileMeasureSize(sizes);
  // Comes last, because the handlers capture this and use the members set up above.
  install();
}

std::string ProfilerDevice::describe(const ProfilerProfile& profile) {
  const std::string model = profile.modelName.empty()
                                ? vantrel::orbisk::modelNameFromCode(profile.modelCode)
                                : profile.modelName;
  std::ostringstream text;
  text << "A 3D laser profiler: " << model << " (model code " << profile.modelCode << "), firmware "
       << profile.firmware << ", hardware " << profile.hardware << ",\n"
       << profile.dataPointsPerProfile << " points per profile " << profile.xResolution
       << " mm apart, " << profile.scanLineCount << " profiles per batch at " << profile.lineRateHz
       << " Hz.\n"
       << "Profiles of a belt carrying a box and a cylinder, with something for every host-side\n"
       << "post-processing step: speckle (noise removal), a belt that jolts up, down and sideways\n"
       << "and rolls from profile to profile (Z- and X-axis alignment, correction areas set up),\n"
       << "false points in the blind spot behind the box (blind-spot filtering).\n"
       << "Acquisition by software trigger (one batch a trigger) or free-running (\"External\");\n"
       << "temperatures, GPIO outputs.\n"
       << "User sets:";
  for (const CatalogueUserSet& set : profilerUserSets(profile)) text << " " << set.name;
  text << " (the first selected); add, delete, select, rename, reset,\n"
       << "save to the device, and the whole configuration as a file.\n"
       << "Device keys, with limits, units and options; values follow the selected user set\n"
       << "(user sets show CoordinateTransformation in place of the keys behind it):\n"
       << describeProfilerCatalogue();
  return text.str();
}

// The handlers capture this, so those that install() sets itself are cleared here; a command added
// there must join this list. The emulator has to outlive this object, since it is used here.
ProfilerDevice::~ProfilerDevice() {
  for (const char* cmd :
       {vocab::kCmdGetCameraInfo, vocab::kCmdGetControllerCpuTemperature,
        vocab::kCmdGetDetectorTemperature, vocab::kCmdSetControllerGPO,
        vocab::kCmdGetAcquisitionStatus, vocab::kCmdAcquisitionStart, vocab::kCmdAcquisitionStop,
        vocab::kCmdFrameStart, vocab::kCmdCaptureImage, vocab::kCmdGetOrbiskIntri}) {
    device.setHandler(cmd, nullptr);
  }
}

// Replies are used in the order queued, one for each batch request, ahead of what the device would
// work out itself.
void ProfilerDevice::queueReply(ScriptedReply reply) {
  std::lock_guard<std::mutex> lock(mutex);
  script.push_back(std::move(reply));
}

void ProfilerDevice::setCameraInfoMember(const std::string& member, const Json::Value& value) {
  std::lock_guard<std::mutex> lock(mutex);
  extraInfo[member] = value;
}

bool ProfilerDevice::acquiring() const {
  std::lock_guard<std::mutex> lock(mutex);
  return isAcquiring;
}

std::vector<std::pair<int, int>> ProfilerDevice::gpoWrites() const {
  std::lock_guard<std::mutex> lock(mutex);
  return std::vector<std::pair<int, int>>(gpo.records().begin(), gpo.records().end());
}

// Later steps win: the emulator's defaults, then the profile, then the members from
// setCameraInfoMember, which can replace even the model. It takes the mutex itself, so a caller
// must not hold it.
Json::Value ProfilerDevice::cameraInfo() const {
  Json::Value info = DeviceEmulator::defaultCameraInfo(device.address());
  std::lock_guard<std::mutex> lock(mutex);
  info[vocab::kModel] = profile.modelCode;
  info[vocab::kModelName] = profile.modelName;
  info[vocab::kOrbiskId] = profile.serialNumber;
  info[vocab::kCamA][vocab::kDetectorSn] = profile.controllerSerialNumber;
  info[vocab::kVersion] = profile.firmware;
  info[vocab::kCamVersion] = profile.hardware;
  info[vocab::kUserName] = profile.userName;
  for (const std::string& member : extraInfo.getMemberNames()) info[member] = extraInfo[member];
  return info;
}

// Reads the store at each call, so a client's write takes effect at the next use; the fallback
// serves a value that is not a number. The store's own lock is taken here, often with this
// object's mutex held, so code running under the store's lock must not take the mutex.
int ProfilerDevice::intParameter(const char* key, int fallback) const {
  const Json::Value value = parameterStore.value(key);
  return value.isNumeric() ? value.asInt() : fallback;
}

double ProfilerDevice::doubleParameter(const char* key, double fallback) const {
  const Json::Value value = parameterStore.value(key);
  return value.isNumeric() ? value.asDouble() : fallback;
}

ProfilerDevice::Clock::duration ProfilerDevice::linePeriod() const {
  // A rate below 1 Hz counts as 1, which also keeps the division from meeting 0. A rate of 1000 Hz
  // gives 1 ms a line.
  const double rate = std::max(1.0, doubleParameter(kTriggerRate, profile.lineRateHz));
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
}

uint64_t ProfilerDevice::linesReadyBy(Clock::time_point deadline, uint64_t want,
                                      Clock::time_point& last) const {
  // Line first + i of a run is measured at origin + (i + 1) periods; a free-running device's run
  // is every line from the start on, a triggered one the lines queued.
  uint64_t first = 0;
  uint64_t available = want;
  Clock::time_point origin = acquisitionStart;
  if (intParameter(kTriggerSource, profile.triggerSource) == kSoftwareTrigger) {
    if (!queued) return 0;
    first = queued->first;
    origin = queued->start;
    available = std::min(want, queued->first + queued->count - nextLine);
  }
  const Clock::duration period = linePeriod();
  if (deadline <= origin || period <= Clock::duration(0)) return 0;
  // Divisions only: the lines of a run measured by the deadline, never a product that may not
  // fit.
  const auto measured = static_cast<uint64_t>((deadline - origin) / period);
  const uint64_t measuredEnd = first + measured;
  // Checked before the unsigned subtraction below, which would wrap. nextLine can be ahead of the
  // clock when a scripted reply took lines early.
  if (measuredEnd <= nextLine) return 0;
  const uint64_t count = std::min(available, measuredEnd - nextLine);
  // At most `measured` periods after the origin, so before the deadline.
  last = origin + period * static_cast<int64_t>(nextLine + count - first);
  return count;
}

uint64_t ProfilerDevice::linesPerReply(int dataPointsPerProfile) {
  // Framing, block header and the JSON text take well under this.
  constexpr size_t kFramingBytes = 1024;
  const auto width = static_cast<size_t>(std::max(0, dataPointsPerProfile));
  const size_t lineBytes = 8 + 3 * width;  // record, 16-bit depths, 8-bit intensities
  // At least one line, so that a very wide profile still moves on. A line of 1000 points takes 8 +
  // 3000 = 3008 bytes.
  return std::max<uint64_t>(1, (kMaxBatchReplyBytes - kFramingBytes) / lineBytes);
}

uint64_t ProfilerDevice::bufferedLines() const {
  std::lock_guard<std::mutex> lock(mutex);
  return queued ? queued->count : 0;
}

ProfileBlockContent ProfilerDevice::linesOf(uint64_t first, int count) const {
  std::lock_guard<std::mutex> lock(mutex);
  return renderLines(first, count);
}

// Width and line spacing come from the store as it is now, not as it was when the lines were
// queued.
ProfileBlockContent ProfilerDevice::renderLines(uint64_t first, int count) const {
  ProfilerSceneSettings scene;
  scene.xResolution = profile.xResolution;
  scene.yStep = doubleParameter("YResolution", profile.yResolution);
  scene.depthFormat = profile.depthFormat;
  scene.width = std::max(0, intParameter(kDataPointsPerProfile, profile.dataPointsPerProfile));
  ProfileBlockContent block = renderSceneBlock(scene, first, count);
  for (int i = 0; i < count; ++i) {
    const uint64_t line = first + static_cast<uint64_t>(i);
    block.records[i].index = static_cast<uint16_t>(line + 1);
    block.records[i].encoder =
        profile.encoderStart + static_cast<uint32_t>(line) * profile.encoderStep;
  }
  return block;
}

ProfileBlockContent ProfilerDevice::takeLines(uint64_t count) {
  const uint64_t first = nextLine;
  nextLine += count;
  if (queued && queued->first + queued->count <= nextLine) {
    queued.reset();
  } else if (queued && queued->first < nextLine) {
    // The lines sent leave the buffer; the run keeps the times of the lines still in it.
    const uint64_t sent = nextLine - queued->first;
    queued->start += linePeriod() * static_cast<int64_t>(sent);
    queued->first = nextLine;
    queued->count -= sent;
  }
  return renderLines(first, static_cast<int>(count));
}

// A raw entry goes out as it stands, a noReply entry leaves the default Reply, and others are
// framed with their block or none. With takeLines set and no block given, ScanLineCount lines are
// taken at once, measured or not.
Reply ProfilerDevice::scriptedReply(ScriptedReply entry) {
  Reply reply;
  if (entry.raw) {
    reply = Reply::raw(*entry.raw);
  } else if (!entry.noReply) {
    std::optional<ProfileBlockContent> block = std::move(entry.block);
    if (!block && entry.takeLines) {
      block = takeLines(
          static_cast<uint64_t>(std::max(0, intParameter(kScanLineCount, profile.scanLineCount))));
    }
    reply =
        Reply::raw(buildProfileBatchReply(block, profileReplyJson(entry.replyCode, entry.errMsg)));
  }
  return reply.delayedBy(entry.delayMs);
}

// Tries in this order: a scripted reply, which goes out even when acquisition is stopped, the
// not-acquiring reply, a time-out, and a block of lines. It does not sleep under the mutex; the
// wait travels as the reply's delay.
Reply ProfilerDevice::batchReply() {
  std::lock_guard<std::mutex> lock(mutex);
  if (!script.empty()) {
    ScriptedReply entry = std::move(script.front());
    script.pop_front();
    return scriptedReply(std::move(entry));
  }
  if (!isAcquiring) {
    return Reply::raw(buildProfileBatchReply(std::nullopt, profileReplyJson(kReplyNotAcquiring)));
  }
  // Once the last batch's last line went out, the next line starts a new batch.
  if (nextLine >= batchEnd) {
    // A batch keeps the length ScanLineCount had when it opened; a change applies from the next
    // batch.
    batchEnd = nextLine + static_cast<uint64_t>(
                              std::max(1, intParameter(kScanLineCount, profile.scanLineCount)));
  }
  const uint64_t want = std::min(
      batchEnd - nextLine,
      linesPerReply(intParameter(kDataPointsPerProfile, profile.dataPointsPerProfile)));
  const auto wait = std::chrono::milliseconds(
      std::max(1, intParameter(kBatchRetrievalTimeout, profile.batchRetrievalTimeoutMs)));
  const Clock::time_point now = Clock::now();
  Clock::time_point last = now;
  // Take a free run just started at 1000 Hz, with a batch of 1000 lines that fits one reply. A
  // time-out of 5000 ms finds 1000 lines, due after 1000 ms with code 3; one of 300 ms finds 300,
  // due after 300 ms with code 2.
  const uint64_t count = linesReadyBy(now + wait, want, last);
  if (count == 0) {
    // nextLine is unchanged, so the next request asks for the same lines again.
    return Reply::raw(buildProfileBatchReply(std::nullopt, profileReplyJson(kReplyTimedOut)))
        .delayedBy(static_cast<int>(wait.count()));
  }
  // A reply leaves as soon as the rest of the batch, or as much as fits in it, is measured, and
  // otherwise at the deadline with what is measured by then.
  const Clock::time_point due = count == want ? last : now + wait;
  ++batchesSent;
  int code = nextLine + count == batchEnd ? kReplyLastBatch : kReplyBatch;
  // A stopAfterReplies above 0 ends the acquisition after that many replies with lines, even
  // within a batch; scripted replies and time-outs do not count. Later requests get the
  // not-acquiring reply.
  if (profile.stopAfterReplies > 0 && batchesSent >= profile.stopAfterReplies) {
    code = kReplyLastBatch;
    isAcquiring = false;
  }
  // Must follow the choice of code, because takeLines moves nextLine, which the comparison with
  // batchEnd needs as it was.
  ProfileBlockContent block = takeLines(count);
  // Rounded up: the reply does not leave before its last line is measured.
  const auto delay =
      std::chrono::ceil<std::chrono::milliseconds>(std::max(due - now, Clock::duration(0)));
  return Reply::raw(buildProfileBatchReply(block, profileReplyJson(code)))
      .delayedBy(static_cast<int>(delay.count()));
}

Reply ProfilerDevice::frameStart() {
  std::lock_guard<std::mutex> lock(mutex);
  if (!isAcquiring) return refused(vocab::kFrameStart, "Data acquisition is not started.");
  const auto count =
      static_cast<uint64_t>(std::max(1, intParameter(kScanLineCount, profile.scanLineCount)));
  const uint64_t buffered = queued ? queued->count : 0;
  // A trigger is queued whole or not at all. This check keeps the buffered count within the limit,
  // so the subtraction does not wrap.
  if (count > kLineBufferLines - buffered) {
    return refused(vocab::kFrameStart, "The line buffer is full.");
  }
  const Clock::time_point now = Clock::now();
  if (!queued) {
    queued = TriggeredRun{nextLine, count, now};
  } else {
    // The new lines follow the queued ones at once, or from now on when those are all
    // measured. The run's start moves so that the new lines get exactly those times; lines
    // measured already stay measured. The buffer's bound keeps these products small.
    const Clock::duration before = linePeriod() * static_cast<int64_t>(queued->count);
    // With 100 lines queued at 1 ms each and start at 0 ms, a trigger at 40 ms leaves start at 0,
    // and the first new line is due at 101. A trigger at 250 ms moves start to 150, so that line
    // is due at 251, one period from now.
    queued->start = std::max(now, queued->start + before) - before;
    queued->count += count;
  }
  return acknowledged(vocab::kFrameStart);
}

// The handlers for camera info, frame start and image capture leave locking to the methods they
// call. Locking in both places would deadlock, as one thread cannot take a std::mutex twice.
void ProfilerDevice::install() {
  parameterStore.install(device);
  userSetStore.install(device);
  device.setHandler(vocab::kCmdGetCameraInfo, [this](const Json::Value&, const std::string&) {
    Json::Value members(Json::objectValue);
    members[vocab::kCameraInfo] = cameraInfo();
    return Reply::ok(members);
  });
  device.setHandler(vocab::kCmdGetOrbiskIntri, [this](const Json::Value&, const std::string&) {
    // What a dual-channel head reports about its optics; the library only stores it.
    std::lock_guard<std::mutex> lock(mutex);
    Json::Value channel(Json::objectValue);
    channel["x_resolution"] = profile.xResolution;
    channel["data_points"] = profile.dataPointsPerProfile;
    channel["serial"] = profile.serialNumber + "-A";
    Json::Value members(Json::objectValue);
    members[vocab::kOrbiskIntri][vocab::kCHANNELA] = channel;
    return Reply::ok(members);
  });
  device.setHandler(vocab::kCmdGetControllerCpuTemperature,
                    [this](const Json::Value&, const std::string&) {
                      std::lock_guard<std::mutex> lock(mutex);
                      Json::Value members(Json::objectValue);
                      members[vocab::kControllerCpuTemperature] = profile.controllerCpuTemperature;
                      return Reply::ok(members);
                    });
  device.setHandler(vocab::kCmdGetDetectorTemperature,
                    [this](const Json::Value&, const std::string&) {
                      std::lock_guard<std::mutex> lock(mutex);
                      // Element 0 is the sensor's own reading; element 1 the calibrated one.
                      Json::Value channel(Json::arrayValue);
                      channel.append(profile.detectorTemperature + 3.0);
                      channel.append(profile.detectorTemperature);
                      Json::Value members(Json::objectValue);
                      members[vocab::kDetectorTemperature][vocab::kCHANNELA] = channel;
                      return Reply::ok(members);
                    });
  device.setHandler(vocab::kCmdSetControllerGPO,
                    [this](const Json::Value& request, const std::string&) {
                      const Json::Value& line = request[vocab::kGpoLineNum];
                      const Json::Value& level = request[vocab::kGpoValue];
                      // A missing member reads as null and is refused too, before anything is
                      // recorded.
                      if (!line.isInt() || !level.isInt()) {
                        return refused(vocab::kSetControllerGpo, "Invalid GPO arguments.");
                      }
                      std::lock_guard<std::mutex> lock(mutex);
                      gpo.add({line.asInt(), level.asInt()});
                      return acknowledged(vocab::kSetControllerGpo);
                    });
  device.setHandler(vocab::kCmdGetAcquisitionStatus,
                    [this](const Json::Value&, const std::string&) {
                      std::lock_guard<std::mutex> lock(mutex);
                      Json::Value members(Json::objectValue);
                      members[vocab::kAcquisitionStatus] = isAcquiring ? 1 : 0;
                      return Reply::ok(members);
                    });
  device.setHandler(vocab::kCmdAcquisitionStart, [this](const Json::Value&, const std::string&) {
    std::lock_guard<std::mutex> lock(mutex);
    isAcquiring = true;
    acquisitionStart = Clock::now();
    nextLine = 0;
    batchEnd = 0;
    batchesSent = 0;
    queued.reset();
    return acknowledged(vocab::kAcquisitionStart);
  });
  device.setHandler(vocab::kCmdAcquisitionStop, [this](const Json::Value&, const std::string&) {
    std::lock_guard<std::mutex> lock(mutex);
    // Lines triggered but not yet sent are dropped; nextLine keeps its value until the next start.
    isAcquiring = false;
    queued.reset();
    return acknowledged(vocab::kAcquisitionStop);
  });
  device.setHandler(vocab::kCmdFrameStart,
                    [this](const Json::Value&, const std::string&) { return frameStart(); });
  device.setHandler(vocab::kCmdCaptureImage,
                    [this](const Json::Value& request, const std::string&) {
                      const Json::Value& type = request[vocab::kImageType];
                      // Checked first, so that a request for another image type uses up no
                      // scripted reply and no lines.
                      if (!type.isInt() || type.asInt() != kProfileBatchImageType) {
                        return Reply::raw(errorCaptureReply("Unsupported image type."));
                      }
                      return batchReply();
                    });
}

}  // namespace orbisk_emulator
