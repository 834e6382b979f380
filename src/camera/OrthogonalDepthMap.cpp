#include "camera/OrthogonalDepthMap.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "camera/UninitializedArray.h"

namespace vantrel {
namespace orbisk {

bool computeOrthogonalDepthMap(const LensIntrinsics& lens, const Array2D<PointXYZ>& cloud,
                               Array2D<PointZ>& out, double& xScale, double& yScale,
                               double& xOffset, double& yOffset) {
  if (std::fabs(lens.fx) <= DBL_EPSILON || std::fabs(lens.fy) <= DBL_EPSILON || cloud.isEmpty()) {
    return false;
  }
  const uint64_t width = cloud.width();
  const uint64_t height = cloud.height();
  // A refusal after this point still leaves a map of zeros.
  resizeWithDefaults(out, width, height);
  const uint64_t count = cloud.size();
  const PointXYZ* points = cloud.data();

  float maxZ = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const float z = points[i].z;
    if (!std::isnan(z) && !(maxZ > z)) maxZ = z;
  }
  xScale = maxZ / lens.fx;
  yScale = maxZ / lens.fy;
  if (xScale == 0 || yScale == 0) return false;
  xOffset = -lens.cx * xScale;
  yOffset = -lens.cy * yScale;

  // Each cell keeps the running minimum of the depths that reach it, which is the smallest
  // element of the list of points that would otherwise be collected per cell.
  const float kEmpty = std::numeric_limits<float>::quiet_NaN();
  PointZ* cells = out.data();
  for (uint64_t i = 0; i < count; ++i) cells[i].z = kEmpty;
  const double columns = static_cast<double>(width);
  const double rows = static_cast<double>(height);
  for (uint64_t i = 0; i < count; ++i) {
    const PointXYZ& p = points[i];
    if (!(std::fabs(p.z) > FLT_EPSILON)) continue;  // also skips NaN
    const float u = static_cast<float>((p.x - xOffset) / xScale);
    const float v = static_cast<float>((p.y - yOffset) / yScale);
    const float c0 = std::floor(u), c1 = std::ceil(u);
    const float r0 = std::floor(v), r1 = std::ceil(v);
    // Compared before any integer conversion: NaN and out-of-grid positions are skipped here.
    if (!(c0 >= 0 && c1 < columns && r0 >= 0 && r1 < rows)) continue;
    const uint64_t corners[4] = {static_cast<uint64_t>(r0) * width + static_cast<uint64_t>(c0),
                                 static_cast<uint64_t>(r0) * width + static_cast<uint64_t>(c1),
                                 static_cast<uint64_t>(r1) * width + static_cast<uint64_t>(c0),
                                 static_cast<uint64_t>(r1) * width + static_cast<uint64_t>(c1)};
    for (uint64_t cell : corners) {
      float& z = cells[cell].z;
      if (std::isnan(z) || p.z < z) z = p.z;
    }
  }
  return true;
}

}  // namespace orbisk
}  // namespace vantrel
