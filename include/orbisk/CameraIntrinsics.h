#pragma once

// Lens intrinsics of a camera's 2D and 3D sensors, the pose between them, and the unit of the
// point clouds that a camera delivers.
//
// Thread safety: plain values.

#include <cstdint>

#include "orbisk/Export.h"

namespace vantrel {
namespace orbisk {

// Pinhole intrinsics of one lens. Focal lengths and principal point are in pixels; the
// distortion coefficients are reported as the device gives them and not applied by the library.
struct ORBISK_API LensIntrinsics {
  double distortion[5] = {0, 0, 0, 0, 0};
  double fx = 0;
  double fy = 0;
  double cx = 0;
  double cy = 0;
};

// A rigid pose: row-major rotation, translation in millimetres. Default: the identity.
struct ORBISK_API Transformation {
  double rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double translation[3] = {0, 0, 0};
};

// The intrinsics of a camera: its 2D (texture) lens, its 3D (depth) lens and the pose of the 3D
// camera in the 2D camera's frame.
struct ORBISK_API CameraIntrinsics {
  LensIntrinsics camera2D;
  LensIntrinsics camera3D;
  Transformation pose3DIn2D;
};

// The unit of point-cloud coordinates. Only Meter selects metres; any other value is millimetres.
enum class CoordinateUnit : int32_t {
  Millimeter = 0,
  Meter = 1,
};

// True when the rotation is the identity and the translation zero, each element within the
// double epsilon; any NaN makes it false.
ORBISK_API bool isIdentityExtrinsic(const Transformation& transformation);

}  // namespace orbisk
}  // namespace vantrel
