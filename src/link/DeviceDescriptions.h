#pragma once

// Conversion of a device's self-description (a discovery answer, or camera_info of
// GetCameraInfo) into CameraInfo / ProfilerInfo, version texts, and the JSON form of a
// ProfilerInfo that a virtual-device archive stores.

#include <json/value.h>

#include <optional>
#include <string>

#include "orbisk/DeviceInfo.h"

namespace vantrel {
namespace orbisk {

// The firmware from which a profiler's modelName is ignored, and several camera features start.
inline constexpr Version kFirmware221{2, 2, 1};

// True for an empty description, a stopped camera service (cameraServiceStatus 7), a virtual
// device, model 255, or a description whose members cannot be read at all.
bool isSkippedDevice(const Json::Value& info);

// The whole conversion, or nothing when a member has a type that cannot be converted (never a
// half-filled record). A skipped description or one of the other kind gives the default record.
std::optional<CameraInfo> convertCameraInfo(const Json::Value& info);
std::optional<ProfilerInfo> convertProfilerInfo(const Json::Value& info);

// As above, with a failed conversion giving the default record too.
CameraInfo parseCameraInfo(const Json::Value& info);
ProfilerInfo parseProfilerInfo(const Json::Value& info);

// The first "<digits><any><digits><any><digits>" in text; 0.0.0 when there is none or a number
// does not fit in 32 bits.
Version parseVersion(const std::string& text);
// As parseVersion, but nothing when a matched number does not fit in 32 bits.
std::optional<Version> parseVersionChecked(const std::string& text);

bool versionEquals(const Version& a, const Version& b);
// True when version comes before minimum (major, then minor, then patch).
bool versionBelow(const Version& version, const Version& minimum);

Json::Value profilerInfoToJson(const ProfilerInfo& info);

}  // namespace orbisk
}  // namespace vantrel
