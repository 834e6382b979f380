/*
 * Rotates and then translates single points and whole clouds, and builds such a transformation
 * from six numbers. Each cloud function goes through transformCloud, which fills new storage and
 * leaves its input unchanged: plain points run in blocks through a vectorised loop, coloured ones
 * one by one through transformed(). The variants with normals transform first and estimate
 * afterwards, so the normals belong to the new frame.
 */
#include "camera/PointCloudTransformation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "camera/NormalEstimation.h"
#include "camera/UninitializedArray.h"
#include "link/WideVectorClones.h"

namespace vantrel {
namespace orbisk {
namespace {

constexpr double kPi = 3.141592653589793;

// The transformed point; a coloured point keeps its colour and gets alpha 255.
PointXYZ transformed(const FrameTransformation& transformation, const PointXYZ& in) {
  const auto& R = transformation.rotation;
  const auto& t = transformation.translation;
  // The sums are formed in double and rounded to float once, at the end. A NaN coordinate makes
  // all three results NaN, even where its coefficient is 0, so an invalid point stays invalid.
  const double x = in.x, y = in.y, z = in.z;
  PointXYZ out;
  out.x = static_cast<float>(R[0][0] * x + R[0][1] * y + R[0][2] * z + t[0]);
  out.y = static_cast<float>(R[1][0] * x + R[1][1] * y + R[1][2] * z + t[1]);
  out.z = static_cast<float>(R[2][0] * x + R[2][1] * y + R[2][2] * z + t[2]);
  return out;
}

PointXYZBGR transformed(const FrameTransformation& transformation, const PointXYZBGR& in) {
  const PointXYZ p = transformed(transformation, PointXYZ{in.x, in.y, in.z});
  // The input's alpha is not copied; out keeps the one it is constructed with.
  PointXYZBGR out;
  out.x = p.x;
  out.y = p.y;
  out.z = p.z;
  out.b = in.b;
  out.g = in.g;
  out.r = in.r;
  return out;
}

// Points of three packed floats through the transformation, the same expression in the same
// order as transformed() above, in a loop the compiler vectorises.
ORBISK_WIDE_VECTOR_CLONES
void transformPackedPoints(const FrameTransformation& transformation, const float* in, float* out,
                           int64_t count) {
  const auto& R = transformation.rotation;
  const auto& t = transformation.translation;
  const double r00 = R[0][0], r01 = R[0][1], r02 = R[0][2], t0 = t[0];
  const double r10 = R[1][0], r11 = R[1][1], r12 = R[1][2], t1 = t[1];
  const double r20 = R[2][0], r21 = R[2][1], r22 = R[2][2], t2 = t[2];
  for (int64_t i = 0; i < count; ++i) {
    const double x = in[3 * i], y = in[3 * i + 1], z = in[3 * i + 2];
    out[3 * i] = static_cast<float>(r00 * x + r01 * y + r02 * z + t0);
    out[3 * i + 1] = static_cast<float>(r10 * x + r11 * y + r12 * z + t1);
    out[3 * i + 2] = static_cast<float>(r20 * x + r21 * y + r22 * z + t2);
  }
}

template <typename Point>
Array2D<Point> transformCloud(const FrameTransformation& transformation,
                              const Array2D<Point>& cloud) {
  // This storage holds no constructed points yet, so both branches below must fill all count
  // elements before it is handed to the result.
  std::shared_ptr<Point[]> elements = allocateUninitialized<Point>(cloud.width(), cloud.height());
  const int64_t count = static_cast<int64_t>(cloud.size());
  const Point* in = cloud.data();
  Point* out = elements.get();
  if constexpr (std::is_same<Point, PointXYZ>::value) {
    static_assert(sizeof(PointXYZ) == 3 * sizeof(float), "a point is three packed floats");
    // Blocks of points rather than single points are shared out, so that each runs through
    // the vectorised loop.
    constexpr int64_t kBlock = 16384;
    // Rounds up so that a partial last block is counted: 40000 points make 3 blocks, the last
    // starting at 32768 with 7232 points. An empty cloud makes none.
    const int64_t blocks = (count + kBlock - 1) / kBlock;
    // Viewing the points as a flat float array depends on the size asserted above; an added member
    // would shift each later coordinate.
    const auto* source = reinterpret_cast<const float*>(in);
    auto* target = reinterpret_cast<float*>(out);
#pragma omp parallel for schedule(static)
    // The blocks write separate ranges of target and only read the rest, so the threads need no
    // locking.
    for (int64_t b = 0; b < blocks; ++b) {
      const int64_t first = b * kBlock;
      transformPackedPoints(transformation, source + 3 * first, target + 3 * first,
                            std::min(kBlock, count - first));
    }
  } else {
#pragma omp parallel for schedule(static)
    // Placement new constructs each point in the raw storage, where an assignment would presume an
    // existing object.
    for (int64_t i = 0; i < count; ++i) new (out + i) Point(transformed(transformation, in[i]));
  }
  return Array2D<Point>(cloud.width(), cloud.height(), std::move(elements));
}

}  // namespace

// Multiplies the new rotation from the left, so it acts after those already held and about the
// fixed axes, not the turned ones. The translation is left as it is, and an axis outside 0 to 2
// changes nothing.
void FrameTransformation::rotateAboutAxis(double angleDegrees, int axis) {
  if (axis < 0 || axis > 2) return;
  const double a = angleDegrees * kPi / 180;
  const double c = std::cos(a), s = std::sin(a);
  double m[3][3];
  if (axis == 0) {
    const double rx[3][3] = {{1, 0, 0}, {0, c, -s}, {0, s, c}};
    std::copy(&rx[0][0], &rx[0][0] + 9, &m[0][0]);
  } else if (axis == 1) {
    // The sine signs are mirrored compared with the other two axes, which keeps the turn
    // right-handed: 90 degrees takes (0, 0, 1) to (1, 0, 0).
    const double ry[3][3] = {{c, 0, s}, {0, 1, 0}, {-s, 0, c}};
    std::copy(&ry[0][0], &ry[0][0] + 9, &m[0][0]);
  } else {
    // 90 degrees takes (1, 0, 0) to (0, 1, 0), the first column of this matrix.
    const double rz[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
    std::copy(&rz[0][0], &rz[0][0] + 9, &m[0][0]);
  }
  // Each element needs a whole column of the old rotation, so writing straight into rotation would
  // feed changed values into later rows.
  double product[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      product[i][j] =
          m[i][0] * rotation[0][j] + m[i][1] * rotation[1][j] + m[i][2] * rotation[2][j];
    }
  }
  std::copy(&product[0][0], &product[0][0] + 9, &rotation[0][0]);
}

// The first three values are angles in degrees about x, y and z, the last three the translation.
// The order of the turns matters: 90 degrees about x and then about z takes (0, 1, 0) to (0, 0,
// 1), while the reverse order gives (-1, 0, 0).
FrameTransformation transformationFromCoordinateValues(const double values[6]) {
  FrameTransformation transformation;
  transformation.rotateAboutAxis(values[0], 0);
  transformation.rotateAboutAxis(values[1], 1);
  transformation.rotateAboutAxis(values[2], 2);
  // Rotations do not touch the translation, so these values are added unrotated, after the point
  // has been turned.
  for (int i = 0; i < 3; ++i) transformation.translation[i] = values[3 + i];
  return transformation;
}

PointXYZ transformPoint(const FrameTransformation& transformation, const PointXYZ& point) {
  return transformed(transformation, point);
}

Array2D<PointXYZ> transformPointCloud(const FrameTransformation& transformation,
                                      const Array2D<PointXYZ>& cloud) {
  return transformCloud(transformation, cloud);
}

Array2D<PointXYZBGR> transformTexturedPointCloud(const FrameTransformation& transformation,
                                                 const Array2D<PointXYZBGR>& cloud) {
  // Takes the point-by-point branch, since a coloured point is not just three packed floats.
  return transformCloud(transformation, cloud);
}

Array2D<PointXYZWithNormals> transformPointCloudWithNormals(
    const FrameTransformation& transformation, const Array2D<PointXYZ>& cloud) {
  Array2D<PointXYZWithNormals> result;
  // The temporary transformed cloud lives until the call returns, and the normals come from its
  // coordinates, so they need no rotation of their own.
  estimateNormals(transformCloud(transformation, cloud), result, kNormalThreshold, kNormalRadius);
  return result;
}

Array2D<PointXYZBGRWithNormals> transformTexturedPointCloudWithNormals(
    const FrameTransformation& transformation, const Array2D<PointXYZBGR>& cloud) {
  Array2D<PointXYZBGRWithNormals> result;
  estimateNormals(transformCloud(transformation, cloud), result, kNormalThreshold, kNormalRadius);
  return result;
}

}  // namespace orbisk
}  // namespace vantrel
