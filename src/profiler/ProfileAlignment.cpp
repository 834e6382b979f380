/*
 * Straightens profile rows with the help of user-given areas. The Z part can tilt rows onto a
 * fitted plane and then shifts their heights so that one feature per row follows a line over the
 * rows; the X part finds an edge column per row, fits a line through them and moves outlying rows
 * sideways. Both work on clones, area after area, so a later area sees what earlier ones changed,
 * and both correct a row over its full width, beyond the area's columns too. Each area leaves a
 * flag, and buildAlignmentStatus merges the flags of both axes into one status.
 */
#include "profiler/ProfileAlignment.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <opencv2/imgproc.hpp>

#include "orbisk/ProfilerParameters.h"
#include "profiler/LargeMatAllocator.h"
#include "profiler/ParameterReads.h"
#include "profiler/RansacFit.h"

namespace vantrel {
namespace orbisk {

namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();

constexpr float kFeatureLineThreshold = 0.022f;
constexpr float kFeatureInlierDistance = 0.5f;
constexpr float kEdgeLineThreshold = 0.3f;
constexpr float kMinTilt = 1e-6f;
constexpr int kSmoothingLength = 11;

const char kXAxisFailure[] =
    "\nX-axis alignment failed.\n"
    "Check the correction area(s) in Orbisk Viewer, and decrease the value of \"Edge height\" if "
    "necessary. Then, acquire data again.\n"
    "Each correction area should: \n"
    "* Contain valid points.\n"
    "* Not overlap with others.\n"
    "* Contain only one edge (i.e., the edge to be corrected) on the target object. Meanwhile, "
    "the edge should:\n"
    "** Be a straight line.\n"
    "** Consist of points that have pronounced height difference with the neighboring point on "
    "the X-axis.\n"
    "If it still fails, please contact Technical Support.\n";

const char kZAxisFailure[] =
    "\nZ-axis alignment failed.\n"
    "Check the correction area(s) in Orbisk Viewer, and make sure that the vibration range "
    "contains valid points. Then, acquire data again.\n"
    "Each correction area should:\n"
    "* Contain valid points.\n"
    "* Not overlap with others.\n"
    "* Contain a surface of the target object that is not curved.\n"
    "If it still fails, please contact Technical Support.\n";

// A device extent as a signed number (the device's negative values arrive wrapped).
int64_t signedExtent(uint64_t extent) { return static_cast<int64_t>(extent); }

// One past the last index of start + extent, clipped to limit, without overflow.
int64_t clippedEnd(int64_t start, int64_t extent, int64_t limit) {
  if (extent <= 0) return start + extent;
  if (extent > limit) return limit;
  return std::min(limit, start + extent);
}

cv::Rect toRect(const ROI& area) {
  return cv::Rect(static_cast<int>(area.x), static_cast<int>(area.y), static_cast<int>(area.width),
                  static_cast<int>(area.height));
}

// Runs body(i) for i in 0 .. count - 1 on the OpenMP threads of the calling thread (the rows of
// an area are independent). The first exception of a body is rethrown after the loop.
template <typename Body>
void forEachAreaRow(int count, const Body& body) {
  std::exception_ptr failure;
#pragma omp parallel for schedule(dynamic, 4)
  for (int i = 0; i < count; ++i) {
    // An exception that left the body of an OpenMP loop would end the process, so it is caught on
    // its own thread and kept. The remaining rows still run before it is rethrown.
    try {
      body(i);
    } catch (...) {
#pragma omp critical(orbisk_alignment_row_failure)
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// The height feature of one area row, or false when the row has none.
bool rowFeature(const float* values, int count, int feature, float& result) {
  // Feature 0 is the mean height of the points near the row's fitted line, 1 the largest valid
  // value, and any other number the smallest.
  if (feature == 0) {
    std::vector<cv::Point2f> points;
    for (int j = 0; j < count; ++j) {
      if (!std::isnan(values[j])) points.emplace_back(static_cast<float>(j), values[j]);
    }
    if (points.empty()) return false;
    RansacLineFitter line(kFeatureLineThreshold);
    line.fit(points);
    double sum = 0;
    int inliers = 0;
    for (const cv::Point2f& p : points) {
      // This limit is wider than the 0.022 given to the fitter: a point 0.3 off the line in depth
      // still counts for the mean.
      if (std::fabs(p.x * line.slope() + line.intercept() - p.y) < kFeatureInlierDistance) {
        sum += p.y;
        ++inliers;
      }
    }
    // A NaN result still counts as found. An area with only such rows therefore ends as
    // kNoFeatureWithinLimits in translateArea, and not as kAreaOutside.
    result = inliers > 0 ? static_cast<float>(sum / inliers) : kNan;
    return true;
  }
  bool found = false;
  for (int j = 0; j < count; ++j) {
    const float v = values[j];
    if (std::isnan(v)) continue;
    // The first valid value is taken without a comparison, because result comes in as 0: for the
    // row NaN, 3, 5 the smallest value would otherwise stay 0 instead of 3.
    if (!found || (feature == 1 ? v > result : v < result)) result = v;
    found = true;
  }
  return found;
}

// Moves the rows of the area so that their feature follows a straight line over the rows.
int translateArea(cv::Mat& depth, const cv::Rect& area, const ZAxisAlignSettings& settings) {
  std::vector<float> values(area.height, 0.0f);
  // Threads write neighbouring elements at the same time; a vector of bool packs them into shared
  // words, which would make that a data race.
  std::vector<char> found(area.height, 0);
  forEachAreaRow(area.height, [&](int i) {
    const float* row = depth.ptr<float>(area.y + i) + area.x;
    found[i] = rowFeature(row, area.width, settings.feature, values[i]);
  });
  std::vector<cv::Point2f> pairs;
  for (int i = 0; i < area.height; ++i) {
    if (found[i]) pairs.emplace_back(static_cast<float>(area.y + i), values[i]);
  }
  if (pairs.empty()) return kAreaOutside;
  const float lower = static_cast<float>(settings.lowerLimit);
  const float upper = static_cast<float>(settings.upperLimit);
  std::vector<cv::Point2f> kept;
  for (const cv::Point2f& pair : pairs) {
    // The limits, both exclusive, choose the rows that shape the line, not the rows that move:
    // with limits 10 and 20 a row at 25 has no say in the fit but is still shifted onto the line
    // below.
    if (!std::isnan(pair.y) && lower < pair.y && pair.y < upper) kept.push_back(pair);
  }
  if (kept.empty()) return kNoFeatureWithinLimits;
  float k = 0, b = 0;
  if (!fitLineSlopeIntercept(kept, k, b)) return kVerticalFeatureLine;
  translateRowsOntoLine(depth, pairs, k, b);
  return kAreaAligned;
}

// Tilts the rows of the area so that each row's line lies in the plane of the whole area,
// turning each row about the column where the two lines cross.
int rotateArea(cv::Mat& depth, const cv::Rect& area) {
  cv::Mat points(area.width * area.height, 3, CV_32F);
  for (int i = 0; i < area.height; ++i) {
    const float* row = depth.ptr<float>(area.y + i);
    for (int j = 0; j < area.width; ++j) {
      float* point = points.ptr<float>(i * area.width + j);
      point[0] = static_cast<float>(area.y + i);
      point[1] = static_cast<float>(area.x + j);
      point[2] = row[area.x + j];
    }
  }
  if (points.rows == 0) return kNoPointsOrNoEdge;
  RansacPlaneFitter planeFitter;
  planeFitter.fit(points);
  // The coordinates are row, column and depth, so the plane reads A * row + B * column + C * depth
  // + D = 0. For a fixed row this is the line depth = f * column + g used below.
  const cv::Vec4f plane = planeFitter.plane();
  const float A = plane[0], B = plane[1], C = plane[2], D = plane[3];

  // NaN marks a row without a pivot; the early returns in the loop leave it in place.
  cv::Mat pivots(1, area.height, CV_32F, cv::Scalar(kNan));
  cv::Mat tilts(1, area.height, CV_32F, cv::Scalar(kNan));
  std::vector<float> rowSlopes(area.height, kNan), planeSlopes(area.height, kNan);
  forEachAreaRow(area.height, [&](int i) {
    const int y = area.y + i;
    const float* row = depth.ptr<float>(y);
    std::vector<cv::Point2f> valid;
    for (int j = area.x; j < area.x + area.width; ++j) {
      if (!std::isnan(row[j])) valid.emplace_back(static_cast<float>(j), row[j]);
    }
    if (valid.empty()) return;
    RansacLineFitter lineFitter(kFeatureLineThreshold);
    lineFitter.fit(valid);
    const float c = lineFitter.slope(), d = lineFitter.intercept();
    if (std::fabs(C) <= FLT_EPSILON) return;
    const float f = -B / C;
    const float g = -(A * static_cast<float>(y) + D) / C;
    // Leaves out rows whose line has the plane's intercept, and lines at right angles, for which
    // the tilt would divide by zero.
    if (std::fabs(g - d) <= FLT_EPSILON || std::fabs(1 + c * f) <= FLT_EPSILON) return;
    const float tilt = std::fabs((c - f) / (1 + c * f));
    // Besides skipping rows that already lie in the plane, this keeps c - f away from zero for the
    // division that follows.
    if (tilt < kMinTilt) return;
    // The column where c * column + d equals f * column + g. With c = 0.1, d = 0, f = 0 and g = 5
    // the pivot is 50 and the tilt 0.1.
    pivots.at<float>(0, i) = (g - d) / (c - f);
    tilts.at<float>(0, i) = tilt;
    rowSlopes[i] = c;
    planeSlopes[i] = f;
  });
  // Smoothing along the rows; a row without a pivot spoils its neighbours within 5 rows.
  cv::Mat smoothPivots, smoothTilts;
  cv::GaussianBlur(pivots, smoothPivots, cv::Size(kSmoothingLength, 1), 0, 0,
                   cv::BORDER_REFLECT_101);
  cv::GaussianBlur(tilts, smoothTilts, cv::Size(kSmoothingLength, 1), 0, 0, cv::BORDER_REFLECT_101);
  for (int i = 0; i < area.height; ++i) {
    const float p = smoothPivots.at<float>(0, i), t = smoothTilts.at<float>(0, i);
    // Such a row keeps its heights. A row that passes had a pivot of its own, so its two slopes
    // are set as well.
    if (std::isnan(p) || std::isnan(t)) continue;
    const float c = rowSlopes[i], f = planeSlopes[i];
    float* row = depth.ptr<float>(area.y + i);
    for (int j = 0; j < depth.cols; ++j) {
      const float column = static_cast<float>(j);
      // A row steeper than the plane lies above it to the right of the pivot and below it to the
      // left. With pivot 50, tilt 0.1, c = 0.1 and f = 0, column 60 goes down by 1 and column 40
      // up by 1.
      const bool down = (c > f && column > p) || (f > c && column < p);
      row[j] += (down ? -1.0f : 1.0f) * std::fabs(column - p) * t;
    }
  }
  return kAreaAligned;
}

// A positive shift moves values towards lower columns. The cells left behind keep their old
// values: 1, 2, 3, 4 shifted by 1 becomes 2, 3, 4, 4, and shifted by -1 it becomes 1, 1, 2, 3.
template <typename T>
void shiftRowOf(cv::Mat& image, int row, int shift) {
  const int n = image.cols;
  if (shift == 0 || shift >= n || -shift >= n) return;
  T* values = image.ptr<T>(row);
  if (shift > 0) {
    std::memmove(values, values + shift, static_cast<size_t>(n - shift) * sizeof(T));
  } else {
    std::memmove(values - shift, values, static_cast<size_t>(n + shift) * sizeof(T));
  }
}

bool anyFlagSet(const std::vector<int>& flags) {
  for (int flag : flags) {
    if (flag != kAreaAligned) return true;
  }
  return false;
}

}  // namespace

ZAxisAlignSettings readZAxisAlignSettings(const UserSet* userSet) {
  // The defaults of the struct serve as fallbacks, so a failed read leaves its field as
  // constructed.
  ZAxisAlignSettings settings;
  settings.rotate =
      readBoolOr(userSet, profile_alignment::EnableZAxisRotateAlignment::name, settings.rotate);
  settings.feature =
      readEnumOr(userSet, profile_alignment::ZAxisAlignmentFeature::name, settings.feature);
  settings.upperLimit =
      readFloatOr(userSet, profile_alignment::ZAxisAlignmentUpperLimit::name, settings.upperLimit);
  settings.lowerLimit =
      readFloatOr(userSet, profile_alignment::ZAxisAlignmentLowerLimit::name, settings.lowerLimit);
  return settings;
}

XAxisAlignSettings readXAxisAlignSettings(const UserSet* userSet) {
  XAxisAlignSettings settings;
  settings.edgeLevel =
      readFloatOr(userSet, profile_alignment::XAxisAlignEdgeLevel::name, settings.edgeLevel);
  settings.edgeRange =
      readFloatOr(userSet, profile_alignment::XAxisAlignEdgeRange::name, settings.edgeRange);
  return settings;
}

std::vector<ROI> clipRoisToImage(const cv::Mat& image, const std::vector<ROI>& areas) {
  std::vector<ROI> clipped;
  clipped.reserve(areas.size());
  const int64_t columns = image.cols, rows = image.rows;
  for (const ROI& area : areas) {
    const int64_t x = area.x, y = area.y;
    const int64_t x0 = std::max<int64_t>(0, x);
    // An area at column 90 with width 20 on a map of 100 columns ends at 100 and keeps a width of
    // 10.
    const int64_t width = clippedEnd(x, signedExtent(area.width), columns) - x0;
    int64_t height = 0;
    if (width > 0) {
      const int64_t y0 = std::max<int64_t>(0, y);
      height = clippedEnd(y, signedExtent(area.height), rows) - y0;
    }
    // Kept unchanged so that the clipped list, and the flags made from it, match the given areas
    // index by index. An area starting at column 120 of 100 is then refused by areaFitsImage.
    if (width <= 0 || height <= 0) {
      clipped.push_back(area);
      continue;
    }
    ROI inside;
    inside.x = area.x;
    inside.y = area.y;
    inside.width = static_cast<uint64_t>(width);
    inside.height = static_cast<uint64_t>(height);
    clipped.push_back(inside);
  }
  return clipped;
}

// Compares each extent with the space left after the start, so a huge extent cannot overflow a
// sum; a wrapped negative one fails the test for being above zero.
bool areaFitsImage(const ROI& area, const cv::Mat& image) {
  const int64_t x = area.x, y = area.y;
  const int64_t width = signedExtent(area.width), height = signedExtent(area.height);
  return width > 0 && width <= image.cols - x && height > 0 && height <= image.rows - y;
}

cv::Mat ZAxisAligner::apply(const cv::Mat& depth, std::vector<int>& flags) const {
  CV_Assert(depth.type() == CV_32FC1);
  cv::Mat copy = largeClone(depth);
  const std::vector<ROI> clipped = clipRoisToImage(copy, areas);
  flags.assign(clipped.size(), kAreaAligned);
  for (size_t i = 0; i < clipped.size(); ++i) {
    if (!areaFitsImage(clipped[i], copy)) {
      flags[i] = kAreaOutside;
      continue;
    }
    const cv::Rect area = toRect(clipped[i]);
    // The tilt comes first because it changes the heights from which the row features are taken.
    // If it fails, the area is not translated either.
    if (settings.rotate) {
      flags[i] = rotateArea(copy, area);
      if (flags[i] != kAreaAligned) continue;
    }
    flags[i] = translateArea(copy, area, settings);
  }
  return copy;
}

void XAxisAligner::apply(const cv::Mat& depth, const cv::Mat& intensity, cv::Mat& alignedDepth,
                         cv::Mat& alignedIntensity, std::vector<int>& flags) const {
  CV_Assert(depth.type() == CV_32FC1 && intensity.type() == CV_8UC1 &&
            depth.size() == intensity.size());
  cv::Mat depthCopy = largeClone(depth);
  cv::Mat intensityCopy = largeClone(intensity);
  const std::vector<ROI> clipped = clipRoisToImage(depthCopy, areas);
  flags.assign(clipped.size(), kAreaAligned);
  for (size_t i = 0; i < clipped.size(); ++i) {
    if (!areaFitsImage(clipped[i], depthCopy)) {
      flags[i] = kAreaOutside;
      continue;
    }
    const cv::Rect area = toRect(clipped[i]);
    std::vector<cv::Point2f> edges;
    for (int y = area.y; y < area.y + area.height; ++y) {
      // The edge column counts from the area's left side. That offset is the same for all rows and
      // goes into the line's intercept, so the deviations are not affected.
      const int edge =
          findEdgeColumn(depthCopy.ptr<float>(y) + area.x, area.width, settings.edgeLevel);
      if (edge >= 0) edges.emplace_back(static_cast<float>(y), static_cast<float>(edge));
    }
    if (edges.empty()) {
      flags[i] = kNoPointsOrNoEdge;
      continue;
    }
    RansacLineFitter line(kEdgeLineThreshold);
    line.fit(edges);
    for (const cv::Point2f& edge : edges) {
      const float deviation = edge.y - (line.slope() * edge.x + line.intercept());
      // The test below is written as a negation so that a NaN deviation is skipped too.
      const float size = std::fabs(deviation);
      // A shift of the whole row or more changes nothing.
      if (!(size > settings.edgeRange) || size >= static_cast<float>(depthCopy.cols)) continue;
      // With the line at column 40 and the edge at 43 the shift is 3, which moves the row three
      // columns to the left and its edge onto the line. Both images take the same shift, so depth
      // and intensity stay matched.
      const int shift = static_cast<int>(std::lround(deviation));
      const int row = static_cast<int>(edge.x);
      shiftImageRow(depthCopy, row, shift);
      shiftImageRow(intensityCopy, row, shift);
    }
  }
  alignedDepth = depthCopy;
  alignedIntensity = intensityCopy;
}

ErrorStatus buildAlignmentStatus(const std::vector<int>& zFlags, const std::vector<int>& xFlags) {
  const bool zFailed = anyFlagSet(zFlags), xFailed = anyFlagSet(xFlags);
  // A single failed area fails the whole step, and the pipeline then drops the corrections of the
  // good areas as well.
  if (!zFailed && !xFailed) return ErrorStatus();
  std::string message;
  if (xFailed) message += kXAxisFailure;
  if (zFailed) message += kZAxisFailure;
  return ErrorStatus(ErrorStatus::STATUS_POSTPROCESSING_ERROR, message);
}

// Returns the index with the largest height step, the first one on a tie, or -1 when that step is
// below edgeLevel. For 5, 5, 5, 9, 9 the differences across indices 1, 2 and 3 are 0, 4 and 4, so
// the edge is 2; a level of 4 accepts it, a level of 5 gives -1.
int findEdgeColumn(const float* values, int count, double edgeLevel) {
  auto valid = [&](int i) { return i >= 0 && i < count && !std::isnan(values[i]); };
  float last = 0;  // the value before the current position (the first valid one at the start)
  for (int i = 0; i < count; ++i) {
    if (valid(i)) {
      last = values[i];
      break;
    }
  }
  float best = 0;
  int edge = 0;
  for (int k = 1; k < count - 1; ++k) {
    if (!valid(k)) continue;
    if (valid(k - 1) && valid(k + 1)) {
      const float difference = std::fabs(values[k + 1] - values[k - 1]);
      if (difference > best) {
        best = difference;
        edge = k;
      }
      last = values[k];
      continue;
    }
    // Reached when a neighbour of k is missing. In 2, 2, NaN, NaN, 8, 8 index 1 finds its next
    // valid value at index 4; the jump of 6 is credited to index 1, the last point before the gap.
    int next = k + 1;
    while (next < count && !valid(next)) ++next;
    if (next == count) {
      last = values[k];
      continue;
    }
    // The step across the gap belongs to k; the difference around the first value after it to
    // that value (none when it is the row's last value).
    const float jump = std::fabs(values[next] - last);
    if (jump > best) {
      best = jump;
      edge = k;
    }
    if (next + 1 < count) {
      // Either neighbour may be NaN; the comparison is then false and nothing is recorded.
      const float difference = std::fabs(values[next + 1] - values[next - 1]);
      if (difference > best) {
        best = difference;
        edge = next;
      }
    }
    last = values[next];
    // The value at next has been weighed above, so the loop goes on behind it.
    k = next;
  }
  return edgeLevel > best ? -1 : edge;
}

void shiftImageRow(cv::Mat& image, int row, int shift) {
  switch (image.type()) {
    case CV_32FC1:
      shiftRowOf<float>(image, row, shift);
      break;
    case CV_8UC1:
      shiftRowOf<unsigned char>(image, row, shift);
      break;
    default:
      CV_Error(cv::Error::StsUnsupportedFormat, "row shift of an unsupported image type");
  }
}

void translateRowsOntoLine(cv::Mat& depth, const std::vector<cv::Point2f>& rowValues, float k,
                           float b) {
  // Pairs of distinct rows inside the map, in ascending order (one per area row, as the Z
  // alignment makes them), are corrected in parallel; any other list is worked through in order.
  bool distinctRows = true;
  // Two threads must not write the same row, and strictly rising row numbers rule that out.
  for (size_t i = 0; i < rowValues.size() && distinctRows; ++i) {
    const float row = rowValues[i].x;
    distinctRows =
        row >= 0 && row < static_cast<float>(depth.rows) && (i == 0 || row > rowValues[i - 1].x);
  }
  const int count = static_cast<int>(rowValues.size());
  const int columns = depth.cols;
#pragma omp parallel for schedule(static) if (distinctRows)
  for (int i = 0; i < count; ++i) {
    const cv::Point2f& pair = rowValues[i];
    // A row whose feature could not be computed keeps its data.
    if (std::isnan(pair.y)) continue;
    // With k = 0 and b = 10, a row whose feature is 12 deviates by 2 and is lowered by 2 in all
    // columns, which keeps its shape. NaN points stay NaN.
    const float deviation = pair.y - (k * pair.x + b);
    float* row = depth.ptr<float>(static_cast<int>(pair.x));
    for (int j = 0; j < columns; ++j) row[j] -= deviation;
  }
}

}  // namespace orbisk
}  // namespace vantrel
