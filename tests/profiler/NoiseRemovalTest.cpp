#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>

#include "profiler/MatTestSupport.h"
#include "profiler/NoiseRemoval.h"

namespace vantrel {
namespace orbisk {
namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();

// The filter written the plain way: one centre at a time, window rows top to bottom and columns
// left to right, every lookup computed on the spot.
cv::Mat referenceFilter(const cv::Mat& depth, float sigmaRangeValue) {
  const int radius = 4, lutSize = 32;
  const float n = 3;
  DepthBilateralFilter filter(sigmaRangeValue, depth.cols * (1.0f / 4096));
  const float sigmaSpace = filter.spaceSigma(), sigmaRange = filter.rangeSigma();
  cv::Mat padded;
  cv::copyMakeBorder(depth, padded, radius, radius, radius, radius, cv::BORDER_CONSTANT, 0);
  cv::Mat out(depth.size(), CV_32F, cv::Scalar(kNan));
  for (int y = 0; y < depth.rows; ++y) {
    for (int x = 0; x < depth.cols; ++x) {
      const float c = padded.at<float>(y + radius, x + radius);
      if (std::isnan(c)) continue;
      float s = 0, w = 0;
      for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
          const float d = padded.at<float>(y + radius + dy, x + radius + dx);
          if (std::isnan(d)) continue;
          const float diff = std::fabs(d - c);
          // Two equal infinities differ by NaN, which is no distance below the cut-off.
          const float g = !(diff < n * sigmaRange)
                              ? 0.0f
                              : filter.rangeTable()[static_cast<int>(
                                    diff / (static_cast<float>(lutSize) / (n * sigmaRange)))];
          const float e = static_cast<float>(std::sqrt(double(dy * dy + dx * dx)));
          const float h = e >= n * sigmaSpace
                              ? 0.0f
                              : filter.spaceTable()[static_cast<int>(
                                    e / (static_cast<float>(lutSize) / (n * sigmaSpace)))];
          s += g * d * h;
          w += h * g;
        }
      }
      out.at<float>(y, x) = static_cast<double>(w) <= 1e-8 ? 0.0f : s / w;
    }
  }
  return out;
}

cv::Mat nanRow(int cols) { return cv::Mat(1, cols, CV_32F, cv::Scalar(kNan)); }

TEST(NoiseRemovalTest, GaussianTablesFollowTheirSigma) {
  const auto range = gaussianTable(0.2f);
  EXPECT_FLOAT_EQ(range[0], 1.9947114f);
  for (int i = 1; i < 32; ++i) EXPECT_LT(range[i], range[i - 1]) << i;
  // Entry i belongs to the distance 3 * sigma * i / 32: entry 16 is at 1.5 sigma.
  EXPECT_NEAR(range[16] / range[0], std::exp(-1.125), 1e-6);
  for (float tiny : {0.0f, 1e-8f, -1e-8f}) {
    for (float entry : gaussianTable(tiny)) EXPECT_EQ(entry, 0.0f) << tiny;
  }
}

TEST(NoiseRemovalTest, SigmasFollowTheSettingAndTheMapWidth) {
  struct Case {
    float sigmaRange;
    float spaceScale;
    float expectedRange;
    float expectedSpace;
  };
  const Case cases[] = {
      {0.2f, 1.0f, 0.2f, 4.0f},  {0.0f, 0.5f, 0.2f, 2.0f}, {-3.0f, 0.0f, 0.2f, 4.0f},
      {1.5f, -1.0f, 1.5f, 4.0f}, {0.7f, 2.0f, 0.7f, 8.0f},
  };
  for (const Case& c : cases) {
    DepthBilateralFilter filter(c.sigmaRange, c.spaceScale);
    EXPECT_EQ(filter.rangeSigma(), c.expectedRange) << c.sigmaRange << " " << c.spaceScale;
    EXPECT_EQ(filter.spaceSigma(), c.expectedSpace) << c.sigmaRange << " " << c.spaceScale;
  }
}

