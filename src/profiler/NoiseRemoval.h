#pragma once

// Noise removal for profile depth maps (one row per profile, one column per point, NaN = no
// data): a bilateral filter over a 9 x 9 window in which each valid point becomes the weighted
// mean of the valid points around it, weighted by their pixel distance and by how close their
// depth is to the centre's. The weights come from two Gaussian tables of 32 entries each, so the
// inner loop does table lookups only.
//
// Outside the map the filter sees zeros (a constant border), which take part like any neighbour
// whose depth is close enough to the centre's. A NaN point stays NaN; a valid point whose window
// gives no usable weight becomes 0.
//
// Thread safety: a filter object is immutable after construction; apply may run on several
// threads at once. apply sets the OpenMP thread count of the calling thread to 4 (it stays so
// for that thread's later parallel regions) and runs the rows on those threads.

#include <array>
#include <opencv2/core.hpp>

namespace vantrel {
namespace orbisk {

class DepthBilateralFilter {
 public:
  static constexpr int kLutSize = 32;

  // sigmaRange: the "NoiseRemovalSigmaCutOff" value (0.2 when not positive); spaceScale: the
  // depth map's columns / 4096, giving a spatial sigma of 4 * spaceScale (4 when not positive).
  DepthBilateralFilter(float sigmaRange, float spaceScale);

  // The filtered map, of the input's size (a view into a padded result), or an empty matrix
  // when the parameters are refused: a range sigma of about 10.4987 or more, or a map of 10751
  // or more columns, whose table indices would run past the tables. The input (CV_32F) is not
  // modified.
  cv::Mat apply(const cv::Mat& depth) const;

  float rangeSigma() const { return sigmaRange; }
  float spaceSigma() const { return sigmaSpace; }
  const std::array<float, kLutSize>& rangeTable() const { return rangeLut; }
  const std::array<float, kLutSize>& spaceTable() const { return spaceLut; }

 private:
  bool parametersAccepted() const;

  float sigmaSpace;
  float sigmaRange;
  std::array<float, kLutSize> spaceLut{};
  std::array<float, kLutSize> rangeLut{};
};

// The table of Gaussian weights for sigma: entry i belongs to the distance 3 * sigma * i / 32.
std::array<float, DepthBilateralFilter::kLutSize> gaussianTable(float sigma);

}  // namespace orbisk
}  // namespace vantrel
