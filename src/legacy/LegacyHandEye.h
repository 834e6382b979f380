#pragma once

// The JSON steps of the older interface's hand-eye calibration, which runs on the camera: the
// board and the mounting, the robot poses, and the extrinsics calculation.
//
// Thread safety: as OrbiskDeviceImpl. calculateExtrinsics lengthens the socket's receive
// time-out while it runs, for every request on the connection.

#include <string>
#include <vector>

#include "legacy/OrbiskDeviceImpl.h"

namespace vantrel {
namespace api {

// How long the device may take to calculate the extrinsics.
inline constexpr int kExtrinsicsReceiveTimeoutMs = 60000;

ErrorStatus setBoardType(OrbiskDeviceImpl& device, int type);
ErrorStatus setCalibrateType(OrbiskDeviceImpl& device, int type);
// pose: x, y, z, then the rotation quaternion; sent as seven "%f" numbers joined by commas.
ErrorStatus addPoseAndDetect(OrbiskDeviceImpl& device, const std::vector<double>& pose);
ErrorStatus calculateExtrinsics(OrbiskDeviceImpl& device, std::string& extrinsics);

}  // namespace api
}  // namespace vantrel
