/*
 * These tests check rigid transformations of single points and of whole clouds: plain, coloured,
 * and with normals estimated anew. Most build their transformation with fromValues from three
 * angles in degrees and a translation, then compare results with hand-worked values. The
 * large-cloud test instead takes transformPoint as the reference and compares bits. Organised
 * clouds must keep their width and height, and a point with a NaN coordinate keeps its place and
 * stays invalid.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "camera/PointCloudTransformation.h"

namespace vantrel {
namespace orbisk {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The angles come first, in degrees, then the translation in the unit of the points.
FrameTransformation fromValues(double rx, double ry, double rz, double tx, double ty, double tz) {
  const double values[6] = {rx, ry, rz, tx, ty, tz};
  return transformationFromCoordinateValues(values);
}

TEST(PointCloudTransformation, RotatesAboutXThenYThenZ) {
  struct Case {
    const char* name;
    double rx, ry, rz;
    PointXYZ in, expected;
  };
  // The combined cases fix the order. X takes (0, 1, 0) to (0, 0, 1), Y takes that to (1, 0, 0)
  // and Z takes that to (0, 1, 0). With Y first, (0, 1, 0) would stay put and X would end at (0,
  // 0, 1).
  const Case cases[] = {
      {"90 about X", 90, 0, 0, {0, 1, 0}, {0, 0, 1}},
      {"90 about Z", 0, 0, 90, {1, 0, 0}, {0, 1, 0}},
      {"90 about Y", 0, 90, 0, {0, 0, 1}, {1, 0, 0}},
      {"X first, then Y", 90, 90, 0, {0, 1, 0}, {1, 0, 0}},
      {"X, Y, then Z", 90, 90, 90, {0, 1, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    const PointXYZ p = transformPoint(fromValues(c.rx, c.ry, c.rz, 0, 0, 0), c.in);
    EXPECT_NEAR(c.expected.x, p.x, 1e-6) << c.name;
    EXPECT_NEAR(c.expected.y, p.y, 1e-6) << c.name;
    EXPECT_NEAR(c.expected.z, p.z, 1e-6) << c.name;
  }
  // With zero angles the sums 10 + 1, 20 - 2 and 30 + 3.5 are exact in float, so equality is
  // tested without a tolerance.
  const PointXYZ moved = transformPoint(fromValues(0, 0, 0, 1, -2, 3.5), PointXYZ{10, 20, 30});
  EXPECT_EQ(11.0f, moved.x);
  EXPECT_EQ(18.0f, moved.y);
  EXPECT_EQ(33.5f, moved.z);
}

TEST(PointCloudTransformation, RotateAboutAxisLeftMultipliesAndIgnoresOtherAxes) {
  FrameTransformation t;
  t.translation[1] = 4;
  // Axes 3 and -1 lie outside 0 to 2. A turn about a real axis by either angle would change two
  // diagonal entries, so a diagonal of ones shows nothing was applied.
  t.rotateAboutAxis(90, 3);
  t.rotateAboutAxis(45, -1);
  EXPECT_TRUE(t.rotation[0][0] == 1 && t.rotation[1][1] == 1 && t.rotation[2][2] == 1);
  t.rotateAboutAxis(90, 0);
  t.rotateAboutAxis(90, 2);  // now Rz * Rx
  // The opposite product, Rx * Rz, would have the first row (0, -1, 0). The tolerance absorbs the
  // cosine of 90 degrees, which is not exactly 0 in double.
  const double expected[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(expected[i][j], t.rotation[i][j], 1e-15) << i << "," << j;
    }
  }
  EXPECT_EQ(4.0, t.translation[1]);
}

TEST(PointCloudTransformation, CloudsKeepShapeColourAndInvalidPoints) {
  Array2D<PointXYZBGR> cloud(3, 2);
  for (uint64_t i = 0; i < cloud.size(); ++i) {
    // Blue carries the index, so a point that changed place would show. Alpha goes in as 7 and
    // must come out as 255.
    cloud[i] = PointXYZBGR{float(i), 0, 100, uint8_t(i), 50, 200, 7};
  }
  cloud[4].z = kNaN;
  const FrameTransformation t = fromValues(0, 0, 0, 0, 0, 10);
  const Array2D<PointXYZBGR> out = transformTexturedPointCloud(t, cloud);
  ASSERT_EQ(3u, out.width());
  ASSERT_EQ(2u, out.height());
  EXPECT_NE(cloud.data(), out.data());
  for (uint64_t i = 0; i < out.size(); ++i) {
    if (i == 4) continue;
    EXPECT_EQ(110.0f, out[i].z) << "point " << i;
    EXPECT_EQ(i, out[i].b) << "point " << i;
    EXPECT_EQ(200, out[i].r) << "point " << i;
    EXPECT_EQ(255, out[i].alpha) << "point " << i;
  }
  EXPECT_TRUE(std::isnan(out[4].z));
  EXPECT_EQ(100.0f, cloud[0].z);  // input untouched

  Array2D<PointXYZ> plain(3, 2);
  plain[1] = PointXYZ{1, 2, 3};
  const Array2D<PointXYZ> plainOut = transformPointCloud(t, plain);
  EXPECT_EQ(13.0f, plainOut[1].z);
  EXPECT_TRUE(transformPointCloud(t, Array2D<PointXYZ>()).isEmpty());
  EXPECT_TRUE(transformTexturedPointCloudWithNormals(t, Array2D<PointXYZBGR>()).isEmpty());
}

// Whole clouds go through a vectorised loop over blocks of points: every value must be the one
// the point-by-point transformation gives, bit for bit, in every block and in the last partial
// one, and the same as the coloured cloud's geometry.
TEST(PointCloudTransformation, WholeCloudsGiveEveryPointsOwnTransformationBitForBit) {
  const FrameTransformation t = fromValues(12.5, -33.25, 71, 104.5, -250.125, 987.75);
  Array2D<PointXYZ> cloud(331, 151);  // 49,981 points: three whole blocks and a partial one
  Array2D<PointXYZBGR> coloured(cloud.width(), cloud.height());
  uint32_t state = 12345;
  // The unsigned state wraps modulo 2^32 from a fixed seed, so every run tests the same cloud.
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<int32_t>(state)) / 1048576.0f;  // about +-2048
  };
  const float special[] = {kNaN, std::numeric_limits<float>::infinity(), -0.0f, 3.4e38f, 1e-40f};
  for (uint64_t i = 0; i < cloud.size(); ++i) {
    // Braced initialisers are evaluated left to right, so the three draws go to x, y and z in a
    // defined order.
    cloud[i] = PointXYZ{next(), next(), next() + 1000.0f};
    // Points 0, 997, 1994 and so on take the special values in turn, starting over with NaN at
    // point 4985. 3.4e38 is close to the largest float and 1e-40 is subnormal.
    if (i % 997 == 0) cloud[i].y = special[(i / 997) % 5];
    coloured[i] = PointXYZBGR{cloud[i].x, cloud[i].y, cloud[i].z, 1, 2, 3, 0};
  }
  const Array2D<PointXYZ> out = transformPointCloud(t, cloud);
  const Array2D<PointXYZBGR> colouredOut = transformTexturedPointCloud(t, coloured);
  ASSERT_EQ(cloud.size(), out.size());
  // Comparing floats with == would reject a NaN that matches and accept -0 for +0; comparing bits
  // does neither.
  auto bits = [](float value) {
    uint32_t b = 0;
    std::memcpy(&b, &value, sizeof b);
    return b;
  };
  // The limit is checked once per point while coordinates are counted, so at most 7 failures are
  // reported: 4 so far plus 3 from one point.
  int differing = 0;
  for (uint64_t i = 0; i < cloud.size() && differing < 5; ++i) {
    const PointXYZ expected = transformPoint(t, cloud[i]);
    const float got[3] = {out[i].x, out[i].y, out[i].z};
    const float want[3] = {expected.x, expected.y, expected.z};
    const float geometry[3] = {colouredOut[i].x, colouredOut[i].y, colouredOut[i].z};
    for (int k = 0; k < 3; ++k) {
      if (bits(got[k]) != bits(want[k]) || bits(geometry[k]) != bits(want[k])) {
        ++differing;
        ADD_FAILURE() << "point " << i << " coordinate " << k << ": " << got[k] << " and "
                      << geometry[k] << " instead of " << want[k];
      }
    }
  }
}

TEST(PointCloudTransformation, NormalsAreEstimatedInTheTargetFrame) {
  // A plane facing the camera, turned upside down: rotating its normal would give (0, 0, 1);
  // estimating it afresh orients it away from +z again.
  Array2D<PointXYZ> cloud(6, 5);
  for (uint64_t r = 0; r < 5; ++r) {
    for (uint64_t c = 0; c < 6; ++c) cloud.at(r, c) = PointXYZ{float(c), float(r), 1000};
  }
  cloud.at(2, 2).z = kNaN;
  // Half a turn about X takes (x, y, 1000) to (x, -y, -1000).
  const FrameTransformation flip = fromValues(180, 0, 0, 0, 0, 0);
  const Array2D<PointXYZWithNormals> out = transformPointCloudWithNormals(flip, cloud);
  ASSERT_EQ(6u, out.width());
  for (uint64_t i = 0; i < out.size(); ++i) {
    // Row 2, column 2 of a cloud 6 wide is index 14, the invalid point.
    if (i == 2 * 6 + 2) continue;
    EXPECT_NEAR(-1000.0f, out[i].z, 1e-3) << "point " << i;
    EXPECT_NEAR(-1.0f, out[i].nz, 1e-5) << "point " << i;
  }
  EXPECT_TRUE(std::isnan(out.at(2, 2).z));
  EXPECT_TRUE(std::isnan(out.at(2, 2).nx));

  Array2D<PointXYZBGR> coloured(6, 5);
  for (uint64_t i = 0; i < coloured.size(); ++i) {
    coloured[i] = PointXYZBGR{cloud[i].x, cloud[i].y, cloud[i].z, 1, 2, 3, 255};
  }
  const Array2D<PointXYZBGRWithNormals> colouredOut =
      transformTexturedPointCloudWithNormals(flip, coloured);
  EXPECT_NEAR(-1.0f, colouredOut[0].nz, 1e-5);
  EXPECT_EQ(3, colouredOut[0].r);
  EXPECT_EQ(0, colouredOut.at(2, 2).r);  // invalid points are black with normals
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
