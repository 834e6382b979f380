/*
 * Checks how legacy raw depths become point clouds, coloured clouds, orthogonal depth maps and
 * clouds cut by a texture mask, mostly on grids small enough to work out by hand. The expected
 * points follow the pinhole relation x = (c - cx) z / fx, and y likewise from the row. Colour is
 * taken either at the same index, when both cameras and grids agree, or by projecting the point
 * into the texture camera and sampling there. Two tests instead run scrambled input through the
 * current interface as well and require the same bits.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "ScrambledGeometry.h"
#include "camera/OrthogonalDepthMap.h"
#include "camera/TextureMapping.h"
#include "emulator/CaptureReplyBuilder.h"
#include "legacy/LegacyPointClouds.h"
#include "legacy/LegacyTestSupport.h"
#include "orbisk/legacy/OrbiskDevice.h"

namespace vantrel {
namespace api {
namespace {

using legacy_test::rawDepths;

// At the default scale one raw step is one unit of depth above the midpoint 32768, so raw 33768
// stands for 1000.
ImageBlockHeader depthHeader(int32_t rows, int32_t cols, double scale = 1.0) {
  ImageBlockHeader header;
  header.scale = scale;
  header.rows = rows;
  header.cols = cols;
  return header;
}

// With the default principal point the optical axis passes through pixel (0, 0), which reduces the
// expected x to c z / f and y to r z / f.
CameraIntri lens(double f, double cx = 0, double cy = 0) {
  CameraIntri camera;
  camera.fx = f;
  camera.fy = f;
  camera.cx = cx;
  camera.cy = cy;
  return camera;
}

// The extrinsics keep their defaults, which isSameCamera accepts as identity. With images of one
// size this therefore selects the same-camera path; a test that wants projection has to change the
// lens, the translation or the grid.
DeviceIntri sameLenses(double f) {
  DeviceIntri intri;
  intri.depthCamera = lens(f);
  intri.textureCamera = lens(f);
  return intri;
}

// A colour image whose pixel (r, c) is (10 r + c, 100 + 10 r + c, 200).
Frame<ElementColor> numberedImage(uint32_t width, uint32_t height) {
  Frame<ElementColor> image;
  image.resize(width, height);
  for (uint32_t r = 0; r < height; ++r) {
    for (uint32_t c = 0; c < width; ++c) {
      // The largest image used is 4 x 4, where the last pixel holds 33 and 133. Nothing wraps at
      // 256 and no two pixels share a value, so a wrong row or column shows up as a wrong colour.
      image.at(r, c) = ElementColor{static_cast<uint8_t>(10 * r + c),
                                    static_cast<uint8_t>(100 + 10 * r + c), 200};
    }
  }
  return image;
}

Frame<ElementColor> uniformImage(uint32_t width, uint32_t height, uint8_t value) {
  Frame<ElementColor> image;
  image.resize(width, height);
  for (uint32_t i = 0; i < width * height; ++i) image.data()[i] = ElementColor{value, value, value};
  return image;
}

TEST(LegacyPointXYZTest, PixelsBecomePointsThroughTheDepthLens) {
  Frame<ElementPointXYZ> cloud;
  // Depth 1000 over focal length 1000 cancels out, so pixel (r, c) must land at x = c, y = r.
  // Swapped rows and columns would show at (0, 1).
  ASSERT_TRUE(decodePointXYZFrame(depthHeader(2, 2), rawDepths({33768, 33768, 33768, 33768}),
                                  lens(1000), cloud));
  ASSERT_EQ(cloud.width(), 2u);
  ASSERT_EQ(cloud.height(), 2u);
  for (uint32_t r = 0; r < 2; ++r) {
    for (uint32_t c = 0; c < 2; ++c) {
      EXPECT_FLOAT_EQ(cloud.at(r, c).z, 1000);
      EXPECT_FLOAT_EQ(cloud.at(r, c).x, static_cast<float>(c));
      EXPECT_FLOAT_EQ(cloud.at(r, c).y, static_cast<float>(r));
    }
  }
}

// The header promises two pixels and the data holds one. Short data is no refusal: the missing
// pixel is decoded as depth 0, just like the midpoint value. The principal point at -5 keeps both
// pixels off the optical axis, so x and y are 0 only because the depth is: (0 + 5) * 0 / 100.
TEST(LegacyPointXYZTest, TheMidpointValueAndMissingDataAreTheOriginNotAMarker) {
  Frame<ElementPointXYZ> cloud;
  // Pixel 0 is raw 32768, pixel 1 is not in the data.
  ASSERT_TRUE(decodePointXYZFrame(depthHeader(1, 2), rawDepths({32768}), lens(100, -5, -5), cloud));
  for (uint32_t c = 0; c < 2; ++c) {
    EXPECT_EQ(cloud.at(0, c).x, 0.0f);
    EXPECT_EQ(cloud.at(0, c).y, 0.0f);
    EXPECT_EQ(cloud.at(0, c).z, 0.0f);
  }
}

TEST(LegacyPointXYZTest, RefusalsLeaveTheFrameAsItWas) {
  struct Case {
    const char* name;
    ImageBlockHeader header;
    CameraIntri camera;
  };
  const Case cases[] = {
      {"fx 0", depthHeader(1, 1), lens(0)},
      {"fy 0", depthHeader(1, 1),
       [] {
         // lens() sets both focal lengths, so a lens with fy alone at 0 has to be patched
         // afterwards.
         CameraIntri c = lens(100);
         c.fy = 0;
         return c;
       }()},
      {"scale 0", depthHeader(1, 1, 0.0), lens(100)},
      {"scale NaN", depthHeader(1, 1, std::numeric_limits<double>::quiet_NaN()), lens(100)},
      {"no column", depthHeader(1, 0), lens(100)},
      {"negative rows", depthHeader(-1, 1), lens(100)},
  };
  for (const Case& c : cases) {
    // The frame starts with one known point. A decoder that wrote before checking would replace
    // the 5 with a value made from raw 40000, which is 7232 at scale 1.
    Frame<ElementPointXYZ> cloud;
    cloud.resize(1, 1);
    cloud.at(0, 0).z = 5;
    EXPECT_FALSE(decodePointXYZFrame(c.header, rawDepths({40000}), c.camera, cloud)) << c.name;
    EXPECT_EQ(cloud.width(), 1u) << c.name;
    EXPECT_EQ(cloud.at(0, 0).z, 5) << c.name;
    // The coloured decoder has to refuse the same headers and depth lenses. Its frame starts
    // without storage, so null data afterwards shows that it was not even resized.
    Frame<ElementPointXYZBGR> coloured;
    DeviceIntri intri = sameLenses(100);
    intri.depthCamera = c.camera;
    EXPECT_FALSE(decodePointXYZBGRFrame(Frame<ElementColor>(), c.header, rawDepths({40000}), intri,
                                        coloured))
        << c.name;
    EXPECT_EQ(coloured.data(), nullptr) << c.name;
  }
}

TEST(LegacyPointXYZBGRTest, SameGridTakesTheColourAtTheSameIndex) {
  const Frame<ElementColor> colour = numberedImage(3, 2);
  // Projected, the last column would sample outside the image and be black; only the index
  // path colours it.
  DeviceIntri intri = sameLenses(500);
  Frame<ElementPointXYZBGR> cloud;
  // The colour image and the depth map are both 3 x 2 and the lenses are equal, which selects the
  // index path. Projection would put column 2 at u = 2, where the sampler finds no column to its
  // right.
  ASSERT_TRUE(decodePointXYZBGRFrame(colour, depthHeader(2, 3),
                                     rawDepths({33768, 33768, 33768, 33768, 33768, 33768}), intri,
                                     cloud));
  for (uint32_t r = 0; r < 2; ++r) {
    for (uint32_t c = 0; c < 3; ++c) {
      EXPECT_EQ(cloud.at(r, c).b, colour.at(r, c).b);
      EXPECT_EQ(cloud.at(r, c).g, colour.at(r, c).g);
      EXPECT_EQ(cloud.at(r, c).r, 200);
      // Depth 1000 over focal length 500 spaces the columns 2 apart: x is 0, 2 and 4.
      EXPECT_FLOAT_EQ(cloud.at(r, c).x, c * 1000.0f / 500.0f);
    }
  }
}

TEST(LegacyPointXYZBGRTest, OtherGridsProjectIntoTheTextureCameraAndSampleIt) {
  // A 4 x 4 colour image; the texture lens maps point (x, y, z) to pixel (x / z f, y / z f), so
  // each depth pixel (r, c) lands on colour pixel (r + 1, c + 1) with a 1-pixel principal point.
  const Frame<ElementColor> colour = numberedImage(4, 4);
  DeviceIntri intri;
  intri.depthCamera = lens(100);
  intri.textureCamera = lens(100, 1, 1);
  Frame<ElementPointXYZBGR> cloud;
  // Depth pixel (0, 1) becomes x = 1 * 1000 / 100 = 10 and projects to u = 10 / 1000 * 100 + 1 =
  // 2, v = 1, so it must take colour (1, 2), which is 12, 112. Whole-number positions need no
  // blending, which allows exact comparison. The farthest pixel lands on (2, 2), still short of
  // the last row and column.
  ASSERT_TRUE(decodePointXYZBGRFrame(colour, depthHeader(2, 2),
                                     rawDepths({33768, 33768, 33768, 33768}), intri, cloud));
  for (uint32_t r = 0; r < 2; ++r) {
    for (uint32_t c = 0; c < 2; ++c) {
      EXPECT_EQ(cloud.at(r, c).b, colour.at(r + 1, c + 1).b) << r << "," << c;
      EXPECT_EQ(cloud.at(r, c).g, colour.at(r + 1, c + 1).g) << r << "," << c;
    }
  }
}

TEST(LegacyPointXYZBGRTest, APointInTheTextureImagePlaneIsBlackAndTheOthersStillColoured) {
  // Pixel 0 has depth 0, so with no translation it lies in the texture camera's image plane.
  const Frame<ElementColor> colour = uniformImage(8, 8, 90);
  DeviceIntri intri;
  intri.depthCamera = lens(100);
  // Depth pixels 0 to 3 land on colour pixels 2 to 5, well inside the 8 x 8 image, so a black
  // point can come only from its depth.
  intri.textureCamera = lens(100, 2, 2);
  std::vector<uint16_t> raw(16, 33768);
  raw[0] = 32768;
  Frame<ElementPointXYZBGR> cloud;
  cloud.resize(4, 4);
  for (uint32_t i = 0; i < 16; ++i) cloud.data()[i].b = 1;  // what a previous capture left
  ASSERT_TRUE(decodePointXYZBGRFrame(colour, depthHeader(4, 4), rawDepths(raw), intri, cloud));
  // The frame already has the right size and holds 1 here, so black must be written explicitly;
  // skipping the point would leave the old colour.
  EXPECT_EQ(cloud.at(0, 0).b, 0);
  for (uint32_t i = 1; i < 16; ++i) EXPECT_EQ(cloud.data()[i].b, 90) << i;
}

TEST(LegacySampleBilinearTest, InterpolatesInsideAndGivesBlackOutside) {
  Frame<ElementColor> image;
  image.resize(2, 2);
  image.at(0, 1) = ElementColor{100, 100, 100};
  // u runs along the columns and v along the rows. Halfway between the black pixel (0, 0) and the
  // 100 at (0, 1) gives 0.5 * 0 + 0.5 * 100 = 50.
  const ElementColor half = sampleBilinearBgr(image, 0.5f, 0.0f);
  EXPECT_EQ(half.b, 50);
  EXPECT_EQ(half.g, 50);
  EXPECT_EQ(half.r, 50);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float u;
    float v;
  };
  // On an all-white image a black result can come only from the bounds check. A sample also needs
  // the next column and row, so in a 3 x 3 image 1.5 is inside and 2.0 already outside.
  const Frame<ElementColor> white = uniformImage(3, 3, 255);
  EXPECT_EQ(sampleBilinearBgr(white, 1.5f, 1.5f).g, 255);
  // The position must be checked as a float, before any cast to an integer: -0.01 would truncate
  // to the valid index 0, and casting NaN, infinity or 3e9 to a 32-bit int is undefined.
  for (const Case& c :
       {Case{2.0f, 0.0f}, Case{0.0f, 2.0f}, Case{-0.5f, 0.0f}, Case{0, -0.01f}, Case{nan, 0},
        Case{0, nan}, Case{inf, 0}, Case{-inf, 0}, Case{3e9f, 0}, Case{0, -3e9f}}) {
    const ElementColor p = sampleBilinearBgr(white, c.u, c.v);
    // The channels are promoted to int before they are added, so the sum cannot wrap round to 0
    // and hide a colour.
    EXPECT_EQ(p.b + p.g + p.r, 0) << c.u << "," << c.v;
  }
  EXPECT_EQ(sampleBilinearBgr(Frame<ElementColor>(), 0, 0).r, 0);
  // A single pixel has no neighbour to blend with, so even its own position gives black, not 9.
  EXPECT_EQ(sampleBilinearBgr(uniformImage(1, 1, 9), 0, 0).r, 0);
}

// The legacy sampler computes what the current interface's sampler does, to the bit.
TEST(LegacySampleBilinearTest, SamplesAScrambledImageAsTheCurrentInterfaceDoes) {
  const orbisk::Array2D<orbisk::ColorBGR> current = testsupport::scrambledImage(7, 5);
  Frame<ElementColor> image;
  image.resize(7, 5);
  for (uint32_t i = 0; i < 7 * 5; ++i) {
    // Copying channel by channel does not depend on the two colour types having the same member
    // order.
    image.data()[i] = ElementColor{current[i].b, current[i].g, current[i].r};
  }
  for (float v : testsupport::samplePositions(5)) {
    for (float u : testsupport::samplePositions(7)) {
      const ElementColor legacy = sampleBilinearBgr(image, u, v);
      const orbisk::ColorBGR expected = orbisk::sampleBilinearBGR(current, u, v);
      EXPECT_TRUE(legacy.b == expected.b && legacy.g == expected.g && legacy.r == expected.r)
          << u << ", " << v;
    }
  }
}

// Points fill the grid row by row. There must be no more of them than width * height, since they
// are written through the raw data pointer without a check.
Frame<ElementPointXYZ> cloudOf(uint32_t width, uint32_t height,
                               const std::vector<ElementPointXYZ>& points) {
  Frame<ElementPointXYZ> cloud;
  cloud.resize(width, height);
  for (size_t i = 0; i < points.size(); ++i) cloud.data()[i] = points[i];
  return cloud;
}

TEST(LegacyOrthogonalDepthMapTest, CellsTakeTheNearestPointOfTheirFootprintAndEmptyCellsZero) {
  // fx = fy = 2, principal point (1, 0); the farthest z is 4, so both scales are 2.
  const CameraIntri camera = lens(2, 1, 0);
  const Frame<ElementPointXYZ> cloud = cloudOf(3, 2,
                                               {
                                                   {-2, 0, 4},     // u = 0, v = 0: cell 0 only
                                                   {-2, 0, 3},     // the same cell, nearer
                                                   {-1, 0, 3.5f},  // u = 0.5: cells 0 and 1
                                                   {2, 2, 2},      // u = 2, v = 1: cell 5
                                                   {0, 0, 0},      // no depth: skipped
                                                   {100, 0, 1},    // off the grid
                                               });
  Frame<ElementDepth> map;
  double xScale = -1, yScale = -1, xOffset = -1, yOffset = -1;
  // The scale is the farthest z over the focal length, 4 / 2 = 2, and the offset is minus the
  // principal point times the scale, -1 * 2 = -2. A point's column is then (x + 2) / 2: x = -1
  // gives 0.5, which touches cells 0 and 1, and x = 100 gives 51, far off the grid.
  ASSERT_TRUE(buildOrthogonalDepthMap(cloud, camera, map, xScale, yScale, xOffset, yOffset));
  EXPECT_DOUBLE_EQ(xScale, 2);
  EXPECT_DOUBLE_EQ(yScale, 2);
  EXPECT_DOUBLE_EQ(xOffset, -2);
  EXPECT_DOUBLE_EQ(yOffset, 0);
  ASSERT_EQ(map.width(), 3u);
  ASSERT_EQ(map.height(), 2u);
  // Three points reach this cell, with z 4, 3 and 3.5, and the nearest wins although it is neither
  // the first nor the last. Cell (0, 1) is reached by the 3.5 alone.
  EXPECT_FLOAT_EQ(map.at(0, 0).depth, 3);
  EXPECT_FLOAT_EQ(map.at(0, 1).depth, 3.5f);
  EXPECT_FLOAT_EQ(map.at(0, 2).depth, 0);
  EXPECT_FLOAT_EQ(map.at(1, 0).depth, 0);
  EXPECT_FLOAT_EQ(map.at(1, 2).depth, 2);
}

TEST(LegacyOrthogonalDepthMapTest, RefusalsAndACloudWithoutDepth) {
  Frame<ElementDepth> map;
  // The -1 values show which outputs a failed call has written.
  double xScale = -1, yScale = -1, xOffset = -1, yOffset = -1;
  EXPECT_FALSE(buildOrthogonalDepthMap(cloudOf(1, 1, {{0, 0, 1}}), lens(0), map, xScale, yScale,
                                       xOffset, yOffset));
  EXPECT_FALSE(buildOrthogonalDepthMap(Frame<ElementPointXYZ>(), lens(1), map, xScale, yScale,
                                       xOffset, yOffset));
  EXPECT_EQ(map.data(), nullptr);
  EXPECT_EQ(xScale, -1);

  // This failure comes later than the two above: by then the map has been sized to the cloud and
  // both scales written as 0, while the offsets are still untouched. A caller must go by the
  // return value, not by the outputs.
  EXPECT_FALSE(buildOrthogonalDepthMap(cloudOf(2, 1, {{1, 1, 0}, {2, 2, 0}}), lens(1), map, xScale,
                                       yScale, xOffset, yOffset));
  EXPECT_EQ(xScale, 0);
  EXPECT_EQ(yScale, 0);
  EXPECT_EQ(xOffset, -1);
  EXPECT_EQ(map.width(), 2u);
}

TEST(LegacyOrthogonalDepthMapTest, NonFinitePointsAreSkipped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Frame<ElementDepth> map;
  double xScale, yScale, xOffset, yOffset;
  // Three of these points have z = 1, so this is not the cloud without depth refused above, and
  // the call succeeds. None of the points can be given a cell, so the map is all zeros.
  ASSERT_TRUE(
      buildOrthogonalDepthMap(cloudOf(2, 2, {{nan, 0, 1}, {0, nan, 1}, {inf, 0, 1}, {0, 0, nan}}),
                              lens(1), map, xScale, yScale, xOffset, yOffset));
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(map.data()[i].depth, 0.0f);
}

// The legacy map holds, to the bit, what the current interface's map holds, with +0 where that
// one has NaN (an empty cell); the scales and offsets are the same.
TEST(LegacyOrthogonalDepthMapTest, MapsAScrambledCloudAsTheCurrentInterfaceDoes) {
  const orbisk::Array2D<orbisk::PointXYZ> current = testsupport::scrambledCloud(40, 30);
  Frame<ElementPointXYZ> cloud;
  cloud.resize(40, 30);
  // The block copy relies on both point types being three packed floats in the same order. The
  // cast to void* keeps compilers from warning about a raw copy into a class type.
  std::memcpy(static_cast<void*>(cloud.data()), current.data(), current.size() * sizeof(float) * 3);
  orbisk::LensIntrinsics currentLens;
  currentLens.fx = currentLens.fy = 512;
  currentLens.cx = currentLens.cy = 2;
  orbisk::Array2D<orbisk::PointZ> expected;
  double scales[4] = {}, expectedScales[4] = {};
  ASSERT_TRUE(orbisk::computeOrthogonalDepthMap(currentLens, current, expected, expectedScales[0],
                                                expectedScales[1], expectedScales[2],
                                                expectedScales[3]));
  Frame<ElementDepth> map;
  ASSERT_TRUE(buildOrthogonalDepthMap(cloud, lens(512, 2, 2), map, scales[0], scales[1], scales[2],
                                      scales[3]));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(expectedScales[i], scales[i]) << i;
  ASSERT_EQ(map.width(), 40u);
  ASSERT_EQ(map.height(), 30u);
  uint64_t empty = 0;
  for (uint32_t i = 0; i < 40 * 30; ++i) {
    const bool isEmpty = std::isnan(expected[i].z);
    empty += isEmpty;
    const float want = isEmpty ? 0.0f : expected[i].z;
    // Comparing bytes also tells +0 from -0, which == treats as equal.
    EXPECT_EQ(0, std::memcmp(&want, &map.data()[i].depth, sizeof(float))) << "cell " << i;
  }
  // These two bounds guard the test itself: the cloud must leave some cells empty and fill more
  // than half of the 1200, or the comparison would prove little.
  EXPECT_GT(empty, 0u);
  EXPECT_LT(empty, 40u * 30u / 2);
}

// The cells hold finished depths, not raw values, so neither a scale nor the 32768 midpoint
// applies.
Frame<ElementDepth> depthOf(uint32_t width, uint32_t height, float z) {
  Frame<ElementDepth> depth;
  depth.resize(width, height);
  for (uint32_t i = 0; i < width * height; ++i) depth.data()[i].depth = z;
  return depth;
}

TEST(LegacyTextureMaskTest, InputChecksComeFirst) {
  Frame<ElementPointXYZ> cloud;
  const DeviceIntri intri = sameLenses(100);
  ErrorStatus status = cloudFromTextureMask(depthOf(2, 2, 1), Frame<ElementColor>(), intri, cloud);
  EXPECT_EQ(status.code, -7);
  EXPECT_EQ(status.message, "The input depth map or the texture mask is empty.");
  status = cloudFromTextureMask(Frame<ElementDepth>(), uniformImage(2, 2, 255), intri, cloud);
  EXPECT_EQ(status.code, -7);

  // NaN is the case that a plain "fx <= 0" check would let through, because every ordered
  // comparison with NaN is false.
  for (double bad : {-1.0, 0.0, std::numeric_limits<double>::quiet_NaN()}) {
    DeviceIntri broken = intri;
    broken.depthCamera.fx = bad;
    status = cloudFromTextureMask(depthOf(2, 2, 1), uniformImage(2, 2, 255), broken, cloud);
    EXPECT_EQ(status.code, -8) << bad;
    EXPECT_EQ(status.message, "The intrinsics parameters is invalid.");
    // Starting again from the good lenses leaves the texture camera's fy as the one bad value, so
    // each camera is shown to be checked by itself.
    broken = intri;
    broken.textureCamera.fy = bad;
    EXPECT_EQ(cloudFromTextureMask(depthOf(2, 2, 1), uniformImage(2, 2, 255), broken, cloud).code,
              -8);
  }
  EXPECT_EQ(cloud.data(), nullptr);
}

TEST(LegacyTextureMaskTest, SameCameraWithAWhiteMaskWritesEveryPointWithItsOwnColour) {
  Frame<ElementDepth> depth = depthOf(3, 2, 500);
  // The colour image holds 11 at this pixel, so a blue of 0 below shows that the colour was
  // skipped together with the point.
  depth.at(1, 1).depth = 0;  // no point here
  const Frame<ElementColor> colour = numberedImage(3, 2);
  Frame<ElementPointXYZBGR> cloud;
  const ErrorStatus status =
      cloudFromTextureMask(depth, uniformImage(3, 2, 255), colour, sameLenses(100), cloud);
  EXPECT_EQ(status.code, 0);
  EXPECT_TRUE(status.message.empty());
  for (uint32_t r = 0; r < 2; ++r) {
    for (uint32_t c = 0; c < 3; ++c) {
      const ElementPointXYZBGR& p = cloud.at(r, c);
      if (r == 1 && c == 1) {
        EXPECT_EQ(p.z, 0);
        EXPECT_EQ(p.b, 0);
        continue;
      }
      EXPECT_FLOAT_EQ(p.z, 500);
      // Depth 500 over focal length 100 puts neighbouring pixels 5 apart.
      EXPECT_FLOAT_EQ(p.x, c * 5.0f);
      EXPECT_FLOAT_EQ(p.y, r * 5.0f);
      EXPECT_EQ(p.b, colour.at(r, c).b);
      EXPECT_EQ(p.g, colour.at(r, c).g);
    }
  }
}

TEST(LegacyTextureMaskTest, MaskedOutPointsAreNotWritten) {
  // Same camera, black mask: every pixel falls through to the projection, which samples the same
  // black mask.
  Frame<ElementPointXYZ> cloud;
  cloud.resize(2, 2);
  // The cloud already has the depth map's size and is not cleared: a masked-out cell keeps what it
  // held. A caller that reuses a cloud will find its earlier points there. A written point would
  // have z = 100 instead of 7.
  for (uint32_t i = 0; i < 4; ++i) cloud.data()[i] = ElementPointXYZ{7, 7, 7};
  ASSERT_EQ(
      cloudFromTextureMask(depthOf(2, 2, 100), uniformImage(2, 2, 0), sameLenses(50), cloud).code,
      0);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(cloud.data()[i].z, 7) << i;
}

TEST(LegacyTextureMaskTest, OtherCamerasProjectIntoTheMaskAndTheColourImage) {
  // The texture lens has its principal point at (1, 1): depth pixel (r, c) lands on texture
  // pixel (r + 1, c + 1). The mask is white there except at (2, 2).
  DeviceIntri intri;
  intri.depthCamera = lens(100);
  intri.textureCamera = lens(100, 1, 1);
  Frame<ElementColor> mask = uniformImage(4, 4, 255);
  // Depth pixel (1, 1) lands here, so it is the one point the mask removes. The cloud starts
  // empty, and the cell therefore reads 0 below.
  mask.at(2, 2) = ElementColor();
  const Frame<ElementColor> colour = numberedImage(4, 4);
  Frame<ElementPointXYZBGR> cloud;
  ASSERT_EQ(cloudFromTextureMask(depthOf(2, 2, 200), mask, colour, intri, cloud).code, 0);
  EXPECT_EQ(cloud.at(0, 0).g, colour.at(1, 1).g);
  EXPECT_EQ(cloud.at(0, 1).g, colour.at(1, 2).g);
  EXPECT_EQ(cloud.at(1, 0).g, colour.at(2, 1).g);
  EXPECT_EQ(cloud.at(1, 1).z, 0);  // masked out
  // Row 1 at depth 200 over focal length 100 gives y = 2. The point stays in the depth camera's
  // frame; the texture camera's principal point affects only the lookup.
  EXPECT_FLOAT_EQ(cloud.at(1, 0).y, 2);
}

// With one camera for both lenses the colour is read at each depth pixel's own place: a colour
// image that does not cover the depth map is refused, naming both sizes, before the cloud is
// touched (the element access would otherwise throw out of a status-returning call).
TEST(LegacyTextureMaskTest, SameCameraRefusesAColourImageSmallerThanTheDepthMap) {
  struct Case {
    uint32_t width;
    uint32_t height;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {2, 2, -7, "The colour image (2 x 2) is smaller than the depth map (3 x 3)."},
      {2, 3, -7, "The colour image (2 x 3) is smaller than the depth map (3 x 3)."},
      {3, 2, -7, "The colour image (3 x 2) is smaller than the depth map (3 x 3)."},
      {0, 0, -7, "The colour image (0 x 0) is smaller than the depth map (3 x 3)."},
      {3, 3, 0, ""},
      {4, 5, 0, ""},
  };
  for (const Case& c : cases) {
    const Frame<ElementColor> colour =
        c.width == 0 ? Frame<ElementColor>() : uniformImage(c.width, c.height, 9);
    Frame<ElementPointXYZBGR> cloud;
    cloud.resize(1, 1);
    // The 1 x 1 cloud of sevens tells the two outcomes apart: a refusal leaves it so, while
    // success resizes it to 3 x 3, which makes (2, 2) readable below.
    cloud.at(0, 0) = ElementPointXYZBGR{7, 7, 7, 7, 7, 7};
    ErrorStatus status;
    EXPECT_NO_THROW(status = OrbiskDevice::getCloudFromTextureMask(depthOf(3, 3, 100),
                                                                   uniformImage(3, 3, 255), colour,
                                                                   sameLenses(100), cloud))
        << c.width << " x " << c.height;
    EXPECT_EQ(status.code, c.code) << c.width << " x " << c.height;
    EXPECT_EQ(status.message, c.message);
    if (c.code != 0) {
      EXPECT_EQ(cloud.width(), 1u) << c.width << " x " << c.height;
      EXPECT_EQ(cloud.at(0, 0).z, 7) << c.width << " x " << c.height;
    } else {
      EXPECT_EQ(cloud.at(2, 2).b, 9) << c.width << " x " << c.height;
    }
  }
  // Other cameras sample the colour image wherever the point projects: any size will do.
  DeviceIntri other = sameLenses(100);
  // Any translation beyond the epsilon ends the same-camera case, so the colour is sampled by
  // projection and the 2 x 2 image is accepted for a 3 x 3 depth map.
  other.translation[0] = 1.0;
  Frame<ElementPointXYZBGR> cloud;
  EXPECT_EQ(OrbiskDevice::getCloudFromTextureMask(depthOf(3, 3, 100), uniformImage(3, 3, 255),
                                                  uniformImage(2, 2, 1), other, cloud)
                .code,
            0);
}

TEST(LegacyTextureMaskTest, SameCameraNeedsIdenticalLensesIdentityExtrinsicsAndOneSize) {
  const DeviceIntri same = sameLenses(100);
  const Frame<ElementDepth> depth = depthOf(2, 2, 1);
  EXPECT_TRUE(isSameCamera(same, uniformImage(2, 2, 1), depth));
  EXPECT_FALSE(isSameCamera(same, uniformImage(2, 3, 1), depth));
  DeviceIntri shifted = same;
  shifted.translation[2] = 1e-3;
  EXPECT_FALSE(isSameCamera(shifted, uniformImage(2, 2, 1), depth));
  DeviceIntri distorted = same;
  distorted.textureCamera.distortion[4] = 0.1;
  EXPECT_FALSE(isSameCamera(distorted, uniformImage(2, 2, 1), depth));
  DeviceIntri nanLens = same;
  // Both lenses hold the same NaN, yet NaN never compares as close to itself, so they do not count
  // as identical.
  nanLens.depthCamera.cx = std::numeric_limits<double>::quiet_NaN();
  nanLens.textureCamera.cx = nanLens.depthCamera.cx;
  EXPECT_FALSE(isSameCamera(nanLens, uniformImage(2, 2, 1), depth));
  // Each of the nine lens values counts, within the double epsilon.
  for (int value = 0; value < 9; ++value) {
    DeviceIntri moved = same;
    double* values[9] = {&moved.textureCamera.fx, &moved.textureCamera.fy, &moved.textureCamera.cx,
                         &moved.textureCamera.cy};
    // Slots 4 to 8 are null until this loop points them at the distortion values; it has to run
    // before the slot is used.
    for (int i = 0; i < 5; ++i) values[4 + i] = &moved.textureCamera.distortion[i];
    *values[value] += DBL_EPSILON / 4;
    // Next to a focal length of 100 a quarter epsilon is rounded away entirely; for the values
    // that are 0 it is a real difference, but below the limit. The 1e-12 added next is large
    // enough to survive rounding at 100 and exceeds the epsilon in every slot.
    EXPECT_TRUE(isSameCamera(moved, uniformImage(2, 2, 1), depth)) << value;
    *values[value] += 1e-12;
    EXPECT_FALSE(isSameCamera(moved, uniformImage(2, 2, 1), depth)) << value;
  }
}

}  // namespace
}  // namespace api
}  // namespace vantrel
