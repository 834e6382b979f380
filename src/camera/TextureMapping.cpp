/*
 * Gives each point of an organised cloud a colour from the 2D image. Both public mapping functions
 * run one template, which copies a point's geometry through the matching copyGeometry overload and
 * then takes its colour either from the same index or through projectAndSample. The projection
 * moves the point into the 2D camera's frame, applies that camera's pinhole model and hands the
 * position to the bilinear sampler.
 */
#include "camera/TextureMapping.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "camera/BilinearSampling.h"
#include "camera/UninitializedArray.h"

namespace vantrel {
namespace orbisk {
namespace {

void copyGeometry(const PointXYZ& in, PointXYZBGR& out) {
  out.x = in.x;
  out.y = in.y;
  out.z = in.z;
}

void copyGeometry(const PointXYZWithNormals& in, PointXYZBGRWithNormals& out) {
  out.x = in.x;
  out.y = in.y;
  out.z = in.z;
  out.nx = in.nx;
  out.ny = in.ny;
  out.nz = in.nz;
  out.curvature = in.curvature;
}

template <typename In, typename Out>
bool mapTextureImpl(const Array2D<ColorBGR>& colour, const Array2D<In>& cloud,
                    const CameraIntrinsics& intrinsics, Array2D<Out>& out, CoordinateUnit unit) {
  // This has to come before the resize, since a refusal must leave out as it was. The 3D focal
  // lengths serve only as this check; the projection uses those of the 2D camera.
  if (std::fabs(intrinsics.camera3D.fx) <= DBL_EPSILON ||
      std::fabs(intrinsics.camera3D.fy) <= DBL_EPSILON) {
    return false;
  }
  // New storage gets each point's defaults (alpha 255) inside the loop; kept storage keeps them.
  const bool fresh = resizeUninitialized(out, cloud.width(), cloud.height());
  // Equal sizes are part of the condition because pixels[i] is read without a bounds check.
  const bool sameIndex = isIdentityExtrinsic(intrinsics.pose3DIn2D) &&
                         colour.width() == cloud.width() && colour.height() == cloud.height();
  const int64_t count = static_cast<int64_t>(cloud.size());
  const In* points = cloud.data();
  const ColorBGR* pixels = colour.data();
  Out* result = out.data();
#pragma omp parallel for schedule(static)
  // Each iteration reads and writes index i alone, so the threads need no lock.
  for (int64_t i = 0; i < count; ++i) {
    const In& p = points[i];
    if (fresh) new (result + i) Out();
    Out& q = result[i];
    copyGeometry(p, q);
    const ColorBGR c =
        sameIndex ? pixels[i] : projectAndSample(colour, intrinsics, p.x, p.y, p.z, unit);
    q.b = c.b;
    q.g = c.g;
    q.r = c.r;
  }
  return true;
}

}  // namespace

bool mapTexture(const Array2D<ColorBGR>& colour, const Array2D<PointXYZ>& cloud,
                const CameraIntrinsics& intrinsics, Array2D<PointXYZBGR>& out,
                CoordinateUnit unit) {
  return mapTextureImpl(colour, cloud, intrinsics, out, unit);
}

bool mapTextureWithNormals(const Array2D<ColorBGR>& colour,
                           const Array2D<PointXYZWithNormals>& cloud,
                           const CameraIntrinsics& intrinsics, Array2D<PointXYZBGRWithNormals>& out,
                           CoordinateUnit unit) {
  return mapTextureImpl(colour, cloud, intrinsics, out, unit);
}

ColorBGR projectAndSample(const Array2D<ColorBGR>& colour, const CameraIntrinsics& intrinsics,
                          float x, float y, float z, CoordinateUnit unit) {
  // A translation of 250 mm is added as 0.25 to a cloud in metres and as 250 to one in
  // millimetres.
  const double f = unit == CoordinateUnit::Meter ? 0.001 : 1.0;
  const auto& R = intrinsics.pose3DIn2D.rotation;
  const auto& t = intrinsics.pose3DIn2D.translation;
  const double px = x, py = y, pz = z;
  // The point's depth in the 2D camera's frame, by which both image coordinates are divided.
  const double w = px * R[2][0] + py * R[2][1] + pz * R[2][2] + f * t[2];
  if (std::fabs(w) <= DBL_EPSILON) return ColorBGR{};
  const LensIntrinsics& lens = intrinsics.camera2D;
  // With x = 100 and depth 1000 in the 2D frame, fx = 2000 and cx = 960, u is 100 * 2000 / 1000 +
  // 960 = 1160.
  const double u = (py * R[0][1] + px * R[0][0] + pz * R[0][2] + f * t[0]) * lens.fx / w + lens.cx;
  const double v = (px * R[1][0] + py * R[1][1] + pz * R[1][2] + f * t[1]) * lens.fy / w + lens.cy;
  return sampleBilinearBGR(colour, static_cast<float>(u), static_cast<float>(v));
}

ColorBGR sampleBilinearBGR(const Array2D<ColorBGR>& image, float u, float v) {
  return sampleBilinearColour(image, u, v);
}

uint8_t sampleBilinearGray(const Array2D<Gray>& image, float u, float v) {
  BilinearNeighbourhood<Gray> at;
  if (!at.locate(image, u, v)) return 0;
  return at.channel<&Gray::gray>();
}

}  // namespace orbisk
}  // namespace vantrel
