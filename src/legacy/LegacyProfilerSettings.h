#pragma once

// The laser-profiler settings of the older interface, all kept in the device's current
// configuration (read with GetCameraConfig, written as a partial configuration with
// SetCameraConfig), and the profiler's commands besides them: the encoder counter, the start
// and stop of continuous scanning and the light indicator.
//
// Thread safety: as OrbiskDeviceImpl.

#include <string>

#include "legacy/OrbiskDeviceImpl.h"

namespace vantrel {
namespace api {

// Points per profile that the older interface reports without asking the device.
inline constexpr int kProfilerDataWidth = 4096;

// value = key of the current configuration as an integer (0 when absent); a failed read leaves
// value unchanged and returns its status.
ErrorStatus readConfigInt(OrbiskDeviceImpl& device, const std::string& key, int& value);
ErrorStatus readConfigFloat(OrbiskDeviceImpl& device, const std::string& key, float& value);

template <typename Enum>
ErrorStatus readConfigEnum(OrbiskDeviceImpl& device, const std::string& key, Enum& value) {
  int read = 0;
  const ErrorStatus status = readConfigInt(device, key, read);
  if (succeeded(status)) value = static_cast<Enum>(read);
  return status;
}

// {key: value} merged into the current configuration, not persistently.
ErrorStatus writeConfigValue(OrbiskDeviceImpl& device, const std::string& key,
                             const Json::Value& value);

// The profile count ("DepthLineNum"): lines per batch, which bounds what a batch may write into
// the application's arrays. A successful read or write remembers the count on the object; a
// failed write forgets it (the device may or may not have taken it).
ErrorStatus readProfileLineCount(OrbiskDeviceImpl& device, int& count);
ErrorStatus writeProfileLineCount(OrbiskDeviceImpl& device, int count);
// The count as the object last wrote or read it, read afresh from the device when it is not
// known; a failed read returns its status. A negative count from the device gives 0.
ErrorStatus knownProfileLineCount(OrbiskDeviceImpl& device, int& count);

ErrorStatus readLineRate(OrbiskDeviceImpl& device, double& rate);
// Whole lines per second: the rate is truncated toward zero.
ErrorStatus writeLineRate(OrbiskDeviceImpl& device, double rate);

ErrorStatus readHdrExposureSequence(OrbiskDeviceImpl& device, int& first, int& second, int& third);
ErrorStatus writeHdrExposureSequence(OrbiskDeviceImpl& device, int first, int second, int third);

ErrorStatus readEncoderValue(OrbiskDeviceImpl& device, unsigned int& value);
ErrorStatus startScanning(OrbiskDeviceImpl& device);
ErrorStatus stopScanning(OrbiskDeviceImpl& device);

}  // namespace api
}  // namespace vantrel
