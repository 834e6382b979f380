/*
 * Checks the back-projection of a depth map into a point cloud with hand-worked pixels: x =
 * (column - cx) * z / fx and y = (row - cy) * z / fy, with z carried over. Invalid depth and
 * unusable focal lengths are covered too. Each test fills a small map, converts it once and reads
 * the cloud by row and column.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "camera/DepthToPointCloud.h"

namespace vantrel {
namespace orbisk {
namespace {

LensIntrinsics lens(double fx, double fy, double cx, double cy) {
  LensIntrinsics l;
  l.fx = fx;
  l.fy = fy;
  l.cx = cx;
  l.cy = cy;
  return l;
}

TEST(DepthToPointCloud, BackProjectsKnownPixels) {
  // fx and fy differ and the map is wider than tall, so swapped axes or focal lengths show.
  Array2D<PointZ> depth(8, 5);
  for (uint64_t i = 0; i < depth.size(); ++i) depth[i].z = 1000;
  // At half the depth the offsets halve too: x is (7 - 3) * 500 / 2000 = 1 and y is (4 - 2) * 500
  // / 1000 = 1.
  depth.at(4, 7).z = 500;
  depth.at(0, 0).z = std::numeric_limits<float>::quiet_NaN();
  Array2D<PointXYZ> cloud;
  ASSERT_TRUE(depthToPointCloud(depth, lens(2000, 1000, 3, 2), cloud));
  ASSERT_EQ(8u, cloud.width());
  ASSERT_EQ(5u, cloud.height());

  struct Case {
    uint64_t row, col;
    float x, y, z;
  };
  const Case cases[] = {
      {2, 3, 0, 0, 1000},    // principal point
      {2, 7, 2, 0, 1000},    // 4 columns right: (7-3)*1000/2000
      {4, 3, 0, 2, 1000},    // 2 rows down: (4-2)*1000/1000
      {0, 1, -1, -2, 1000},  // up-left of the principal point
      {4, 7, 1, 1, 500},     // another depth
  };
  for (const Case& c : cases) {
    const PointXYZ& p = cloud.at(c.row, c.col);
    EXPECT_FLOAT_EQ(c.x, p.x) << "row " << c.row << " col " << c.col;
    EXPECT_FLOAT_EQ(c.y, p.y) << "row " << c.row << " col " << c.col;
    EXPECT_FLOAT_EQ(c.z, p.z) << "row " << c.row << " col " << c.col;
  }
  // A NaN depth makes the whole point NaN, not only its z.
  EXPECT_TRUE(std::isnan(cloud.at(0, 0).x));
  EXPECT_TRUE(std::isnan(cloud.at(0, 0).y));
  EXPECT_TRUE(std::isnan(cloud.at(0, 0).z));
}

TEST(DepthToPointCloud, ColumnAtCxPlusFxGivesXEqualToDepth) {
  Array2D<PointZ> depth(1200, 3);
  // Column 1100 is cx + fx = 100 + 1000, so x is 1000 * 1000 / 1000, the depth itself; row 1 is
  // cy, so y is 0.
  depth.at(1, 1100).z = 1000;
  Array2D<PointXYZ> cloud;
  ASSERT_TRUE(depthToPointCloud(depth, lens(1000, 1000, 100, 1), cloud));
  EXPECT_FLOAT_EQ(1000, cloud.at(1, 1100).x);
  EXPECT_FLOAT_EQ(0, cloud.at(1, 1100).y);
}

TEST(DepthToPointCloud, ZeroFocalLengthLeavesOutputUntouched) {
  Array2D<PointZ> depth(2, 2);
  Array2D<PointXYZ> cloud(1, 1);
  // The 1 x 1 size and the 42 are marks that would be lost if a refused call resized or wrote the
  // output.
  cloud.at(0, 0).x = 42;
  EXPECT_FALSE(depthToPointCloud(depth, lens(0, 1000, 0, 0), cloud));
  // A focal length as small as 1e-17 is refused like zero, and fy is checked as well as fx.
  EXPECT_FALSE(depthToPointCloud(depth, lens(1000, 1e-17, 0, 0), cloud));
  EXPECT_EQ(1u, cloud.width());
  EXPECT_EQ(42.0f, cloud.at(0, 0).x);
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
