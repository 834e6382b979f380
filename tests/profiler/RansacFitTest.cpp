/*
 * Checks the random-sample fits of a line and a plane on synthetic points whose true parameters
 * are known, together with the subset on which candidates are scored and the seed that drives the
 * sampling. The fitting tests hold a RansacSeedOverride while they fit, so that the candidates
 * drawn are the same in every run. Inputs without a usable point must give an all-zero result, and
 * a matrix of the wrong shape or type must throw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "profiler/RansacFit.h"

namespace vantrel {
namespace orbisk {
namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();

TEST(RansacFitTest, CandidatesAreJudgedOnAnEvenlySpacedSubset) {
  struct Case {
    int count;
    int limit;
    int step;
    int taken;
  };
  const Case cases[] = {
      {1, 400, 1, 1},
      {300, 400, 1, 300},
      {799, 400, 1, 799},
      {1000, 400, 2, 500},
      {1200, 400, 3, 400},
      {4096, 400, 10, 409},
      {4099, 400, 10, 409},
      {250000, 100000, 2, 125000},
      {100000, 100000, 1, 100000},
      {1000000, 100000, 10, 100000},
  };
  for (const Case& c : cases) {
    // The table follows step = max(1, count / limit) in whole numbers and taken = count / step.
    // For 4096 points and a limit of 400 the step is 10 and 409 indices are taken, 0 to 4080; 4090
    // is left out. With 799 points the step is still 1, so a subset can hold almost twice the
    // limit.
    const std::vector<int> subset = ransacEvaluationSubset(c.count, c.limit);
    ASSERT_EQ(static_cast<int>(subset.size()), c.taken) << c.count;
    for (int i = 0; i < c.taken; ++i) ASSERT_EQ(subset[i], i * c.step) << c.count << " " << i;
  }
  EXPECT_TRUE(ransacEvaluationSubset(0, 400).empty());
}

TEST(RansacFitTest, LineIgnoresOutliers) {
  RansacSeedOverride seed(3);
  std::vector<cv::Point2f> points;
  for (int x = 0; x < 1500; ++x) points.emplace_back(x, 0.25f * x - 7.0f);
  std::mt19937 random(1);
  std::uniform_real_distribution<float> far(50.0f, 500.0f);
  // Every fifth point, 300 of 1500, is raised by 50 to 500, far beyond the threshold of 0.3 and
  // all to one side, which would pull an ordinary least-squares line upwards.
  for (int i = 0; i < 300; ++i) points[i * 5].y += far(random);
  RansacLineFitter fitter(0.3f);
  fitter.fit(points);
  EXPECT_NEAR(fitter.slope(), 0.25, 1e-4);
  EXPECT_NEAR(fitter.intercept(), -7.0, 0.05);
}

TEST(RansacFitTest, LineWithoutAnyInlierIsZero) {
  RansacSeedOverride seed(3);
  // The points lie exactly on y = x + 1, but a distance of 0 is not below a threshold of 0, so
  // even the perfect candidate has no inlier.
  std::vector<cv::Point2f> points{{0, 1}, {1, 2}, {2, 3}};
  RansacLineFitter fitter(0.0f);  // nothing is closer than 0
  fitter.fit(points);
  EXPECT_EQ(fitter.slope(), 0.0f);
  EXPECT_EQ(fitter.intercept(), 0.0f);
}

// Points in one column give vertical candidates, scored as the line y = 0: it holds the two
// points within 0.3 of zero, more than any other candidate.
TEST(RansacFitTest, VerticalCandidateCountsAsTheLineYEqualsZero) {
  RansacSeedOverride seed(9);
  std::vector<cv::Point2f> points{{5, -0.25f}, {5, 0.25f}, {5, 7}, {5, 14}};
  RansacLineFitter fitter(0.3f);
  fitter.fit(points);
  EXPECT_EQ(fitter.slope(), 0.0f);
  EXPECT_EQ(fitter.intercept(), 0.0f);
}

TEST(RansacFitTest, SeedOverrideMakesFitsRepeatableAndNests) {
  std::vector<cv::Point2f> points;
  std::mt19937 random(2);
  std::normal_distribution<float> noise(0.0f, 0.5f);
  // The noise is wider than the threshold of 0.3, so the result depends on which points are drawn
  // and equal results do show equal seeds.
  for (int x = 0; x < 900; ++x) points.emplace_back(x, 0.1f * x + noise(random));
  auto fit = [&] {
    RansacLineFitter fitter(0.3f);
    fitter.fit(points);
    return std::make_pair(fitter.slope(), fitter.intercept());
  };
  {
    RansacSeedOverride outer(17);
    const auto first = fit();
    // Equal only if a new fit starts again from the seed instead of continuing the sequence of the
    // previous one.
    EXPECT_EQ(fit(), first);
    EXPECT_EQ(ransacSeed(), 17u);
    {
      RansacSeedOverride inner(18);
      EXPECT_EQ(ransacSeed(), 18u);
    }
    // The end of the inner override brings back the outer seed, not the clock.
    EXPECT_EQ(ransacSeed(), 17u);
  }
  // Without an override the seed is the clock in 0.1 us ticks.
  const uint32_t a = ransacSeed();
  uint32_t b = a;
  // Two reads can fall into the same tick, so the clock is read until it moves, with a bound that
  // keeps a stuck seed from hanging the test.
  for (int i = 0; i < 1000000 && b == a; ++i) b = ransacSeed();
  EXPECT_NE(a, b);
}

// Builds one point per row as x, y, z in 32-bit floats. Row i stands at x = i / side and y = i %
// side, so with side 30 row 31 is the point (1, 1).
cv::Mat gridPoints(int side, float (*z)(float, float)) {
  cv::Mat points(side * side, 3, CV_32F);
  for (int i = 0; i < side * side; ++i) {
    const float x = static_cast<float>(i / side), y = static_cast<float>(i % side);
    points.at<float>(i, 0) = x;
    points.at<float>(i, 1) = y;
    points.at<float>(i, 2) = z(x, y);
  }
  return points;
}

TEST(RansacFitTest, PlaneIgnoresOutliersAndNanPoints) {
  RansacSeedOverride seed(4);
  cv::Mat points = gridPoints(30, [](float x, float y) { return 0.5f * x - 0.2f * y + 3.0f; });
  for (int i = 0; i < points.rows; i += 7) points.at<float>(i, 2) += 40.0f;
  // The NaN values go in after the outliers, so a row in both series, such as row 14, ends as NaN.
  for (int i = 3; i < points.rows; i += 11) points.at<float>(i, 2) = kNan;
  RansacPlaneFitter fitter;
  fitter.fit(points);
  cv::Vec4f plane = fitter.plane();
  ASSERT_GT(std::fabs(plane[2]), 0.1f);
  // The plane is a x + b y + c z + d = 0 with either sign of its normal; dividing by -c removes
  // that choice and gives the form of the input. The check above keeps c away from zero.
  plane *= -1.0f / plane[2];  // as z = a x + b y + d
  EXPECT_NEAR(plane[0], 0.5, 1e-3);
  EXPECT_NEAR(plane[1], -0.2, 1e-3);
  EXPECT_NEAR(plane[3], 3.0, 0.02);
  // Read again from the fitter, since the copy was rescaled: the normal it returns has length 1.
  EXPECT_NEAR(std::hypot(fitter.plane()[0], fitter.plane()[1], fitter.plane()[2]), 1.0, 1e-5);
}

TEST(RansacFitTest, PlaneOfOnlyNanPointsIsZero) {
  RansacSeedOverride seed(4);
  RansacPlaneFitter fitter;
  fitter.fit(gridPoints(5, [](float, float) { return kNan; }));
  // Four zeros cannot be confused with a fitted plane, whose normal has length 1.
  EXPECT_EQ(fitter.plane(), cv::Vec4f(0, 0, 0, 0));
}

TEST(RansacFitTest, PlaneRefusesAnotherShape) {
  RansacPlaneFitter fitter;
  // One matrix has two columns, the other three columns of doubles; both are refused by an
  // exception and not converted.
  EXPECT_THROW(fitter.fit(cv::Mat(4, 2, CV_32F, cv::Scalar(0))), cv::Exception);
  EXPECT_THROW(fitter.fit(cv::Mat(4, 3, CV_64F, cv::Scalar(0))), cv::Exception);
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
