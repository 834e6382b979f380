#pragma once

// Robust fits for profile alignment: a straight line through 2-D points and a plane through
// 3-D points, each by random sample consensus. Samples are drawn from all points; candidates
// are judged on an evenly spaced subset of at most about 400 (line) or 100 000 (plane) points,
// which bounds the cost of one iteration whatever the number of points.
//
// The random generator is a 32-bit Mersenne Twister seeded from the wall clock (ticks of
// 0.1 microsecond), so two fits of the same points may differ slightly. Tests pin the seed with
// a RansacSeedOverride.
//
// Thread safety: a fitter is used by one thread at a time; distinct fitters are independent.
// The seed override is process-wide (fits on worker threads see it too) and meant for tests.

#include <cstdint>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

namespace vantrel {
namespace orbisk {

// While it lives, every fit in the process seeds its generator with `seed` instead of the
// clock. Overrides nest; the destructor restores the previous one.
class RansacSeedOverride {
 public:
  explicit RansacSeedOverride(uint32_t seed);
  ~RansacSeedOverride();
  RansacSeedOverride(const RansacSeedOverride&) = delete;
  RansacSeedOverride& operator=(const RansacSeedOverride&) = delete;

 private:
  std::optional<uint32_t> previous;
};

// The seed of a new fit: the override, else the wall clock in 0.1 us ticks, truncated to 32
// bits.
uint32_t ransacSeed();

// Indices of the points on which candidates are judged: with r = limit / count (float), all
// points when r <= 0 or r > 1; otherwise every floor(1 / r)-th point from 0, floor(count / step)
// of them.
std::vector<int> ransacEvaluationSubset(int count, int limit);

// The least-squares line y = k * x + b through the points (cv::fitLine, L2). False, leaving k and
// b as they were, when the line is vertical (|x direction| <= FLT_EPSILON).
bool fitLineSlopeIntercept(const std::vector<cv::Point2f>& points, float& k, float& b);

// The line y = k * x + b with the most points closer than the threshold (vertically), from 200
// candidates through two randomly drawn points each. (0, 0) when no candidate has an inlier;
// a vertical candidate counts as the line y = 0.
class RansacLineFitter {
 public:
  explicit RansacLineFitter(float threshold) : threshold(threshold) {}

  // Fits the points (at least one; with none the line stays (0, 0)).
  void fit(const std::vector<cv::Point2f>& points);
  float slope() const { return k; }
  float intercept() const { return b; }

 private:
  int sampleSize = 2;
  float threshold;
  int iterations = 200;
  float k = 0;
  float b = 0;
};

// The plane a*x + b*y + c*z + d = 0 through the largest share of points closer than 0.22, from
// 100 candidates through seven randomly drawn points each (the least-variance direction of the
// sample is the normal). Points are the rows of an N x 3 float matrix; a NaN coordinate never
// counts as an inlier and a sample holding one never wins. All zero when no candidate wins.
class RansacPlaneFitter {
 public:
  // Fits the rows of points (CV_32F, 3 columns). Throws cv::Exception for another shape.
  void fit(const cv::Mat& points);
  cv::Vec4f plane() const { return cv::Vec4f(a, b, c, d); }

 private:
  int sampleSize = 7;
  float threshold = 0.22f;
  int iterations = 100;
  float a = 0;
  float b = 0;
  float c = 0;
  float d = 0;
};

}  // namespace orbisk
}  // namespace vantrel
