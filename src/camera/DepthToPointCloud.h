#pragma once

// Back-projection of a depth map through the depth camera's pinhole model into an organised
// point cloud (one point per pixel, rows and columns kept). No lens distortion is applied.
//
// Thread safety: no state; concurrent calls on distinct outputs are independent. The pixel loop
// runs in parallel on OpenMP threads.

#include "orbisk/Array2D.h"
#include "orbisk/CameraIntrinsics.h"
#include "orbisk/PointTypes.h"

namespace vantrel {
namespace orbisk {

// Point (row, col) = ((col - cx) z / fx, (row - cy) z / fy, z); a NaN depth gives a NaN point.
// False, with out untouched, when a focal length is zero.
bool depthToPointCloud(const Array2D<PointZ>& depth, const LensIntrinsics& lens,
                       Array2D<PointXYZ>& out);

}  // namespace orbisk
}  // namespace vantrel
