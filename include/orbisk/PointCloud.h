#pragma once

// Point-cloud functions that need no device: the cloud of the depth-map pixels selected by a
// texture mask, and the formats in which point clouds are saved.
//
// Thread safety: the functions keep no state; concurrent calls on distinct outputs are
// independent.

#include <cstdint>

#include "orbisk/Array2D.h"
#include "orbisk/CameraIntrinsics.h"
#include "orbisk/Common.h"
#include "orbisk/Export.h"
#include "orbisk/PointTypes.h"

namespace vantrel {
namespace orbisk {

// Text formats of saved point clouds: ASCII PLY (".ply"), ASCII PCD 0.7 (".pcd") and CSV
// (".csv").
enum class FileFormat : int32_t {
  PLY = 0,
  PCD = 1,
  CSV = 2,
};

// Back-projects the depth map (millimetres) with the 3D camera's intrinsics and keeps the points
// that fall on non-zero pixels of textureMask: by index when the two cameras coincide and the
// mask has the depth map's size, otherwise by projecting each point into the 2D camera and
// sampling the mask bilinearly. out gets the depth map's size; pixels that are not kept (and
// those of depth 0) are left as out holds them. -7 for an empty depth map or mask, or a focal
// length that is not positive.
ORBISK_API ErrorStatus getPointCloudAfterMapping(const Array2D<PointZ>& depth,
                                                 const Array2D<Gray>& textureMask,
                                                 const CameraIntrinsics& intrinsics,
                                                 Array2D<PointXYZ>& out);

// The same, also colouring each kept point from colour (alpha 255): pixel (row, col) when the
// cameras coincide, else the bilinear sample where the point projects.
// Throws std::out_of_range "invalid subscript" when the cameras coincide and colour is smaller
// than the depth map.
ORBISK_API ErrorStatus getPointCloudAfterMapping(const Array2D<PointZ>& depth,
                                                 const Array2D<Gray>& textureMask,
                                                 const Array2D<ColorBGR>& colour,
                                                 const CameraIntrinsics& intrinsics,
                                                 Array2D<PointXYZBGR>& out);

}  // namespace orbisk
}  // namespace vantrel
