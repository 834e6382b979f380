#pragma once

// Reading a device's self-description and intrinsics the way the older interface does, its
// firmware policy, and its one-round device enumeration.
//
// Thread safety: pure functions, except enumerateDevices, which runs one discovery cycle on the
// calling thread (see DiscoverySocket for what it shares with other cycles).

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "link/DiscoverySocket.h"
#include "orbisk/Common.h"
#include "orbisk/legacy/DeviceInfo.h"

namespace vantrel {
namespace api {

// The firmware from which this interface supports a device, as the texts name it.
inline constexpr char kSupportedFirmwareText[] = "2.4.1";
inline constexpr orbisk::Version kSupportedFirmware{2, 4, 1};

// The description in a camera_info object or a discovery reply. Null, or a virtual device: the
// empty record. Throws the JSON library's error when a member has a type it cannot convert (so
// run it under convertReply).
OrbiskDeviceInfo parseDeviceInfo(const Json::Value& value);

// True when value's intrinsic has exactly 4 numbers and dist_coefficients exactly 5; then camera
// holds them, else it is left alone.
bool readCameraIntri(const Json::Value& value, CameraIntri& camera);

// The profiler policy: three numbers that compare at least 2.4.1.
bool isFirmwareSupported(const std::string& version);
// The camera policy: at least 2.4, the patch number ignored.
bool isCameraFirmwareSupported(const std::string& version);

// One discovery reply as a listed device; ok is false when it is not listed (not JSON, no
// serial identifier, a virtual device, or members of the wrong type). An empty ipAddress
// becomes senderAddress.
OrbiskDeviceInfo parseDiscoveryReply(const std::string& senderAddress, const std::string& text,
                                     bool& ok);

// One discovery cycle: the devices that answered, cameras and laser profilers alike, in the
// order of the replies. Empty when the socket cannot be opened or bound.
std::vector<OrbiskDeviceInfo> enumerateDevices(
    uint16_t replyPort = orbisk::kDiscoveryReplyPort,
    uint16_t requestPort = orbisk::kDiscoveryRequestPort,
    orbisk::DiscoveryTiming timing = orbisk::DiscoveryTiming());

// The version line of the camera class, and that of the laser-profiler class.
std::string cameraApiInformation();
std::string profilerApiInformation();

}  // namespace api
}  // namespace vantrel
