#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ScrambledGeometry.h"
#include "camera/OrthogonalDepthMap.h"

namespace vantrel {
namespace orbisk {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

LensIntrinsics unitLens() {
  LensIntrinsics lens;
  lens.fx = lens.fy = 1000;
  return lens;
}

Array2D<PointXYZ> invalidCloud(uint64_t width, uint64_t height) {
  Array2D<PointXYZ> cloud(width, height);
  for (uint64_t i = 0; i < cloud.size(); ++i) cloud[i] = PointXYZ{0, 0, kNaN};
  return cloud;
}

TEST(OrthogonalDepthMap, SinglePointLandsOnItsCell) {
  Array2D<PointXYZ> cloud = invalidCloud(21, 41);
  cloud.at(3, 3) = PointXYZ{10, 20, 500};
  Array2D<PointZ> map;
  double xScale = 0, yScale = 0, xOffset = 1, yOffset = 1;
  ASSERT_TRUE(computeOrthogonalDepthMap(unitLens(), cloud, map, xScale, yScale, xOffset, yOffset));
  EXPECT_DOUBLE_EQ(0.5, xScale);
  EXPECT_DOUBLE_EQ(0.5, yScale);
  EXPECT_EQ(0.0, xOffset);
  EXPECT_EQ(0.0, yOffset);
  ASSERT_EQ(21u, map.width());
  ASSERT_EQ(41u, map.height());
  for (uint64_t r = 0; r < 41; ++r) {
    for (uint64_t c = 0; c < 21; ++c) {
      if (r == 40 && c == 20) {
        EXPECT_EQ(500.0f, map.at(r, c).z);
      } else {
        EXPECT_TRUE(std::isnan(map.at(r, c).z)) << "row " << r << " col " << c;
      }
    }
  }
}

TEST(OrthogonalDepthMap, CellsKeepTheNearestOfTheirFootprints) {
  // Scale 0.5 from the farthest point (z 500); the grid is 4 columns by 3 rows.
  Array2D<PointXYZ> cloud = invalidCloud(4, 3);
  cloud[0] = PointXYZ{0, 0, 500};          // cell (0, 0)
  cloud[1] = PointXYZ{0.25f, 0.25f, 400};  // u = v = 0.5: cells (0..1, 0..1)
  cloud[2] = PointXYZ{0.5f, 0, 450};       // u = 1, v = 0: cell (0, 1) only
  cloud[3] = PointXYZ{0.5f, 0.5f, 350};    // cell (1, 1)
  cloud[4] = PointXYZ{1.75f, 0, 300};      // u = 3.5: ceil reaches column 4, skipped
  cloud[5] = PointXYZ{-0.25f, 0, 300};     // negative column, skipped
  cloud[6] = PointXYZ{1e30f, 0, 300};      // far outside (no integer conversion), skipped
  cloud[7] = PointXYZ{kNaN, 0, 300};       // NaN position, skipped
  cloud[8] = PointXYZ{0.5f, 0.5f, 0};      // depth 0, skipped
  Array2D<PointZ> map;
  double xScale, yScale, xOffset, yOffset;
  ASSERT_TRUE(computeOrthogonalDepthMap(unitLens(), cloud, map, xScale, yScale, xOffset, yOffset));
  struct Case {
    uint64_t row, col;
    float z;  // NaN: empty
  };
  const Case cases[] = {{0, 0, 400},  {0, 1, 400},  {1, 0, 400},  {1, 1, 350}, {0, 2, kNaN},
                        {0, 3, kNaN}, {1, 3, kNaN}, {2, 0, kNaN}, {2, 3, kNaN}};
  for (const Case& c : cases) {
    const float z = map.at(c.row, c.col).z;
    if (std::isnan(c.z)) {
      EXPECT_TRUE(std::isnan(z)) << "row " << c.row << " col " << c.col << " holds " << z;
    } else {
      EXPECT_EQ(c.z, z) << "row " << c.row << " col " << c.col;
    }
  }
}

TEST(OrthogonalDepthMap, PrincipalPointGivesOffsets) {
  LensIntrinsics lens = unitLens();
  lens.cx = 2;
  lens.cy = 1;
  Array2D<PointXYZ> cloud = invalidCloud(5, 3);
  cloud[0] = PointXYZ{0, 0, 1000};  // x = y = 0 lands on the principal point (row 1, col 2)
  Array2D<PointZ> map;
  double xScale, yScale, xOffset, yOffset;
  ASSERT_TRUE(computeOrthogonalDepthMap(lens, cloud, map, xScale, yScale, xOffset, yOffset));
  EXPECT_DOUBLE_EQ(-2.0, xOffset);
  EXPECT_DOUBLE_EQ(-1.0, yOffset);
  EXPECT_EQ(1000.0f, map.at(1, 2).z);
}

TEST(OrthogonalDepthMap, InfiniteDepthGivesInfiniteScalesAndNoCrash) {
  Array2D<PointXYZ> cloud = invalidCloud(3, 3);
  cloud[0] = PointXYZ{0, 0, std::numeric_limits<float>::infinity()};
  cloud[1] = PointXYZ{1, 1, 500};
  LensIntrinsics lens = unitLens();
  lens.cx = 1;
  Array2D<PointZ> map;
  double xScale, yScale, xOffset, yOffset;
  // Every position becomes NaN or infinite: nothing reaches the grid.
  ASSERT_TRUE(computeOrthogonalDepthMap(lens, cloud, map, xScale, yScale, xOffset, yOffset));
  EXPECT_TRUE(std::isinf(xScale));
  for (uint64_t i = 0; i < map.size(); ++i) EXPECT_TRUE(std::isnan(map[i].z)) << "cell " << i;
}

// Every bit of the map of a scrambled cloud: nearest depths of cells reached once, twice (whole
// and half positions) or many times, empty cells, and points skipped for their depth or position.
TEST(OrthogonalDepthMap, ExactMapOfAScrambledCloudIsPinned) {
  const Array2D<PointXYZ> cloud = testsupport::scrambledCloud(40, 30);
  LensIntrinsics lens;
  lens.fx = lens.fy = 512;
  lens.cx = lens.cy = 2;
  Array2D<PointZ> map;
  double xScale = 0, yScale = 0, xOffset = 0, yOffset = 0;
  ASSERT_TRUE(computeOrthogonalDepthMap(lens, cloud, map, xScale, yScale, xOffset, yOffset));
  EXPECT_EQ(2.0, xScale);
  EXPECT_EQ(2.0, yScale);
  EXPECT_EQ(-4.0, xOffset);
  EXPECT_EQ(-4.0, yOffset);
  ASSERT_EQ(40u, map.width());
  ASSERT_EQ(30u, map.height());
  uint64_t empty = 0;
  for (uint64_t i = 0; i < map.size(); ++i) empty += std::isnan(map[i].z);
  EXPECT_EQ(196u, empty);
  EXPECT_EQ(17484367844918910379ull, testsupport::fingerprint(map.data(), map.size()));
}

TEST(OrthogonalDepthMap, RefusalsWriteNothingOrOnlyTheScales) {
  Array2D<PointZ> map;
  double xScale = 7, yScale = 7, xOffset = 7, yOffset = 7;
  Array2D<PointXYZ> cloud = invalidCloud(3, 2);
  LensIntrinsics zero = unitLens();
  zero.fy = 0;
  EXPECT_FALSE(computeOrthogonalDepthMap(zero, cloud, map, xScale, yScale, xOffset, yOffset));
  EXPECT_FALSE(computeOrthogonalDepthMap(unitLens(), Array2D<PointXYZ>(), map, xScale, yScale,
                                         xOffset, yOffset));
  EXPECT_EQ(7.0, xScale);
  EXPECT_TRUE(map.isEmpty());

  // Only invalid and zero depths: scales 0, offsets unwritten, a map of zeros.
  cloud[1].z = 0;
  EXPECT_FALSE(computeOrthogonalDepthMap(unitLens(), cloud, map, xScale, yScale, xOffset, yOffset));
  EXPECT_EQ(0.0, xScale);
  EXPECT_EQ(0.0, yScale);
  EXPECT_EQ(7.0, xOffset);
  ASSERT_EQ(3u, map.width());
  for (uint64_t i = 0; i < map.size(); ++i) EXPECT_EQ(0.0f, map[i].z) << "cell " << i;
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
