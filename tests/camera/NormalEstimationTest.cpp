/*
 * Runs estimateNormals on small clouds whose normals follow from plain geometry, and checks the
 * normals, the copied coordinates and what happens to the output array. Inputs come from plane,
 * with single points overwritten where a test needs an odd one, or are written out by hand;
 * expectNormal compares a result with the expected direction. Together the tests fix these rules:
 * a neighbour counts when its depth is valid and differs from the centre's by less than 5, two
 * counted points give a zero normal, and curvature is left alone. Each test builds its own arrays,
 * so their order does not matter.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "camera/NormalEstimation.h"

namespace vantrel {
namespace orbisk {
namespace {

// A NaN z marks a point as invalid. NaN compares unequal even to itself, so results that should be
// NaN are checked with std::isnan.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A width x height grid with 1 mm spacing on the plane z = z0 + slopeX * x + slopeY * y.
Array2D<PointXYZ> plane(uint64_t width, uint64_t height, float z0, float slopeX, float slopeY) {
  Array2D<PointXYZ> cloud(width, height);
  for (uint64_t r = 0; r < height; ++r) {
    for (uint64_t c = 0; c < width; ++c) {
      // The array is built as width, height but indexed as row, column, so x comes from the column
      // and y from the row.
      const float x = float(c), y = float(r);
      cloud.at(r, c) = PointXYZ{x, y, z0 + slopeX * x + slopeY * y};
    }
  }
  return cloud;
}

// The tolerance is absolute and applies to each component with its sign, so a normal of the right
// line but pointing the other way fails, and so does a NaN.
void expectNormal(const PointXYZWithNormals& p, float nx, float ny, float nz, const char* what) {
  EXPECT_NEAR(nx, p.nx, 1e-4) << what;
  EXPECT_NEAR(ny, p.ny, 1e-4) << what;
  EXPECT_NEAR(nz, p.nz, 1e-4) << what;
}

TEST(NormalEstimation, PlanesGiveUnitNormalsAwayFromPlusZ) {
  struct Case {
    const char* name;
    float slopeX, slopeY;
    float nx, ny, nz;
  };
  const float s = 1 / std::sqrt(1.25f);  // |(0.5, 0, -1)| = sqrt(1.25)
  // The plane z = z0 + a * x + b * y has the normal (a, b, -1) before scaling. For a = 0.5 and b =
  // 0, s is about 0.894 and the unit normal about (0.447, 0, -0.894).
  const Case cases[] = {
      {"parallel to the image plane", 0, 0, 0, 0, -1},
      {"rising along x", 0.5f, 0, 0.5f * s, 0, -s},
      {"falling along y", 0, -0.5f, 0, -0.5f * s, -s},
  };
  for (const Case& c : cases) {
    const Array2D<PointXYZ> cloud = plane(9, 7, 1000, c.slopeX, c.slopeY);
    Array2D<PointXYZWithNormals> out;
    estimateNormals(cloud, out, kNormalThreshold, kNormalRadius);
    ASSERT_EQ(9u, out.width()) << c.name;
    ASSERT_EQ(7u, out.height()) << c.name;
    for (uint64_t i = 0; i < out.size(); ++i) {
      expectNormal(out[i], c.nx, c.ny, c.nz, c.name);
      // Coordinates are copied rather than computed, so they are compared exactly.
      EXPECT_EQ(cloud[i].z, out[i].z) << c.name;
      EXPECT_EQ(0.0f, out[i].curvature) << c.name;
    }
  }
}

TEST(NormalEstimation, InvalidPointsAndSparseWindows) {
  Array2D<PointXYZBGR> cloud(5, 1);
  // Only columns 1 and 4 hold usable depths. Columns 2 and 3 have depth 0, which still keeps its
  // coordinates and colour as a centre, unlike NaN.
  const float zs[] = {kNaN, 1000, 0, 0, 1000};
  for (uint64_t c = 0; c < 5; ++c) cloud[c] = PointXYZBGR{float(c), 0, zs[c], 10, 20, 30, 255};
  Array2D<PointXYZBGRWithNormals> out;
  estimateNormals(cloud, out, kNormalThreshold, kNormalRadius);
  // NaN centre: NaN geometry and normal, black, alpha and curvature untouched.
  EXPECT_TRUE(std::isnan(out[0].x) && std::isnan(out[0].y) && std::isnan(out[0].z));
  EXPECT_TRUE(std::isnan(out[0].nx) && std::isnan(out[0].ny) && std::isnan(out[0].nz));
  EXPECT_EQ(0, out[0].b + out[0].g + out[0].r);
  EXPECT_EQ(255, out[0].alpha);
  EXPECT_EQ(0.0f, out[0].curvature);
  // Two valid depths in every window (zeros never count): coordinates and colour kept, normal 0.
  for (uint64_t c = 1; c < 5; ++c) {
    EXPECT_EQ(float(c), out[c].x) << "column " << c;
    EXPECT_EQ(zs[c], out[c].z) << "column " << c;
    EXPECT_EQ(0.0f, out[c].nx) << "column " << c;
    EXPECT_EQ(0.0f, out[c].ny) << "column " << c;
    EXPECT_EQ(0.0f, out[c].nz) << "column " << c;
    EXPECT_EQ(10, out[c].b) << "column " << c;
    EXPECT_EQ(30, out[c].r) << "column " << c;
    EXPECT_EQ(255, out[c].alpha) << "column " << c;
  }
}

// Point 0 has itself and point 1 as certain members of its window, so it gets a normal only if the
// third point counts as well.
TEST(NormalEstimation, NeighboursNeedADepthDifferenceBelowTheThreshold) {
  struct Case {
    const char* name;
    float thirdZ;
    bool hasNormal;
  };
  const Case cases[] = {
      {"difference 4.999 counts", 1004.999f, true},
      {"difference 5 does not", 1005, false},
      {"difference -5 does not", 995, false},
      {"depth 0 does not", 0, false},
      {"NaN does not", kNaN, false},
  };
  for (const Case& c : cases) {
    Array2D<PointXYZ> cloud(3, 1);
    cloud[0] = PointXYZ{0, 0, 1000};
    // The 0.5 in y keeps the three points off a common line, which would leave the direction of
    // the normal open.
    cloud[1] = PointXYZ{1, 0.5f, 1000};
    cloud[2] = PointXYZ{2, 0, c.thirdZ};
    Array2D<PointXYZWithNormals> out;
    estimateNormals(cloud, out, kNormalThreshold, kNormalRadius);
    const PointXYZWithNormals& p = out[0];
    // This is the squared length: about 1 for a unit normal and 0 for none. A NaN would also
    // compare as not greater than 0.5.
    const float length = p.nx * p.nx + p.ny * p.ny + p.nz * p.nz;
    EXPECT_EQ(c.hasNormal, length > 0.5f) << c.name;
  }
}

// Three coincident points are enough in number but have no spread, so no direction is better than
// another. The test pins the answer for that case, (1, 0, 0), instead of a zero normal or NaN.
TEST(NormalEstimation, ZeroCovarianceGivesTheFirstAxis) {
  Array2D<PointXYZ> cloud(3, 1);
  for (uint64_t i = 0; i < 3; ++i) cloud[i] = PointXYZ{1, 2, 1000};
  Array2D<PointXYZWithNormals> out;
  estimateNormals(cloud, out, kNormalThreshold, kNormalRadius);
  for (uint64_t i = 0; i < 3; ++i) {
    EXPECT_EQ(1.0f, out[i].nx) << "point " << i;
    EXPECT_EQ(0.0f, out[i].ny) << "point " << i;
    EXPECT_EQ(0.0f, out[i].nz) << "point " << i;
  }
}

TEST(NormalEstimation, WindowsAreClippedAtTheBorders) {
  // With radius 1 the end points of a strip see two points and get no normal; a window that
  // wrapped into the neighbouring row would see more.
  Array2D<PointXYZ> cloud = plane(4, 2, 1000, 0.5f, 0);
  // With the second row invalid, only the four points of the first row can count, and a window of
  // radius 1 holds two of them at the ends and three in the middle.
  cloud.at(1, 0).z = kNaN;
  cloud.at(1, 1).z = kNaN;
  cloud.at(1, 2).z = kNaN;
  cloud.at(1, 3).z = kNaN;
  cloud.at(0, 1).y = 0.3f;  // keeps the three-point windows from being collinear
  cloud.at(0, 2).y = 0.3f;
  Array2D<PointXYZWithNormals> out;
  estimateNormals(cloud, out, kNormalThreshold, 1);
  EXPECT_EQ(0.0f, out.at(0, 0).nz);
  EXPECT_EQ(0.0f, out.at(0, 3).nz);
  // Moving a point in y keeps it on this plane, which has no slope in y. The three points
  // therefore still give nz of about -0.894, well below the bound.
  EXPECT_LT(out.at(0, 1).nz, -0.1f);
  EXPECT_LT(out.at(0, 2).nz, -0.1f);
}

TEST(NormalEstimation, OutputOfTheInputsSizeIsReused) {
  const Array2D<PointXYZ> cloud = plane(4, 3, 1000, 0, 0);
  Array2D<PointXYZWithNormals> out(4, 3);
  out[2].curvature = 9;  // never written by the estimation
  // Taken before the call: an unchanged address afterwards shows that the elements were written in
  // place and not reallocated.
  const PointXYZWithNormals* elements = out.data();
  estimateNormals(cloud, out, kNormalThreshold, kNormalRadius);
  EXPECT_EQ(elements, out.data());
  EXPECT_EQ(9.0f, out[2].curvature);
  expectNormal(out[2], 0, 0, -1, "reused output");

  Array2D<PointXYZWithNormals> otherSize(2, 2);
  const Array2D<PointXYZWithNormals> sharer = otherSize;
  // A 2 x 2 output cannot hold the 4 x 3 result, so it gets new elements, whose curvature starts
  // at 0.
  estimateNormals(cloud, otherSize, kNormalThreshold, kNormalRadius);
  EXPECT_EQ(4u, otherSize.width());
  EXPECT_EQ(0.0f, otherSize[2].curvature);
  EXPECT_EQ(2u, sharer.width());  // the previous elements stay with their other sharer
}

TEST(NormalEstimation, NonFiniteCoordinatesOfValidPointsAreSurvived) {
  // Only z decides validity: NaN or infinite x and y, and infinite z, reach the solver.
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    PointXYZ odd;
  };
  const Case cases[] = {{"NaN x", {kNaN, 1, 1000}},
                        {"infinite y", {1, inf, 1000}},
                        {"infinite z", {1, 1, inf}},
                        {"huge values", {3e38f, -3e38f, 1000}}};
  for (const Case& c : cases) {
    Array2D<PointXYZ> cloud = plane(5, 5, 1000, 0, 0);
    // The odd point sits in the centre of the 5 x 5 grid, so it can enter its neighbours' windows
    // as well as its own.
    cloud.at(2, 2) = c.odd;
    Array2D<PointXYZWithNormals> out;
    estimateNormals(cloud, out, kNormalThreshold, kNormalRadius);
    EXPECT_EQ(c.odd.z, out.at(2, 2).z) << c.name;
    for (uint64_t i = 0; i < out.size(); ++i) {
      const PointXYZWithNormals& p = out[i];
      // A unit normal, none (too few neighbours), or a non-finite one where the odd point
      // poisoned the moments; never a crash.
      const float length = p.nx * p.nx + p.ny * p.ny + p.nz * p.nz;
      EXPECT_TRUE(!std::isfinite(length) || length == 0 || std::fabs(length - 1) < 1e-4f)
          << c.name << ", point " << i << ": " << length;
    }
  }
}

TEST(NormalEstimation, ExtremeRadiiAndEmptyInput) {
  const Array2D<PointXYZ> cloud = plane(4, 3, 1000, 0, 0);
  Array2D<PointXYZWithNormals> all;
  // Adding INT_MAX to a row or column index in int would overflow, so the window has to be clipped
  // to the cloud without that sum. The points lie on one flat plane, so the largest window gives
  // the same normal as a small one.
  estimateNormals(cloud, all, kNormalThreshold, INT_MAX);
  for (uint64_t i = 0; i < all.size(); ++i) expectNormal(all[i], 0, 0, -1, "radius INT_MAX");
  Array2D<PointXYZWithNormals> none;
  // A negative radius leaves an empty window: the normal is zero, and the call does not fail.
  estimateNormals(cloud, none, kNormalThreshold, -2);
  for (uint64_t i = 0; i < none.size(); ++i) expectNormal(none[i], 0, 0, 0, "negative radius");

  Array2D<PointXYZWithNormals> untouched(2, 2);
  untouched[3].nx = 9;
  // An empty cloud returns before the output is resized or written, so a caller keeps its previous
  // result.
  estimateNormals(Array2D<PointXYZ>(), untouched, kNormalThreshold, kNormalRadius);
  EXPECT_EQ(2u, untouched.width());
  EXPECT_EQ(9.0f, untouched[3].nx);
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
