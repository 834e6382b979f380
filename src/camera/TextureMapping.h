#pragma once

// Colouring of organised point clouds from the 2D camera's image: by index when the two cameras
// share one pixel grid, otherwise by projecting each point into the 2D image and sampling it
// bilinearly. No lens distortion is applied.
//
// Thread safety: no state; concurrent calls on distinct outputs are independent. The point loops
// run in parallel on OpenMP threads.

#include <cstdint>

#include "orbisk/Array2D.h"
#include "orbisk/CameraIntrinsics.h"
#include "orbisk/PointTypes.h"

namespace vantrel {
namespace orbisk {

// Copies every point of cloud into out (sized like cloud) with its colour; alpha is not written.
// False, with out untouched, when a focal length of the 3D camera is zero.
bool mapTexture(const Array2D<ColorBGR>& colour, const Array2D<PointXYZ>& cloud,
                const CameraIntrinsics& intrinsics, Array2D<PointXYZBGR>& out, CoordinateUnit unit);
// The same, copying the normals and curvature as well.
bool mapTextureWithNormals(const Array2D<ColorBGR>& colour,
                           const Array2D<PointXYZWithNormals>& cloud,
                           const CameraIntrinsics& intrinsics, Array2D<PointXYZBGRWithNormals>& out,
                           CoordinateUnit unit);

// The colour of the 2D image where point (x, y, z) of the 3D camera projects; black when the
// point lies in the 2D camera's image plane or projects outside the sampled area. The pose's
// translation (millimetres) is scaled to the cloud's unit.
ColorBGR projectAndSample(const Array2D<ColorBGR>& colour, const CameraIntrinsics& intrinsics,
                          float x, float y, float z, CoordinateUnit unit);

// Bilinear interpolation at (u, v) = (column, row), each channel truncated. Only positions whose
// 2 x 2 neighbourhood lies inside the image are sampled (so the last row and column never are);
// any other position, NaN and infinity included, gives black (0).
ColorBGR sampleBilinearBGR(const Array2D<ColorBGR>& image, float u, float v);
uint8_t sampleBilinearGray(const Array2D<Gray>& image, float u, float v);

}  // namespace orbisk
}  // namespace vantrel
