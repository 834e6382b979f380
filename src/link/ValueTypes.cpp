#include <cmath>
#include <limits>

#include "orbisk/Common.h"

namespace vantrel {
namespace orbisk {
namespace {

// An absolute tolerance of one double epsilon; a NaN compares unequal to everything.
bool nearlyEqual(double a, double b) {
  return std::fabs(a - b) <= std::numeric_limits<double>::epsilon();
}

}  // namespace

bool SizeF::operator==(const SizeF& other) const {
  return nearlyEqual(width, other.width) && nearlyEqual(height, other.height);
}

bool ProfileROI::operator==(const ProfileROI& other) const {
  return nearlyEqual(xAxisCenter, other.xAxisCenter) && nearlyEqual(width, other.width) &&
         nearlyEqual(height, other.height);
}

}  // namespace orbisk
}  // namespace vantrel
