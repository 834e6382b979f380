#pragma once

// Profile alignment: consecutive profiles of a batch can be offset against each other in height
// (Z) or along the profile (X), for example when the scanned object vibrates. Inside correction
// areas chosen by the user (rectangles of the depth map: x = first column, y = first row,
// width columns, height rows):
// - Z-axis alignment shifts, and optionally tilts, each profile so that a height feature of the
//   area follows a straight line over the profiles; the correction applies to the whole row.
// - X-axis alignment finds one edge per profile and shifts the profile sideways so that the
//   edge follows a straight line.
// Each area gets a result flag (0 aligned; 1 empty or outside the map, or Z: no row has a
// feature; 2 Z: no feature between the limits; 3 Z: rotation found no points, X: no row has an
// edge; 4 Z: the feature line is vertical). A failed area does not stop the others.
//
// Matrices: depth CV_32F (NaN = no data), intensity CV_8U, same size. The inputs are never
// modified; each apply works on a full copy.
//
// Thread safety: aligners are immutable; apply may run on several threads at once. It works on
// the calling thread, fitting the rows of an area in parallel on that thread's OpenMP threads.

#include <opencv2/core.hpp>
#include <vector>

#include "orbisk/Common.h"
#include "orbisk/UserSet.h"

namespace vantrel {
namespace orbisk {

enum AlignmentFlag {
  kAreaAligned = 0,
  kAreaOutside = 1,
  kNoFeatureWithinLimits = 2,
  kNoPointsOrNoEdge = 3,
  kVerticalFeatureLine = 4,
};

struct ZAxisAlignSettings {
  double lowerLimit = -200.0;
  double upperLimit = 200.0;
  bool rotate = false;
  int feature = 0;  // 0 line-fitted mean, 1 maximum, any other minimum
};

struct XAxisAlignSettings {
  double edgeRange = 0.1;
  double edgeLevel = 4.0;
};

// Read through the user set; a failed read keeps the default above.
ZAxisAlignSettings readZAxisAlignSettings(const UserSet* userSet);
XAxisAlignSettings readXAxisAlignSettings(const UserSet* userSet);

// Clips each area to the image: an area that overlaps the image becomes the overlap; one that
// does not is passed on unchanged (and then fails areaFitsImage). Same order and length.
std::vector<ROI> clipRoisToImage(const cv::Mat& image, const std::vector<ROI>& areas);
// True when 0 < width <= columns - x and 0 < height <= rows - y, in signed 64-bit arithmetic
// (an area from the device never makes a read outside the image).
bool areaFitsImage(const ROI& area, const cv::Mat& image);

class ZAxisAligner {
 public:
  ZAxisAligner(std::vector<ROI> areas, ZAxisAlignSettings settings)
      : areas(std::move(areas)), settings(settings) {}

  // The aligned copy of depth; flags gets one flag per area.
  cv::Mat apply(const cv::Mat& depth, std::vector<int>& flags) const;

 private:
  std::vector<ROI> areas;
  ZAxisAlignSettings settings;
};

class XAxisAligner {
 public:
  XAxisAligner(std::vector<ROI> areas, XAxisAlignSettings settings)
      : areas(std::move(areas)), settings(settings) {}

  // Aligned copies of depth and intensity; flags gets one flag per area.
  void apply(const cv::Mat& depth, const cv::Mat& intensity, cv::Mat& alignedDepth,
             cv::Mat& alignedIntensity, std::vector<int>& flags) const;

 private:
  std::vector<ROI> areas;
  XAxisAlignSettings settings;
};

// Code 0 with an empty message when no flag is set; otherwise -16 with the X text, the Z text,
// or the X text followed by the Z text, as the failed axes say.
ErrorStatus buildAlignmentStatus(const std::vector<int>& zFlags, const std::vector<int>& xFlags);

// Building blocks, exposed for tests.

// The column (0-based) of the largest height step among the values of one row, or -1 when no
// step reaches edgeLevel. NaN = missing.
int findEdgeColumn(const float* values, int count, double edgeLevel);

// Shifts row `row` of image by `shift` columns: element i takes element i + shift; elements
// whose source lies outside the row keep their values; a shift of at least the row's length
// changes nothing.
void shiftImageRow(cv::Mat& image, int row, int shift);

// Subtracts from every element of each pair's image row its deviation from the line
// value = k * row + b. A pair whose value is NaN leaves its row unchanged.
void translateRowsOntoLine(cv::Mat& depth, const std::vector<cv::Point2f>& rowValues, float k,
                           float b);

}  // namespace orbisk
}  // namespace vantrel
