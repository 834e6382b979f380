#include "camera/PointCloudTransformation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "camera/NormalEstimation.h"
#include "camera/UninitializedArray.h"

namespace vantrel {
namespace orbisk {
namespace {

constexpr double kPi = 3.141592653589793;

// The transformed point; a coloured point keeps its colour and gets alpha 255.
PointXYZ transformed(const FrameTransformation& transformation, const PointXYZ& in) {
  const auto& R = transformation.rotation;
  const auto& t = transformation.translation;
  const double x = in.x, y = in.y, z = in.z;
  PointXYZ out;
  out.x = static_cast<float>(R[0][0] * x + R[0][1] * y + R[0][2] * z + t[0]);
  out.y = static_cast<float>(R[1][0] * x + R[1][1] * y + R[1][2] * z + t[1]);
  out.z = static_cast<float>(R[2][0] * x + R[2][1] * y + R[2][2] * z + t[2]);
  return out;
}

PointXYZBGR transformed(const FrameTransformation& transformation, const PointXYZBGR& in) {
  const PointXYZ p = transformed(transformation, PointXYZ{in.x, in.y, in.z});
  PointXYZBGR out;
  out.x = p.x;
  out.y = p.y;
  out.z = p.z;
  out.b = in.b;
  out.g = in.g;
  out.r = in.r;
  return out;
}

template <typename Point>
Array2D<Point> transformCloud(const FrameTransformation& transformation,
                              const Array2D<Point>& cloud) {
  std::shared_ptr<Point[]> elements = allocateUninitialized<Point>(cloud.width(), cloud.height());
  const int64_t count = static_cast<int64_t>(cloud.size());
  const Point* in = cloud.data();
  Point* out = elements.get();
#pragma omp parallel for schedule(static)
  for (int64_t i = 0; i < count; ++i) new (out + i) Point(transformed(transformation, in[i]));
  return Array2D<Point>(cloud.width(), cloud.height(), std::move(elements));
}

}  // namespace

void FrameTransformation::rotateAboutAxis(double angleDegrees, int axis) {
  if (axis < 0 || axis > 2) return;
  const double a = angleDegrees * kPi / 180;
  const double c = std::cos(a), s = std::sin(a);
  double m[3][3];
  if (axis == 0) {
    const double rx[3][3] = {{1, 0, 0}, {0, c, -s}, {0, s, c}};
    std::copy(&rx[0][0], &rx[0][0] + 9, &m[0][0]);
  } else if (axis == 1) {
    const double ry[3][3] = {{c, 0, s}, {0, 1, 0}, {-s, 0, c}};
    std::copy(&ry[0][0], &ry[0][0] + 9, &m[0][0]);
  } else {
    const double rz[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
    std::copy(&rz[0][0], &rz[0][0] + 9, &m[0][0]);
  }
  double product[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      product[i][j] =
          m[i][0] * rotation[0][j] + m[i][1] * rotation[1][j] + m[i][2] * rotation[2][j];
    }
  }
  std::copy(&product[0][0], &product[0][0] + 9, &rotation[0][0]);
}

FrameTransformation transformationFromCoordinateValues(const double values[6]) {
  FrameTransformation transformation;
  transformation.rotateAboutAxis(values[0], 0);
  transformation.rotateAboutAxis(values[1], 1);
  transformation.rotateAboutAxis(values[2], 2);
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
  return transformCloud(transformation, cloud);
}

Array2D<PointXYZWithNormals> transformPointCloudWithNormals(
    const FrameTransformation& transformation, const Array2D<PointXYZ>& cloud) {
  Array2D<PointXYZWithNormals> result;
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
