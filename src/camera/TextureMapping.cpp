#include "camera/TextureMapping.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "camera/UninitializedArray.h"

namespace vantrel {
namespace orbisk {
namespace {

// The top-left pixel of the 2 x 2 neighbourhood of coordinate value, when that neighbourhood
// lies inside extent pixels. Compared as floating point before any conversion, so NaN, infinity
// and huge values never reach an integer.
bool bilinearCell(float value, uint64_t extent, int64_t& cell) {
  const float first = std::floor(value);
  if (!(first >= 0.0f) || !(static_cast<double>(first) + 2.0 <= static_cast<double>(extent))) {
    return false;
  }
  cell = static_cast<int64_t>(first);
  return true;
}

float interpolate(float p00, float p01, float p10, float p11, float a, float b) {
  return p01 * a * (1 - b) + p00 * (1 - a) * (1 - b) + p10 * (1 - a) * b + p11 * a * b;
}

uint8_t truncateChannel(float value) { return static_cast<uint8_t>(static_cast<int>(value)); }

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
  if (std::fabs(intrinsics.camera3D.fx) <= DBL_EPSILON ||
      std::fabs(intrinsics.camera3D.fy) <= DBL_EPSILON) {
    return false;
  }
  // New storage gets each point's defaults (alpha 255) inside the loop; kept storage keeps them.
  const bool fresh = resizeUninitialized(out, cloud.width(), cloud.height());
  const bool sameIndex = isIdentityExtrinsic(intrinsics.pose3DIn2D) &&
                         colour.width() == cloud.width() && colour.height() == cloud.height();
  const int64_t count = static_cast<int64_t>(cloud.size());
  const In* points = cloud.data();
  const ColorBGR* pixels = colour.data();
  Out* result = out.data();
#pragma omp parallel for schedule(static)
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
  const double f = unit == CoordinateUnit::Meter ? 0.001 : 1.0;
  const auto& R = intrinsics.pose3DIn2D.rotation;
  const auto& t = intrinsics.pose3DIn2D.translation;
  const double px = x, py = y, pz = z;
  const double w = px * R[2][0] + py * R[2][1] + pz * R[2][2] + f * t[2];
  if (std::fabs(w) <= DBL_EPSILON) return ColorBGR{};
  const LensIntrinsics& lens = intrinsics.camera2D;
  const double u = (py * R[0][1] + px * R[0][0] + pz * R[0][2] + f * t[0]) * lens.fx / w + lens.cx;
  const double v = (px * R[1][0] + py * R[1][1] + pz * R[1][2] + f * t[1]) * lens.fy / w + lens.cy;
  return sampleBilinearBGR(colour, static_cast<float>(u), static_cast<float>(v));
}

ColorBGR sampleBilinearBGR(const Array2D<ColorBGR>& image, float u, float v) {
  int64_t c = 0, r = 0;
  if (image.isEmpty() || !bilinearCell(u, image.width(), c) ||
      !bilinearCell(v, image.height(), r)) {
    return ColorBGR{};
  }
  const float a = u - static_cast<float>(c);
  const float b = v - static_cast<float>(r);
  const int64_t width = static_cast<int64_t>(image.width());
  const ColorBGR* row0 = image.data() + r * width + c;
  const ColorBGR* row1 = row0 + width;
  ColorBGR out;
  out.b = truncateChannel(interpolate(row0[0].b, row0[1].b, row1[0].b, row1[1].b, a, b));
  out.g = truncateChannel(interpolate(row0[0].g, row0[1].g, row1[0].g, row1[1].g, a, b));
  out.r = truncateChannel(interpolate(row0[0].r, row0[1].r, row1[0].r, row1[1].r, a, b));
  return out;
}

uint8_t sampleBilinearGray(const Array2D<Gray>& image, float u, float v) {
  int64_t c = 0, r = 0;
  if (image.isEmpty() || !bilinearCell(u, image.width(), c) ||
      !bilinearCell(v, image.height(), r)) {
    return 0;
  }
  const float a = u - static_cast<float>(c);
  const float b = v - static_cast<float>(r);
  const int64_t width = static_cast<int64_t>(image.width());
  const Gray* row0 = image.data() + r * width + c;
  const Gray* row1 = row0 + width;
  return truncateChannel(interpolate(row0[0].gray, row0[1].gray, row1[0].gray, row1[1].gray, a, b));
}

}  // namespace orbisk
}  // namespace vantrel
