/*
 * Maps each profiler setting to a key of the device's configuration. A read fetches the whole
 * configuration, picks the key and converts it under convertReply, so a member of the wrong type
 * becomes a failed status instead of an exception. A write sends an object holding only the
 * changed keys. The line count is also remembered in device.knownProfileLineCount, which its read
 * and write functions keep up to date. The encoder counter and the scan commands go through
 * device.exchange instead.
 */
#include "legacy/LegacyProfilerSettings.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "legacy/LegacyReplyReading.h"
#include "legacy/LegacySettingAccess.h"
#include "link/ProtocolVocabulary.h"

namespace vantrel {
namespace api {

namespace vocab = orbisk::vocab;

namespace {

constexpr char kLineRateKey[] = "FrameRate";
constexpr char kProfileLineCountKey[] = "DepthLineNum";
constexpr char kHdrTimeKeys[3][17] = {"HdrExposureTime1", "HdrExposureTime2", "HdrExposureTime3"};
// The HDR write sends these two limits as percentages, whereas the HDR read uses the three time
// keys above.
constexpr char kHdrFirstLimitKey[] = "ExposureTimeLimit1";
constexpr char kHdrSecondLimitKey[] = "ExposureTimeLimit2";
constexpr char kProfileOutputFormatKey[] = "ProfileOutputFormat";
// Literals of this interface alone.
constexpr char kCmdGetEncoderPulseCount[] = "GetEncoderPulseCount";
constexpr char kEncoderPulseCount[] = "encoder_pulse_count";
constexpr char kEncoderPulseCountValue[] = "encoderPulseCount";

constexpr int kProfileOutputFormat = 1;

// The current configuration's value of key, converted; a failed read or conversion leaves
// the outputs alone.
template <typename Convert>
ErrorStatus readConfig(OrbiskDeviceImpl& device, const std::string& key, Convert convert) {
  Json::Value reply;
  ErrorStatus status = device.getCameraConfig(reply);
  if (!succeeded(status)) return status;
  Json::Value value;
  status = OrbiskDeviceImpl::readCurrentConfigValue(reply, key, value);
  if (!succeeded(status)) return status;
  // Const access keeps a conversion that looks up members from inserting missing ones into the
  // value.
  const Json::Value& constValue = value;
  if (!convertReply([&]() { convert(constValue); })) return readFailed();
  return status;
}

}  // namespace

// jsoncpp turns null into 0 and drops the fraction of a real number. A text or an out-of-range
// number throws before the assignment, so value stays as it was.
ErrorStatus readConfigInt(OrbiskDeviceImpl& device, const std::string& key, int& value) {
  return readConfig(device, key, [&](const Json::Value& v) { value = v.asInt(); });
}

ErrorStatus readConfigFloat(OrbiskDeviceImpl& device, const std::string& key, float& value) {
  return readConfig(device, key, [&](const Json::Value& v) { value = v.asFloat(); });
}

ErrorStatus writeConfigValue(OrbiskDeviceImpl& device, const std::string& key,
                             const Json::Value& value) {
  Json::Value config(Json::objectValue);
  config[key] = value;
  return device.setCameraConfig(config, false);
}

// The caller gets the device's number as it is, while the remembered count is clamped: for -3,
// count is -3 and the object remembers 0. A failed read keeps the earlier remembered count.
ErrorStatus readProfileLineCount(OrbiskDeviceImpl& device, int& count) {
  const ErrorStatus status = readConfigInt(device, kProfileLineCountKey, count);
  if (succeeded(status)) device.knownProfileLineCount = std::max(count, 0);
  return status;
}

// Remembers the requested count without reading it back. After a failure the unknown marker makes
// the next knownProfileLineCount ask the device.
ErrorStatus writeProfileLineCount(OrbiskDeviceImpl& device, int count) {
  const ErrorStatus status = writeConfigValue(device, kProfileLineCountKey, Json::Value(count));
  device.knownProfileLineCount =
      succeeded(status) ? std::max(count, 0) : OrbiskDeviceImpl::kUnknownProfileLineCount;
  return status;
}

ErrorStatus knownProfileLineCount(OrbiskDeviceImpl& device, int& count) {
  const int known = device.knownProfileLineCount;
  if (known != OrbiskDeviceImpl::kUnknownProfileLineCount) {
    count = known;
    return ErrorStatus();
  }
  // Read into a local so that a failure leaves count unchanged and a negative number is clamped
  // before the caller sees it.
  int read = 0;
  const ErrorStatus status = readProfileLineCount(device, read);
  if (succeeded(status)) count = std::max(read, 0);
  return status;
}

ErrorStatus readLineRate(OrbiskDeviceImpl& device, double& rate) {
  int read = 0;
  const ErrorStatus status = readConfigInt(device, kLineRateKey, read);
  if (succeeded(status)) rate = read;
  return status;
}

// The bounds lie one beyond the int range and are exclusive because the cast truncates:
// 2147483647.9 passes and becomes 2147483647, while 2147483648.0 is refused. The negated test also
// catches NaN.
ErrorStatus writeLineRate(OrbiskDeviceImpl& device, double rate) {
  // A rate without an integer form (NaN, or beyond the int range) cannot be truncated.
  if (!(rate > static_cast<double>(std::numeric_limits<int>::min()) - 1.0 &&
        rate < static_cast<double>(std::numeric_limits<int>::max()) + 1.0)) {
    return rangeRefusal(kLineRateKey, std::numeric_limits<int>::min(),
                        std::numeric_limits<int>::max());
  }
  return writeConfigValue(device, kLineRateKey, Json::Value(static_cast<int>(rate)));
}

// All three times come from one configuration reply, so they belong together. They are collected
// in an array first, so a failure at the third leaves all outputs unchanged.
ErrorStatus readHdrExposureSequence(OrbiskDeviceImpl& device, int& first, int& second, int& third) {
  Json::Value reply;
  ErrorStatus status = device.getCameraConfig(reply);
  if (!succeeded(status)) return status;
  int read[3] = {};
  for (int i = 0; i < 3; ++i) {
    Json::Value value;
    status = OrbiskDeviceImpl::readCurrentConfigValue(reply, kHdrTimeKeys[i], value);
    if (!succeeded(status)) return status;
    const Json::Value& constValue = value;
    if (!convertReply([&]() { read[i] = constValue.asInt(); })) return readFailed();
  }
  first = read[0];
  second = read[1];
  third = read[2];
  return ErrorStatus();
}

// Sends the times as cumulative percentages of their total: 1000, 2000 and 5000 add up to 8000,
// giving limits of 12.5 and 37.5. The third time counts only through the total.
ErrorStatus writeHdrExposureSequence(OrbiskDeviceImpl& device, int first, int second, int third) {
  // Summed in 64 bits so that large times cannot overflow; the quotients are single precision.
  const float total = static_cast<float>(static_cast<int64_t>(first) + second + third);
  // Refused before the divisions below, with nothing sent to the device.
  if (total == 0.0f) return writeFailed("Invalid parameter input.");
  const float firstShare = static_cast<float>(first) / total;
  const float secondShare = static_cast<float>(static_cast<int64_t>(first) + second) / total;
  Json::Value config(Json::objectValue);
  config[kHdrFirstLimitKey] = static_cast<double>(firstShare * 100);
  config[kHdrSecondLimitKey] = static_cast<double>(secondShare * 100);
  return device.setCameraConfig(config, false);
}

// Unlike the other readers, this one clears its output first, so any failure leaves 0.
ErrorStatus readEncoderValue(OrbiskDeviceImpl& device, unsigned int& value) {
  value = 0;
  Json::Value reply;
  const ErrorStatus status = device.exchange(legacyCommand(kCmdGetEncoderPulseCount),
                                             ErrorStatus::STATUS_READ_FAILED, reply);
  if (!succeeded(status)) return status;
  // Through const access an absent member reads as null, which converts to 0; a negative count
  // throws and ends in readFailed.
  const Json::Value& constReply = reply;
  unsigned int read = 0;
  if (!convertReply(
          [&]() { read = constReply[kEncoderPulseCount][kEncoderPulseCountValue].asUInt(); })) {
    return readFailed();
  }
  value = read;
  return ErrorStatus();
}

// The connection is checked first, so without one neither the configuration nor the indicator is
// touched. The output format goes out before the start command, which is sent whatever the format
// call returns.
ErrorStatus startScanning(OrbiskDeviceImpl& device) {
  const ErrorStatus connection = device.checkConnection();
  if (!succeeded(connection)) return connection;
  Json::Value format(Json::objectValue);
  format[kProfileOutputFormatKey] = kProfileOutputFormat;
  device.setCameraConfig(format, false);
  device.updateLightIndicator(kIndicatorOn, kScanningIndicator);
  const ErrorStatus status =
      device.exchange(legacyCommand(vocab::kCmdStartCaptureImage), ErrorStatus::STATUS_READ_FAILED);
  // Undoes the switch-on above, since no scan was started.
  if (!succeeded(status)) device.updateLightIndicator(kIndicatorOff, kScanningIndicator);
  return status;
}

ErrorStatus stopScanning(OrbiskDeviceImpl& device) {
  return device.exchange(legacyCommand(vocab::kCmdStopCaptureImage),
                         ErrorStatus::STATUS_READ_FAILED);
}

}  // namespace api
}  // namespace vantrel
