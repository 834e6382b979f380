#pragma once

// Re-projection of an organised point cloud onto a regular x-y grid (an orthographic depth map)
// at the scale of the cloud's farthest point.
//
// Thread safety: no state; runs serially on the caller's thread.

#include "orbisk/Array2D.h"
#include "orbisk/CameraIntrinsics.h"
#include "orbisk/PointTypes.h"

namespace vantrel {
namespace orbisk {

// out gets the cloud's width and height; cell (row, col) stands for x = xOffset + col * xScale,
// y = yOffset + row * yScale and holds the smallest z of the points whose 2 x 2 cell footprint
// covers it, NaN when none does. The principal point maps to x = y = 0.
// False, writing nothing, for a zero focal length or an empty cloud; false after writing the
// scales (0) and sizing out when no point has a positive depth.
bool computeOrthogonalDepthMap(const LensIntrinsics& lens, const Array2D<PointXYZ>& cloud,
                               Array2D<PointZ>& out, double& xScale, double& yScale,
                               double& xOffset, double& yOffset);

}  // namespace orbisk
}  // namespace vantrel
