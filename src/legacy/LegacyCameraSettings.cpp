/*
 * Reads and writes the settings that need range checks, model checks or several device properties
 * at once. Writers make their checks before setting the first property; those that set several
 * stop at the first failure, and what was already written stays on the device. The resolution,
 * temperature and region reads convert the JSON reply into a local value and hand it over only
 * when the whole conversion succeeded. The laser functions translate between the device's
 * amplitude and offset and the caller's start and end.
 */
#include "legacy/LegacyCameraSettings.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>

#include "legacy/LegacyReplyReading.h"
#include "legacy/LegacySettingAccess.h"
#include "link/ModelTable.h"
#include "link/ProtocolVocabulary.h"
#include "parameters/ExposureListText.h"

namespace vantrel {
namespace api {

namespace vocab = orbisk::vocab;

namespace {

constexpr char kScan2DRoiKey[] = "Scan2DROI";
constexpr char kScan3DRoiKey[] = "Scan3DROI";
constexpr char kDepthLowerKey[] = "DepthLowerLimit";
constexpr char kDepthUpperKey[] = "DepthUpperLimit";
constexpr char kExposureCountKey[] = "Scan3DExposureCount";
// Indexed by exposure number, the first key having no digit. A row of 20 just holds the longest
// key, 19 characters and the terminator.
constexpr char kExposureTimeKeys[3][20] = {"Scan3DExposureTime", "Scan3DExposureTime2",
                                           "Scan3DExposureTime3"};
constexpr char kHdrSequenceKey[] = "Scan2DHDRExposureSequence";
constexpr char kExposureModeKey[] = "Scan2DExposureMode";
constexpr char kLaserAmplitudeKey[] = "LaserFrameAmplitude";
constexpr char kLaserOffsetKey[] = "LaserFrameOffset";
constexpr char kLaserPartitionKey[] = "LaserFramePartitionCount";
constexpr char kLaserPowerKey[] = "LaserPowerLevel";
constexpr char kLaserFringeKey[] = "LaserFringeCodingMode";
constexpr char kZulCaptureModeKey[] = "ZulCaptureMode";
constexpr char kZulFringeCodingKey[] = "FringeCodingMode";

constexpr int kFlashExposureMode = 3;
constexpr size_t kMaxExposureCount = 3;
constexpr size_t kMaxHdrSequenceLength = 5;
constexpr int kLaserPartitionWhenUnread = 1;
constexpr int kLaserPowerWhenUnread = 20;
// A device offset of 0 means a frame range centred here, in the middle of 0 to 100.
constexpr float kFrameRangeCentre = 50.0f;

// A computed float as an int; values beyond the int range (only from absurd device values)
// stop at its ends instead of being undefined.
int clampToInt(float value) {
  // NaN compares false with both limits below and would otherwise reach the cast, which is
  // undefined for it.
  if (std::isnan(value)) return 0;
  if (value <= static_cast<float>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  // The largest int rounds up to 2^31 as a float, so the comparison must include equality: 2^31
  // itself no longer fits an int.
  if (value >= static_cast<float>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  return static_cast<int>(value);
}

// Element i of a size array as an unsigned number; 0 when the array is shorter.
uint32_t sizeElement(const Json::Value& sizes, Json::ArrayIndex i) { return sizes[i].asUInt(); }

// The size is checked in 64 bits: a region whose offset and size wrap around 2^32 is outside.
bool fitsImage(uint32_t offset, uint32_t size, uint32_t limit) {
  // Widening the offset widens the whole sum: offset 4294967295 with size 2 gives 4294967297 and
  // is refused, where 32 bits would give 1. A region that ends exactly at the limit fits.
  return static_cast<uint64_t>(offset) + size <= limit;
}

// Checks both axes before anything is sent, then writes the region as one JSON object, so the
// device gets all four numbers in a single write. The ending argument exists because the 2D and 3D
// refusal texts differ in their last sentence.
ErrorStatus writeRoi(OrbiskDeviceImpl& device, const char* key, const ROI& roi, uint32_t width,
                     uint32_t height, const char* ending) {
  if (!fitsImage(roi.x, roi.width, width) || !fitsImage(roi.y, roi.height, height)) {
    return writeFailed("The maximum image size is width : " + std::to_string(width) +
                       ", height : " + std::to_string(height) + ending);
  }
  Json::Value value(Json::objectValue);
  value[vocab::kX] = roi.x;
  value[vocab::kY] = roi.y;
  value[vocab::kWidth] = roi.width;
  value[vocab::kHeight] = roi.height;
  return device.setCameraParam(key, value);
}

// Parses the number at the start of text as the C library does, whatever the application's
// numeric locale; 0 when none starts it.
double leadingNumber(const std::string& text) {
  std::istringstream stream(text);
  stream.imbue(std::locale::classic());
  double value = 0;
  if (!(stream >> value)) return 0;
  return value;
}

}  // namespace

std::vector<double> parseExposureSequenceText(const std::string& text) {
  std::vector<double> sequence = orbisk::parseMsList(text);
  // A number too large for a double has always read as 0 here, not as infinity.
  for (double& time : sequence) {
    if (std::isinf(time)) time = 0;
  }
  return sequence;
}

std::string formatExposureSequenceText(const std::vector<double>& sequence) {
  return orbisk::formatMsList(sequence);
}

// The range is as wide as the amplitude and centred on offset + 50. An odd amplitude puts both
// ends on a half; these are rounded down for offsets up to 0 and up for positive ones, which keeps
// the width. Amplitude 25 with offset 5 gives 42.5 and 67.5, so 43 and 68; with offset 0 it gives
// 37 and 62. laserOffsetFromFrameRange depends on this choice of rounding.
void frameRangeFromLaser(int amplitude, int offset, int& start, int& end) {
  const float half = static_cast<float>(amplitude) * 0.5f;
  const float centre = static_cast<float>(offset) + kFrameRangeCentre;
  if (offset <= 0) {
    start = clampToInt(std::floor(centre - half));
    end = clampToInt(std::floor(half + centre));
  } else {
    start = clampToInt(std::ceil(centre - half));
    end = clampToInt(std::ceil(half + centre));
  }
}

int laserOffsetFromFrameRange(int start, int end) {
  const int sum = start + end;
  const double half = sum * 0.5;
  // Rounds the midpoint towards 50, undoing the rounding in frameRangeFromLaser. Range 43 to 68
  // has the sum 111 and the midpoint 55.5, which goes down to 55 and gives offset 5; range 37 to
  // 62 has the midpoint 49.5, which goes up to 50 and gives offset 0.
  return static_cast<int>(sum <= 100 ? std::ceil(half) : std::floor(half)) - 50;
}

ErrorStatus fetchResolution(OrbiskDeviceImpl& device, DeviceResolution& resolution) {
  // Resetting first means that each failing return below leaves the default resolution, not the
  // caller's old values.
  resolution = DeviceResolution();
  Json::Value reply;
  const ErrorStatus status = device.exchange(legacyCommand(vocab::kCmdGetImageFormat),
                                             ErrorStatus::STATUS_READ_FAILED, reply);
  if (!succeeded(status)) return status;
  // Access through a const reference makes a missing member read as null, and so as 0, instead of
  // inserting it into the reply.
  const Json::Value& constReply = reply;
  DeviceResolution read;
  if (!convertReply([&]() {
        const Json::Value& format = constReply[vocab::kImageFormat];
        const Json::Value& size2D = format[vocab::kImageSize2D];
        const Json::Value& size3D = format[vocab::kImageSize3D];
        read.width2D = sizeElement(size2D, 0);
        read.height2D = sizeElement(size2D, 1);
        read.width3D = sizeElement(size3D, 0);
        read.height3D = sizeElement(size3D, 1);
      })) {
    return readFailed();
  }
  resolution = read;
  return ErrorStatus();
}

// Needs two exchanges: the camera info for the CPU, then a request that depends on the model for
// the light source. The output is filled only when both succeed, so a failure of the second also
// discards the CPU temperature already read.
ErrorStatus fetchTemperature(OrbiskDeviceImpl& device, DeviceTemperature& temperature) {
  temperature = DeviceTemperature();
  Json::Value reply;
  const ErrorStatus first = device.exchange(legacyCommand(vocab::kCmdGetCameraInfo),
                                            ErrorStatus::STATUS_READ_FAILED, reply);
  if (!succeeded(first)) return first;
  DeviceTemperature read;
  std::string text;
  const Json::Value& constReply = reply;
  if (!convertReply([&]() {
        // The device sends this temperature as text, so it is parsed instead of converted by the
        // JSON library.
        read.cpuTemperature = static_cast<float>(
            leadingNumber(constReply[vocab::kCameraInfo][vocab::kTemperature].asString()));
      })) {
    return readFailed();
  }
  // The second request reuses reply, which constReply refers to, so the CPU temperature must be
  // taken out before this point.
  bool converted = false;
  if (orbisk::isKrantelFamilyModel(device.deviceInfo.model)) {
    if (!device.sendRequest(legacyCommand(vocab::kCmdGetLaserTemperature), reply, text)) {
      return readFailed(text);
    }
    converted = convertReply([&]() {
      read.lightSourceTemperature =
          static_cast<float>(constReply[vocab::kLaserTemperature][vocab::kCurTemp].asInt());
    });
  } else {
    // Models outside that family are asked for the temperature at DLP index 0, which is read as a
    // floating-point number, while the laser's is read as an integer.
    Json::Value request = legacyCommand(vocab::kCmdGetDLPTemperature);
    request[vocab::kDlpIndex] = 0;
    if (!device.sendRequest(request, reply, text)) return readFailed(text);
    converted = convertReply([&]() {
      read.lightSourceTemperature =
          static_cast<float>(constReply[vocab::kDlpTemperature].asDouble());
    });
  }
  if (!converted) return readFailed();
  temperature = read;
  return ErrorStatus();
}

ErrorStatus readRoi(OrbiskDeviceImpl& device, const std::string& key, ROI& roi) {
  roi = ROI();
  Json::Value value;
  const ErrorStatus status = device.getCameraParam(key, value);
  if (!succeeded(status)) return status;
  const Json::Value& constValue = value;
  // Filled separately so that a member that cannot be converted, such as a negative width, does
  // not leave roi half set.
  ROI read;
  if (!convertReply([&]() {
        read.x = constValue[vocab::kX].asUInt();
        read.y = constValue[vocab::kY].asUInt();
        read.width = constValue[vocab::kWidth].asUInt();
        read.height = constValue[vocab::kHeight].asUInt();
      })) {
    return readFailed();
  }
  roi = read;
  return status;
}

ErrorStatus writeScan2DRoi(OrbiskDeviceImpl& device, const ROI& roi) {
  DeviceResolution resolution;
  // Fetched anew for each write, so the region is checked against the image format the device
  // reports at that time.
  fetchResolution(device, resolution);
  return writeRoi(device, kScan2DRoiKey, roi, resolution.width2D, resolution.height2D,
                  ". Please check the input ROI value.");
}

ErrorStatus writeScan3DRoi(OrbiskDeviceImpl& device, const ROI& roi) {
  DeviceResolution resolution;
  fetchResolution(device, resolution);
  return writeRoi(device, kScan3DRoiKey, roi, resolution.width3D, resolution.height3D,
                  ". Please check the input roi value.");
}

ErrorStatus readDepthRange(OrbiskDeviceImpl& device, DepthRange& range) {
  readIntProperty(device, kDepthLowerKey, range.lower);
  return readIntProperty(device, kDepthUpperKey, range.upper);
}

// Both limits are checked on their own first, then against each other; equal limits are refused.
// The lower limit is sent first, so when the upper write fails the device keeps the new lower one.
ErrorStatus writeDepthRange(OrbiskDeviceImpl& device, const DepthRange& range) {
  if (range.lower < 1 || range.lower > 4000) return rangeRefusal("depthLowerLimit", 1, 4000);
  if (range.upper < 1 || range.upper > 5000) return rangeRefusal("depthUpperLimit", 1, 5000);
  if (range.lower >= range.upper) return writeFailed("Invalid parameter input.");
  const ErrorStatus lower = device.setCameraParam(kDepthLowerKey, Json::Value(range.lower));
  if (!succeeded(lower)) return lower;
  return device.setCameraParam(kDepthUpperKey, Json::Value(range.upper));
}

ErrorStatus readScan3DExposure(OrbiskDeviceImpl& device, std::vector<double>& times) {
  // The three times are read whatever the count is; the count, read last, decides how many are
  // handed over and supplies the returned status.
  double read[kMaxExposureCount] = {};
  for (size_t i = 0; i < kMaxExposureCount; ++i) {
    readDoubleProperty(device, kExposureTimeKeys[i], read[i]);
  }
  int count = 0;
  const ErrorStatus status = readIntProperty(device, kExposureCountKey, count);
  // Only three times exist on the device: a larger count gives those three.
  const size_t kept = count <= 0 ? 0 : std::min(static_cast<size_t>(count), kMaxExposureCount);
  // A count of 2 hands over the first two times; a count of zero or less empties the vector.
  times.assign(read, read + kept);
  return status;
}

ErrorStatus writeScan3DExposure(OrbiskDeviceImpl& device, const std::vector<double>& times) {
  if (times.empty() || times.size() > kMaxExposureCount) {
    return writeFailed("Exposure multiplier error. " +
                       formatRangeError(kExposureCountKey, 1, static_cast<int>(kMaxExposureCount)));
  }
  for (size_t i = 0; i < times.size(); ++i) {
    // NaN needs its own test because it compares false with both bounds and would pass them.
    if (std::isnan(times[i]) || times[i] < 0.1 || times[i] > 99) {
      return writeFailed(
          "Exposure time error. " +
          formatRangeError(std::string(kExposureTimeKeys[0]) + std::to_string(i), 0.1, 99.0));
    }
  }
  // The count goes first, and a failure here skips the times as well. For two times the device
  // gets the count 2 and the first two keys; the third key is left as it is.
  ErrorStatus status = device.setCameraParam(kExposureCountKey,
                                             Json::Value(static_cast<Json::UInt64>(times.size())));
  for (size_t i = 0; i < times.size() && succeeded(status); ++i) {
    status = device.setCameraParam(kExposureTimeKeys[i], Json::Value(times[i]));
  }
  return status;
}

ErrorStatus readScan2DHdrSequence(OrbiskDeviceImpl& device, std::vector<double>& sequence) {
  std::string text;
  const ErrorStatus status = readStringProperty(device, kHdrSequenceKey, text);
  // Replaces the caller's sequence even when the read failed, so old values do not survive; the
  // status tells the cases apart.
  sequence = parseExposureSequenceText(text);
  return status;
}

ErrorStatus writeScan2DHdrSequence(OrbiskDeviceImpl& device, const std::vector<double>& sequence) {
  if (sequence.empty() || sequence.size() > kMaxHdrSequenceLength) {
    return writeFailed(
        "The valid parameter sequence range is from 1 to 5. Please check the size of input "
        "values.");
  }
  for (double time : sequence) {
    if (std::isnan(time) || time < 0.1 || time > 999) {
      return rangeRefusal(kHdrSequenceKey, 0.1, 999.0);
    }
  }
  // The whole sequence travels as one text, so a failed write cannot leave it partly updated as
  // separate properties could.
  return device.setCameraParam(kHdrSequenceKey, Json::Value(formatExposureSequenceText(sequence)));
}

ErrorStatus writeScan2DExposureMode(OrbiskDeviceImpl& device, int mode) {
  // Only this combination of mode and model is refused here; other modes are sent as given.
  if (mode == kFlashExposureMode && orbisk::isKrtDovraModel(device.deviceInfo.model)) {
    return writeFailed("FLASH mode in Scanning2DSettings::Scan2DExposureMode is not supported.");
  }
  return device.setCameraParam(kExposureModeKey, Json::Value(mode));
}

// Reads the properties in a fixed order and stops at the first failure, leaving later fields as
// the caller passed them. A failed amplitude read changes nothing. A failed offset read still sets
// the range: amplitude 60 then gives 20 to 80. A failed partition or power read puts a fixed
// fallback in its field before returning the error.
ErrorStatus readLaserSettings(OrbiskDeviceImpl& device, LaserSettings& settings) {
  const ErrorStatus gate = checkGetterGate(device, kKrantelFamilyGate);
  if (!succeeded(gate)) return gate;
  int amplitude = 0;
  ErrorStatus status = readIntProperty(device, kLaserAmplitudeKey, amplitude);
  if (!succeeded(status)) return status;
  int offset = 0;
  status = readIntProperty(device, kLaserOffsetKey, offset);
  // An unread offset places the range around the centre.
  frameRangeFromLaser(amplitude, succeeded(status) ? offset : 0, settings.FrameRangeStart,
                      settings.FrameRangeEnd);
  if (!succeeded(status)) return status;
  status = readIntProperty(device, kLaserPartitionKey, settings.FramePartitionCount);
  if (!succeeded(status)) {
    settings.FramePartitionCount = kLaserPartitionWhenUnread;
    return status;
  }
  status = readIntProperty(device, kLaserPowerKey, settings.PowerLevel);
  if (!succeeded(status)) {
    settings.PowerLevel = kLaserPowerWhenUnread;
    return status;
  }
  return readIntProperty(device, kLaserFringeKey, settings.FringeCodingMode);
}

ErrorStatus writeLaserSettings(OrbiskDeviceImpl& device, const LaserSettings& settings) {
  const ErrorStatus gate = checkSetterGate(device, kKrantelFamilyGate);
  if (!succeeded(gate)) return gate;
  const int start = settings.FrameRangeStart;
  const int end = settings.FrameRangeEnd;
  if (start < 0 || start > 100) return rangeRefusal("FrameRangeStart", 0, 100);
  if (end < 0 || end > 100) return rangeRefusal("FrameRangeEnd", 0, 100);
  // Both ends are already known to lie in 0 to 100, so the subtraction cannot overflow. The lower
  // bound also refuses an end that lies before the start; 40 to 60 is refused as only 20 wide.
  if (end - start < 25 || end - start > 100) {
    return rangeRefusal("FrameRangeEnd - FrameRangeStart", 25, 100);
  }
  if (settings.FramePartitionCount < 1 || settings.FramePartitionCount > 4) {
    return rangeRefusal(kLaserPartitionKey, 1, 4);
  }
  if (settings.PowerLevel < 50 || settings.PowerLevel > 100) {
    return rangeRefusal(kLaserPowerKey, 50, 100);
  }
  // Sent in this order. Start 30 and end 80 become amplitude 50 and offset 5, which
  // frameRangeFromLaser turns back into 30 and 80.
  const std::pair<const char*, int> writes[] = {
      {kLaserAmplitudeKey, end - start},
      {kLaserOffsetKey, laserOffsetFromFrameRange(start, end)},
      {kLaserPartitionKey, settings.FramePartitionCount},
      {kLaserPowerKey, settings.PowerLevel},
      {kLaserFringeKey, settings.FringeCodingMode},
  };
  for (const auto& write : writes) {
    const ErrorStatus status = device.setCameraParam(write.first, Json::Value(write.second));
    if (!succeeded(status)) return status;
  }
  return ErrorStatus();
}

// Checks the model gate before any exchange. When the capture mode cannot be read, the fringe
// coding mode is not requested and keeps the caller's value.
ErrorStatus readZulSettings(OrbiskDeviceImpl& device, ZulSettings& settings) {
  const ErrorStatus gate = checkGetterGate(device, kZulGate);
  if (!succeeded(gate)) return gate;
  const ErrorStatus status = readEnumProperty(device, kZulCaptureModeKey, settings.captureMode);
  if (!succeeded(status)) return status;
  return readEnumProperty(device, kZulFringeCodingKey, settings.fringeCodingMode);
}

ErrorStatus writeZulSettings(OrbiskDeviceImpl& device, const ZulSettings& settings) {
  const ErrorStatus gate = checkSetterGate(device, kZulGate);
  if (!succeeded(gate)) return gate;
  // Both enums are sent as their integer values, so renumbering an enumerator would change what
  // the device receives. The fringe coding mode is sent only after the capture mode was accepted.
  const ErrorStatus status = device.setCameraParam(
      kZulCaptureModeKey, Json::Value(static_cast<int>(settings.captureMode)));
  if (!succeeded(status)) return status;
  return device.setCameraParam(kZulFringeCodingKey,
                               Json::Value(static_cast<int>(settings.fringeCodingMode)));
}

}  // namespace api
}  // namespace vantrel
