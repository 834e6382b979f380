#pragma once

// The test whether the 2D and the 3D camera share one lens, as the masked point clouds of both
// interfaces make it before they take a mask pixel by index.
//
// Thread safety: a pure function.

#include <cfloat>
#include <cmath>

namespace vantrel {
namespace orbisk {

// True when the five distortion coefficients, fx, fy, cx and cy of a and b each differ by at most
// the double epsilon; any NaN makes it false. Lens is any record with those members
// (LensIntrinsics, or the legacy interface's CameraIntri).
template <typename Lens>
bool isSameLens(const Lens& a, const Lens& b) {
  auto near = [](double p, double q) { return std::fabs(p - q) <= DBL_EPSILON; };
  for (int i = 0; i < 5; ++i) {
    if (!near(a.distortion[i], b.distortion[i])) return false;
  }
  return near(a.fx, b.fx) && near(a.fy, b.fy) && near(a.cx, b.cx) && near(a.cy, b.cy);
}

}  // namespace orbisk
}  // namespace vantrel
