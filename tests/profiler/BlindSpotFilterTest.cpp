#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <random>
#include <set>
#include <utility>

#include "profiler/BlindSpotFilter.h"

namespace vantrel {
namespace orbisk {
namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();

TEST(BlindSpotFilterTest, SettingsFromTheRawValues) {
  struct Case {
    int level, direction;
    double angle, interval;
    float expectedAngle, expectedInterval;
    bool expectedForward;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 30.0f, 0.12f, true},      {2, 1, 45, 200, 45.0f, 0.2f, false},
      {7, 2, 0, 50, 30.0f, 0.05f, false},    {1, 0, 10, 0, 10.0f, 0.12f, true},
      {0, 0, 30, -120, 30.0f, -0.12f, true},
  };
  for (const Case& c : cases) {
    const BlindSpotFilterSettings s =
        blindSpotFilterSettingsFrom(c.level, c.direction, c.angle, c.interval);
    EXPECT_EQ(s.level, c.level);
    EXPECT_FLOAT_EQ(s.measureAngleDeg, c.expectedAngle) << c.angle;
    EXPECT_FLOAT_EQ(s.interval, c.expectedInterval) << c.interval;
    EXPECT_EQ(s.moveDirection, c.expectedForward) << c.direction;
  }
  const BlindSpotFilterSettings unread = readBlindSpotFilterSettings(nullptr);
  EXPECT_EQ(unread.level, 0);
  EXPECT_TRUE(unread.moveDirection);
  EXPECT_FLOAT_EQ(unread.measureAngleDeg, 30.0f);
  EXPECT_FLOAT_EQ(unread.interval, 0.12f);
}

// 60 profiles of 400 points: background at depth 0 in columns 0..199, an object in columns
// 200..399 whose top falls from 10 to 5 at profile 30.
cv::Mat fallingEdge() {
  cv::Mat depth(60, 400, CV_32F, cv::Scalar(0.0f));
  depth(cv::Rect(200, 0, 200, 30)).setTo(10.0f);
  depth(cv::Rect(200, 30, 200, 30)).setTo(5.0f);
  return depth;
}

std::set<std::pair<int, int>> cleared(const cv::Mat& before, const cv::Mat& after) {
  std::set<std::pair<int, int>> cells;
  for (int y = 0; y < before.rows; ++y) {
    for (int x = 0; x < before.cols; ++x) {
      const bool was = !std::isnan(before.at<float>(y, x));
      const bool is = !std::isnan(after.at<float>(y, x));
      if (!was) {
        EXPECT_FALSE(is) << "a NaN stays NaN";
        continue;
      }
      if (!is) cells.insert({y, x});
      if (is) {
        EXPECT_EQ(after.at<float>(y, x), before.at<float>(y, x)) << y << "," << x;
      }
    }
  }
  return cells;
}

// Level 2 tests every column. The object's points within 75 columns of its side see the
// background in their height range (g = 12), so a triangle reaching 57 profiles forward; profile
// 30's top at 5 lies inside it for profiles 6..29 (profile 5's hypotenuse has fallen to 4.80 by
// profile 30). The high top farther from the side has g = 0 and is never marked.
TEST(BlindSpotFilterTest, ClearsTheShadowedSideOfAStepEdge) {
  const cv::Mat depth = fallingEdge();
  const cv::Mat input = depth.clone();
  const cv::Mat out = BlindSpotFilter(blindSpotFilterSettingsFrom(2, 0, 0, 0)).apply(depth);
  EXPECT_EQ(cv::norm(depth, input, cv::NORM_INF), 0) << "the input is not modified";
  std::set<std::pair<int, int>> expected;
  for (int y = 6; y < 30; ++y) {
    for (int x = 200; x < 275; ++x) expected.insert({y, x});
  }
  EXPECT_EQ(cleared(depth, out), expected);
}

TEST(BlindSpotFilterTest, NothingIsClearedInTheOtherDirection) {
  const cv::Mat depth = fallingEdge();
  const cv::Mat out = BlindSpotFilter(blindSpotFilterSettingsFrom(2, 1, 0, 0)).apply(depth);
  EXPECT_TRUE(cleared(depth, out).empty());
  // The mirrored scene (the top rising at profile 30) is cleared when scanning backwards.
  cv::Mat rising;
  cv::flip(depth, rising, 0);
  const cv::Mat back = BlindSpotFilter(blindSpotFilterSettingsFrom(2, 1, 0, 0)).apply(rising);
  std::set<std::pair<int, int>> expected;
  for (int y = 30; y < 54; ++y) {
    for (int x = 200; x < 275; ++x) expected.insert({y, x});
  }
  EXPECT_EQ(cleared(rising, back), expected);
}

// Level 0 tests every fourth column and, around a hit, the three columns on either side in full
// resolution, which here reaches three background columns beside the object.
TEST(BlindSpotFilterTest, CoarseLevelExaminesTheColumnsAroundAHit) {
  const cv::Mat depth = fallingEdge();
  const auto cells =
      cleared(depth, BlindSpotFilter(blindSpotFilterSettingsFrom(0, 0, 0, 0)).apply(depth));
  ASSERT_FALSE(cells.empty());
  for (int x = 200; x < 370; ++x) EXPECT_TRUE(cells.count({20, x})) << x;
  for (int x : {197, 198, 199}) EXPECT_TRUE(cells.count({29, x})) << x;
  for (const auto& cell : cells) {
    EXPECT_GE(cell.second, 197) << cell.first;
    EXPECT_LT(cell.second, 380) << cell.first;
    if (cell.second >= 200) {
      EXPECT_GE(cell.first, 6);
    }
  }
}

TEST(BlindSpotFilterTest, ScenesThatMarkNothing) {
  struct Case {
    const char* name;
    cv::Mat depth;
    BlindSpotFilterSettings settings;
  };
  cv::Mat flat(30, 64, CV_32F, cv::Scalar(3.0f));
  cv::Mat empty(30, 64, CV_32F, cv::Scalar(kNan));
  const Case cases[] = {
      {"flat surface", flat, blindSpotFilterSettingsFrom(2, 0, 0, 0)},
      {"no valid point", empty, blindSpotFilterSettingsFrom(0, 0, 0, 0)},
      {"negative interval", fallingEdge(), blindSpotFilterSettingsFrom(2, 0, 0, -120)},
  };
  for (const Case& c : cases) {
    const cv::Mat out = BlindSpotFilter(c.settings).apply(c.depth);
    ASSERT_EQ(out.size(), c.depth.size()) << c.name;
    EXPECT_NE(out.data, c.depth.data) << c.name << ": a copy";
    EXPECT_TRUE(cleared(c.depth, out).empty()) << c.name;
  }
}

// An object of height 0.1 ending at profile 30: g = 0.12, so the reach is trunc(tan(angle))
// rows. At 60 degrees that is 1, and forward scanning then looks at no row; at 65 degrees it
// is 2, and profile 29 sees the background of profile 30 inside its triangle.
TEST(BlindSpotFilterTest, ForwardReachOfOneRowScansNothing) {
  cv::Mat depth(40, 300, CV_32F, cv::Scalar(0.0f));
  depth(cv::Rect(200, 0, 100, 30)).setTo(0.1f);
  const cv::Mat at60 = BlindSpotFilter(blindSpotFilterSettingsFrom(2, 0, 60, 0)).apply(depth);
  EXPECT_TRUE(cleared(depth, at60).empty());
  const auto at65 =
      cleared(depth, BlindSpotFilter(blindSpotFilterSettingsFrom(2, 0, 65, 0)).apply(depth));
  ASSERT_FALSE(at65.empty());
  for (const auto& cell : at65) EXPECT_EQ(cell.first, 29) << cell.second;
}

// The filter written the plain way, one point at a time.
cv::Mat referenceFilter(const cv::Mat& depth, const BlindSpotFilterSettings& s) {
  struct Level {
    int window, step, scale;
    float factor;
  };
  const Level levels[] = {{90, 15, 4, 1.1f}, {100, 10, 2, 1.2f}, {150, 10, 1, 1.2f}};
  const Level level = s.level >= 0 && s.level <= 2 ? levels[s.level] : Level{100, 10, 2, 1.1f};
  cv::Mat out = depth.clone();
  const cv::Mat full = depth.clone();
  cv::Mat small;
  cv::resize(out, small, cv::Size(), 1.0 / level.scale, 1.0, cv::INTER_NEAREST);
  const float tangent = std::tan(static_cast<float>(s.measureAngleDeg * 0.017453292519943295));
  struct P {
    float y, z;
  };
  auto test = [&](const cv::Mat& m, int j, int i, P a, P b, P c) {
    const int n = static_cast<int>(std::trunc(std::fabs(b.y - c.y) / s.interval));
    const int first = s.moveDirection ? i + 1 : std::max(0, i - n);
    const int last = s.moveDirection ? std::min(m.rows, i + n) : i;
    for (int r = first; r < last; ++r) {
      const float w = m.at<float>(r, j);
      if (std::isnan(w)) continue;
      const P p{r * s.interval, w};
      const float t = (a.z - p.z) * (a.y - b.y) - (a.y - p.y) * (a.z - b.z);
      const float u = (c.y - a.y) * (c.z - p.z) - (c.y - p.y) * (c.z - a.z);
      const float v = (b.z - p.z) * (b.y - c.y) - (b.y - p.y) * (b.z - c.z);
      if ((t >= 0 && u >= 0 && v >= 0) || (t <= 0 && u <= 0 && v <= 0)) return true;
    }
    return false;
  };
  for (int i = 0; i < small.rows; ++i) {
    for (int x = 0; x < small.cols; ++x) {
      const float v = small.at<float>(i, x);
      if (std::isnan(v)) continue;
      float lo = v, hi = v;
      for (int k = std::max(0, x - level.window / 2);
           k <= std::min(small.cols - 1, x + level.window / 2); k += level.step) {
        const float w = small.at<float>(i, k);
        if (std::isnan(w)) continue;
        lo = std::min(lo, w);
        hi = std::max(hi, w);
      }
      const float g = (hi - lo) * level.factor;
      const float y = i * s.interval;
      const P a{y, v}, b{y, v - g}, c{s.moveDirection ? y + g * tangent : y - g * tangent, v - g};
      if (!test(small, x, i, a, b, c)) continue;
      const int col = x * level.scale;
      out.at<float>(i, col) = kNan;
      for (int j = std::max(0, col - (level.scale - 1));
           j <= std::min(full.cols - 1, col + (level.scale - 1)); ++j) {
        if (j != col && !std::isnan(full.at<float>(i, j)) && test(full, j, i, a, b, c)) {
          out.at<float>(i, j) = kNan;
        }
      }
    }
  }
  return out;
}

// Columns are tested eight at a time; every level, both directions and a map whose width
// leaves a partial block must clear exactly the points that the plain filter clears.
TEST(BlindSpotFilterTest, ClearsTheSamePointsAsThePlainFilter) {
  cv::Mat depth(80, 403, CV_32F);
  std::mt19937 random(3);
  std::normal_distribution<float> noise(0.0f, 0.3f);
  for (int y = 0; y < depth.rows; ++y) {
    for (int x = 0; x < depth.cols; ++x) {
      float z = 5.0f * std::sin(x * 0.05f) + noise(random);
      if (x > 120 && x < 300 && y > 20 && y < 60) z += 8.0f + 0.05f * (y - 20);
      depth.at<float>(y, x) = (x * 7 + y * 11) % 37 == 0 ? kNan : z;
    }
  }
  for (int level : {0, 1, 2, 5}) {
    for (int direction : {0, 1}) {
      const BlindSpotFilterSettings settings =
          blindSpotFilterSettingsFrom(level, direction, 35, 100);
      const cv::Mat expected = referenceFilter(depth, settings);
      const cv::Mat out = BlindSpotFilter(settings).apply(depth);
      int differences = 0, clearedCount = 0;
      for (int y = 0; y < depth.rows; ++y) {
        for (int x = 0; x < depth.cols; ++x) {
          const float a = out.at<float>(y, x), b = expected.at<float>(y, x);
          clearedCount += std::isnan(a) && !std::isnan(depth.at<float>(y, x));
          differences += !(a == b || (std::isnan(a) && std::isnan(b)));
        }
      }
      EXPECT_EQ(differences, 0) << "level " << level << " direction " << direction;
      EXPECT_GT(clearedCount, 0) << "level " << level << " direction " << direction;
    }
  }
}

TEST(BlindSpotFilterTest, MapsNarrowerThanTheColumnScaleAreRefused) {
  struct Case {
    int columns;
    int level;
    bool throws;
  };
  const Case cases[] = {{1, 0, true}, {2, 0, true},  {3, 0, false},
                        {1, 1, true}, {2, 1, false}, {1, 2, false}};
  for (const Case& c : cases) {
    const cv::Mat depth(4, c.columns, CV_32F, cv::Scalar(1.0f));
    const BlindSpotFilter filter(blindSpotFilterSettingsFrom(c.level, 0, 0, 0));
    if (c.throws) {
      EXPECT_THROW(filter.apply(depth), cv::Exception) << c.columns << " level " << c.level;
    } else {
      EXPECT_EQ(filter.apply(depth).size(), depth.size()) << c.columns << " level " << c.level;
    }
  }
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