// Isolated points in a wide NaN row: NaN neighbours never count, the zero rows of the border
// count only for a centre within 0.6 of zero, and two close points blend.
TEST(NoiseRemovalTest, IsolatedPointsInAWideNanRow) {
  cv::Mat row = nanRow(4096);
  row.at<float>(0, 100) = 0.3f;   // near zero: the border rows take part
  row.at<float>(0, 1000) = 5.0f;  // alone: keeps its value
  row.at<float>(0, 2000) = 5.0f;  // two neighbours within 0.6 of each other
  row.at<float>(0, 2001) = 5.2f;
  row.at<float>(0, 3000) = 7.0f;  // a neighbour more than 0.6 away counts no more
  row.at<float>(0, 3001) = 7.7f;
  const cv::Mat input = row.clone();
  DepthBilateralFilter filter(0.2f, 1.0f);
  const cv::Mat out = filter.apply(row);
  ASSERT_EQ(out.size(), row.size());
  EXPECT_TRUE(bitIdentical(row, input)) << "the input is not modified";

  // sigmaSpace 4: the space index is trunc(0.375 * distance), 0, 1 or 2 in the window.
  const auto& space = filter.spaceTable();
  double borderWeight = 0;  // the 8 zero rows of the border inside the window
  for (int dy = -4; dy <= 4; ++dy) {
    for (int dx = -4; dx <= 4; ++dx) {
      if (dy == 0) continue;
      borderWeight += space[static_cast<int>(0.375 * std::sqrt(double(dy * dy + dx * dx)))];
    }
  }
  EXPECT_NEAR(out.at<float>(0, 100), 0.3 * space[0] / (space[0] + borderWeight), 1e-6);
  EXPECT_FLOAT_EQ(out.at<float>(0, 1000), 5.0f);
  // Both neighbours at distance 1 share table entry 0, so they average evenly.
  EXPECT_FLOAT_EQ(out.at<float>(0, 2000), 5.1f);
  EXPECT_FLOAT_EQ(out.at<float>(0, 2001), 5.1f);
  EXPECT_FLOAT_EQ(out.at<float>(0, 3000), 7.0f);
  EXPECT_FLOAT_EQ(out.at<float>(0, 3001), 7.7f);
  for (int x : {0, 99, 101, 999, 1999, 2002, 4095}) {
    EXPECT_TRUE(std::isnan(out.at<float>(0, x))) << x;
  }
}

// A step edge higher than the range cut-off stays sharp: each side sees only its own side.
TEST(NoiseRemovalTest, StepEdgeStaysSharp) {
  cv::Mat depth(12, 4096, CV_32F);
  depth.colRange(0, 2048).setTo(10.0f);
  depth.colRange(2048, 4096).setTo(20.0f);
  const cv::Mat out = DepthBilateralFilter(0.2f, 1.0f).apply(depth);
  for (int y = 0; y < depth.rows; ++y) {
    for (int x : {0, 2043, 2047, 2048, 2052, 4095}) {
      EXPECT_NEAR(out.at<float>(y, x), depth.at<float>(y, x), 1e-4) << y << "," << x;
    }
  }
}

TEST(NoiseRemovalTest, NoisySurfaceIsSmoothed) {
  cv::Mat depth(40, 4096, CV_32F);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
  for (int y = 0; y < depth.rows; ++y) {
    for (int x = 0; x < depth.cols; ++x) depth.at<float>(y, x) = 50.0f + noise(random);
  }
  const cv::Mat out = DepthBilateralFilter(0.2f, 1.0f).apply(depth);
  cv::Scalar inMean, inDev, outMean, outDev;
  const cv::Rect inner(8, 8, 4080, 24);
  cv::meanStdDev(depth(inner), inMean, inDev);
  cv::meanStdDev(out(inner), outMean, outDev);
  EXPECT_NEAR(outMean[0], 50.0, 0.01);
  EXPECT_LT(outDev[0], inDev[0] / 4);
}

