#pragma once

// Helpers of the point-cloud transformation shared with the code that reads a device's
// coordinate transformation.
//
// Thread safety: pure functions.

#include "orbisk/PointCloudTransformation.h"
#include "orbisk/PointTypes.h"

namespace vantrel {
namespace orbisk {

// The transformation of the six coordinate-transformation values of a user set: rotations
// about X, Y and Z in degrees, then the translation along X, Y and Z. A point is rotated about
// X first, then Y, then Z: rotation = Rz * Ry * Rx.
FrameTransformation transformationFromCoordinateValues(const double values[6]);

// p' = R p + t in double precision, stored as float; NaN coordinates stay NaN.
PointXYZ transformPoint(const FrameTransformation& transformation, const PointXYZ& point);

}  // namespace orbisk
}  // namespace vantrel
