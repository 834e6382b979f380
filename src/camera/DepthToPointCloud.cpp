#include "camera/DepthToPointCloud.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <new>

#include "camera/UninitializedArray.h"

namespace vantrel {
namespace orbisk {

bool depthToPointCloud(const Array2D<PointZ>& depth, const LensIntrinsics& lens,
                       Array2D<PointXYZ>& out) {
  if (std::fabs(lens.fx) <= DBL_EPSILON || std::fabs(lens.fy) <= DBL_EPSILON) return false;
  // Every point is constructed below, so a new cloud's storage needs no defaults first.
  resizeUninitialized(out, depth.width(), depth.height());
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
      new (pointRow + col) PointXYZ{static_cast<float>((static_cast<double>(col) - cx) * z / fx),
                                    static_cast<float>(rowOffset * z / fy), depthRow[col].z};
    }
  }
  return true;
}

}  // namespace orbisk
}  // namespace vantrel
