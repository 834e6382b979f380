/*
 * Turns a depth map into a point cloud of the same shape, keeping only the points whose place in
 * the 2D camera's image is not masked out. Both public functions run mapMaskedPoints and differ
 * only in the colouring object they pass. Each depth pixel is back-projected through the 3D lens,
 * then looked up in the mask, directly if both cameras coincide and otherwise by projection into
 * the 2D camera. A dropped point is skipped and keeps the defaults that resizeWithDefaults gave
 * it.
 */
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "camera/LensComparison.h"
#include "camera/TextureMapping.h"
#include "camera/UninitializedArray.h"
#include "orbisk/PointCloud.h"

namespace vantrel {
namespace orbisk {
namespace {

constexpr char kEmptyInputMessage[] = "The input depth map or the texture mask is empty.";
constexpr char kInvalidIntrinsicsMessage[] = "The intrinsics parameters is invalid.";

// Writes the geometry of a kept point; the coloured overload adds its colour.
struct GeometryOnly {
  // Both hooks are empty because mapMaskedPoints itself writes x, y and z after calling either of
  // them.
  void keepSameCamera(PointXYZ&, uint64_t, uint64_t) const {}
  void keepProjected(PointXYZ&, float, float) const {}
};

struct WithColour {
  const Array2D<ColorBGR>& colour;
  // Takes the row first, whereas keepProjected takes u, the column coordinate, first.
  void keepSameCamera(PointXYZBGR& p, uint64_t row, uint64_t col) const {
    setColour(p, colour.at(row, col));
  }
  void keepProjected(PointXYZBGR& p, float u, float v) const {
    setColour(p, sampleBilinearBGR(colour, u, v));
  }
  static void setColour(PointXYZBGR& p, const ColorBGR& c) {
    p.b = c.b;
    p.g = c.g;
    p.r = c.r;
    p.alpha = 255;
  }
};

template <typename Point, typename Colouring>
ErrorStatus mapMaskedPoints(const Array2D<PointZ>& depth, const Array2D<Gray>& mask,
                            const CameraIntrinsics& intrinsics, Array2D<Point>& out,
                            const Colouring& colouring) {
  if (depth.isEmpty() || mask.isEmpty()) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_ARGUMENT, kEmptyInputMessage);
  }
  const LensIntrinsics& lens2D = intrinsics.camera2D;
  const LensIntrinsics& lens3D = intrinsics.camera3D;
  // Written as a negated conjunction so that a NaN focal length, which fails every comparison, is
  // refused too.
  if (!(lens2D.fx > 0 && lens2D.fy > 0 && lens3D.fx > 0 && lens3D.fy > 0)) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_ARGUMENT, kInvalidIntrinsicsMessage);
  }
  // When this holds, pixel (i, j) is the same place in both images, so the mask can be read at the
  // depth index without projecting. The equal sizes are what make one index valid for both arrays.
  const bool sameCamera = isIdentityExtrinsic(intrinsics.pose3DIn2D) &&
                          isSameLens(lens2D, lens3D) && mask.width() == depth.width() &&
                          mask.height() == depth.height();
  resizeWithDefaults(out, depth.width(), depth.height());
  const auto& R = intrinsics.pose3DIn2D.rotation;
  const auto& t = intrinsics.pose3DIn2D.translation;
  const uint64_t width = depth.width();
  const PointZ* depths = depth.data();
  const Gray* maskPixels = mask.data();
  Point* points = out.data();
  for (uint64_t j = 0; j < depth.height(); ++j) {
    for (uint64_t i = 0; i < width; ++i) {
      const uint64_t index = j * width + i;
      const float z = depths[index].z;
      // A depth of zero carries no point; the tolerance is so small that in practice little else
      // is skipped.
      if (std::fabs(z) <= DBL_EPSILON) continue;
      // Pinhole back-projection: with cx 640, fx 1000 and depth 500, column 740 gives x = (740 -
      // 640) * 500 / 1000 = 50.
      const float x = static_cast<float>((static_cast<double>(i) - lens3D.cx) * z / lens3D.fx);
      const float y = static_cast<float>((static_cast<double>(j) - lens3D.cy) * z / lens3D.fy);
      const double dx = x, dy = y, dz = z;
      Point& p = points[index];
      // A zero mask pixel does not drop the point here: it falls through to the projection, where
      // the interpolated mask value decides.
      if (sameCamera && maskPixels[index].gray != 0) {
        colouring.keepSameCamera(p, j, i);
      } else {
        // Depth of the point as seen from the 2D camera. It divides both projections below, hence
        // the skip near zero.
        const float w = static_cast<float>(dx * R[2][0] + dy * R[2][1] + dz * R[2][2] + t[2]);
        if (std::fabs(w) <= DBL_EPSILON) continue;
        // Inverse of the back-projection, in the 2D lens: 50 * 1000 / 500 + 640 = 740. The sum is
        // rounded to float before scaling, so moving the casts can shift u slightly and change the
        // outcome at a mask edge.
        const float u = static_cast<float>(
            static_cast<float>(dy * R[0][1] + dx * R[0][0] + dz * R[0][2] + t[0]) * lens2D.fx / w +
            lens2D.cx);
        const float v = static_cast<float>(
            static_cast<float>(dx * R[1][0] + dy * R[1][1] + dz * R[1][2] + t[1]) * lens2D.fy / w +
            lens2D.cy);
        if (sampleBilinearGray(mask, u, v) == 0) continue;
        colouring.keepProjected(p, u, v);
      }
      // The stored coordinates stay in the 3D camera's frame; the transformed ones serve only to
      // find the mask and colour position.
      p.x = x;
      p.y = y;
      p.z = z;
    }
  }
  return ErrorStatus();
}

}  // namespace

ErrorStatus getPointCloudAfterMapping(const Array2D<PointZ>& depth,
                                      const Array2D<Gray>& textureMask,
                                      const CameraIntrinsics& intrinsics, Array2D<PointXYZ>& out) {
  return mapMaskedPoints(depth, textureMask, intrinsics, out, GeometryOnly{});
}

ErrorStatus getPointCloudAfterMapping(const Array2D<PointZ>& depth,
                                      const Array2D<Gray>& textureMask,
                                      const Array2D<ColorBGR>& colour,
                                      const CameraIntrinsics& intrinsics,
                                      Array2D<PointXYZBGR>& out) {
  // The mask and the colour image are read at the same coordinates, so both have to describe the
  // same 2D image.
  return mapMaskedPoints(depth, textureMask, intrinsics, out, WithColour{colour});
}

}  // namespace orbisk
}  // namespace vantrel
