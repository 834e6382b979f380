#include "orbisk/CameraIntrinsics.h"

#include <cfloat>
#include <cmath>

namespace vantrel {
namespace orbisk {

bool isIdentityExtrinsic(const Transformation& transformation) {
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const double identity = row == col ? 1.0 : 0.0;
      // Written so that a NaN element fails the test.
      if (!(std::fabs(transformation.rotation[row][col] - identity) <= DBL_EPSILON)) return false;
    }
    if (!(std::fabs(transformation.translation[row]) <= DBL_EPSILON)) return false;
  }
  return true;
}

}  // namespace orbisk
}  // namespace vantrel
