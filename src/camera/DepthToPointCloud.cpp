#include "camera/DepthToPointCloud.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace vantrel {
namespace orbisk {

bool depthToPointCloud(const Array2D<PointZ>& depth, const LensIntrinsics& lens,
                       Array2D<PointXYZ>& out) {
  if (std::fabs(lens.fx) <= DBL_EPSILON || std::fabs(lens.fy) <= DBL_EPSILON) return false;
  out.resize(depth.width(), depth.height());
  const int64_t width = static_cast<int64_t>(depth.width());
  const int64_t height = static_cast<int64_t>(depth.height());
  const PointZ* in = depth.data();
  PointXYZ* points = out.data();
  const double fx = lens.fx, fy = lens.fy, cx = lens.cx, cy = lens.cy;
  // Rows rather than single pixels are shared out, which spares a division per pixel.
#pragma omp parallel for schedule(static)
  for (int64_t row = 0; row < height; ++row) {
    const double rowOffset = static_cast<double>(row) - cy;
    const PointZ* depthRow = in + row * width;
    PointXYZ* pointRow = points + row * width;
    for (int64_t col = 0; col < width; ++col) {
      const double z = depthRow[col].z;
      PointXYZ& p = pointRow[col];
      p.x = static_cast<float>((static_cast<double>(col) - cx) * z / fx);
      p.y = static_cast<float>(rowOffset * z / fy);
      p.z = depthRow[col].z;
    }
  }
  return true;
}

}  // namespace orbisk
}  // namespace vantrel
