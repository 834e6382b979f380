#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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
