/*
 * Runs the shared resampling template with double grid extents and PointZ cells, leaving NaN where
 * no point lands. The output is sized through a callback, so a refused lens or a null cloud leaves
 * it untouched.
 */
#include "camera/OrthogonalDepthMap.h"

#include <limits>

#include "camera/OrthogonalResampling.h"
#include "camera/UninitializedArray.h"

namespace vantrel {
namespace orbisk {

bool computeOrthogonalDepthMap(const LensIntrinsics& lens, const Array2D<PointXYZ>& cloud,
                               Array2D<PointZ>& out, double& xScale, double& yScale,
                               double& xOffset, double& yOffset) {
  // A refusal after the sizing still leaves a map of zeros.
  auto sizeOutput = [&]() {
    resizeWithDefaults(out, cloud.width(), cloud.height());
    return out.data();
  };
  // A NaN empty depth also spares the template its final pass over unreached cells.
  return resampleOrthogonally<double, PointZ, &PointZ::z>(
      lens, cloud.data(), cloud.width(), cloud.height(), std::numeric_limits<float>::quiet_NaN(),
      sizeOutput, xScale, yScale, xOffset, yOffset);
}

}  // namespace orbisk
}  // namespace vantrel
