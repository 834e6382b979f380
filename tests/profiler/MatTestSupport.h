#pragma once

// Comparisons of the images the profiler's filters compute.

#include <cstring>
#include <opencv2/core.hpp>

namespace vantrel {
namespace orbisk {

// Same size, type and bytes: NaNs compare by their bits, so a filter that must leave pixels
// untouched is held to exactly that.
inline bool bitIdentical(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return false;
  for (int r = 0; r < a.rows; ++r) {
    if (std::memcmp(a.ptr(r), b.ptr(r), a.cols * a.elemSize()) != 0) return false;
  }
  return true;
}

}  // namespace orbisk
}  // namespace vantrel