// Rows run side by side and centres are vectorised, yet every value is the same float sum as
// the plain centre-by-centre filter gives.
TEST(NoiseRemovalTest, EveryValueIsBitIdenticalToThePlainOrderOfSummation) {
  struct Case {
    int rows, cols;
    float sigmaRange;
  };
  const Case cases[] = {
      {7, 333, 0.2f}, {23, 4096, 0.2f}, {16, 2500, 1.7f}, {3, 9000, 6.0f}, {1, 5, 0.05f}};
  std::mt19937 random(11);
  for (const Case& c : cases) {
    cv::Mat depth(c.rows, c.cols, CV_32F);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    std::uniform_int_distribution<int> hole(0, 9);
    for (int y = 0; y < c.rows; ++y) {
      for (int x = 0; x < c.cols; ++x) {
        depth.at<float>(y, x) = hole(random) == 0 ? kNan : value(random) + 0.001f * x;
      }
    }
    const cv::Mat out = DepthBilateralFilter(c.sigmaRange, c.cols / 4096.0f).apply(depth);
    EXPECT_TRUE(bitIdentical(out, referenceFilter(depth, c.sigmaRange)))
        << c.rows << "x" << c.cols << " sigma " << c.sigmaRange;
  }
}

// Values the vectorised loops treat with care: infinities (whose products with a zero weight
// are NaN), signed zeros, magnitudes whose weighted products overflow, and neighbours exactly at
// the range cut-off or one step beside it. Rows with and without such values alternate, so
// every kind of window meets every other.
TEST(NoiseRemovalTest, ExtremeValuesGiveTheSameBitsAsThePlainOrderOfSummation) {
  const float inf = std::numeric_limits<float>::infinity();
  const float big = std::numeric_limits<float>::max();
  for (const float sigmaRange : {0.2f, 2.5f, 6.0f}) {
    const float reach = 3 * sigmaRange;
    const float special[] = {inf,
                             -inf,
                             -0.0f,
                             0.0f,
                             big,
                             -big,
                             big / 2,
                             reach,
                             std::nextafter(reach, 0.0f),
                             std::nextafter(reach, 2 * reach),
                             -reach,
                             1.0f + reach,
                             std::nextafter(1.0f + reach, 0.0f),
                             kNan};
    const int rows = 40, cols = 300;
    cv::Mat depth(rows, cols, CV_32F);
    std::mt19937 random(3);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(special)) - 1);
    std::uniform_int_distribution<int> odds(0, 7);
    for (int y = 0; y < rows; ++y) {
      // Rows 10 to 29 hold no infinity; the others hold every kind of value.
      const bool withInfinities = y < 10 || y >= 30;
      for (int x = 0; x < cols; ++x) {
        float v = odds(random) == 0 ? special[pick(random)] : 1.0f;
        if (!withInfinities && std::isinf(v)) v = 1.0f;
        depth.at<float>(y, x) = v;
      }
    }
    const cv::Mat out = DepthBilateralFilter(sigmaRange, cols / 4096.0f).apply(depth);
    EXPECT_TRUE(bitIdentical(out, referenceFilter(depth, sigmaRange))) << "sigma " << sigmaRange;
  }
}

// The table index grows as the distance times n * sigma / N; the check keeps it inside the
// tables by refusing wide maps and large range sigmas.
TEST(NoiseRemovalTest, RefusesWideMapsAndLargeSigmas) {
  struct Case {
    int cols;
    float sigmaRange;
    bool refused;
  };
  const Case cases[] = {
      {10750, 0.2f, false}, {10751, 0.2f, true},  {12000, 0.2f, true},
      {64, 10.498f, false}, {64, 10.4987f, true}, {64, 50.0f, true},
  };
  for (const Case& c : cases) {
    cv::Mat depth(2, c.cols, CV_32F, cv::Scalar(1.0f));
    const cv::Mat out = DepthBilateralFilter(c.sigmaRange, c.cols / 4096.0f).apply(depth);
    EXPECT_EQ(out.empty(), c.refused) << c.cols << " columns, sigma " << c.sigmaRange;
    if (!c.refused) {
      EXPECT_EQ(out.size(), depth.size());
    }
  }
}

TEST(NoiseRemovalTest, SetsFourThreadsOnTheCallingThread) {
  omp_set_num_threads(1);
  cv::Mat depth(5, 50, CV_32F, cv::Scalar(1.0f));
  ASSERT_FALSE(DepthBilateralFilter(0.2f, 50 / 4096.0f).apply(depth).empty());
  EXPECT_EQ(omp_get_max_threads(), 4);
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
