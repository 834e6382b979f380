#pragma once

// Reading the lens intrinsics and poses of a GetGroupIntri reply.
//
// Thread safety: pure functions.

#include <json/value.h>

#include "orbisk/CameraIntrinsics.h"

namespace vantrel {
namespace orbisk {

inline constexpr char kInvalidIntrinsicsMessage[] = "Invalid device intrinsic parameters.";

// {"intrinsic": [fx, fy, cx, cy], "dist_coefficients": [5 numbers]}; false, writing nothing,
// unless both arrays have exactly those sizes and hold numbers.
bool parseLensIntrinsics(const Json::Value& object, LensIntrinsics& lens);

// The "camera_intri" member of a GetGroupIntri reply: the 3D and 2D lenses and the pose of the
// 3D camera in the 2D camera's frame. False when any of them is missing or malformed; `out` may
// then be partly written.
bool parseCameraIntrinsicsReply(const Json::Value& reply, CameraIntrinsics& out);

// [tx, ty, tz, qw, qx, qy, qz] (metres, then a quaternion used as given) into a rotation and a
// translation in millimetres; false, writing nothing, unless it holds exactly 7 numbers.
bool poseArrayToTransformation(const Json::Value& array, Transformation& pose);

}  // namespace orbisk
}  // namespace vantrel
