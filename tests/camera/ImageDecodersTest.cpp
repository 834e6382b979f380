/*
 * Checks how the 16-bit words of depth, point and normal blocks become floats, how 2D bytes become
 * colour or grey pixels, and that refused blocks leave the output alone. Each test writes its
 * bytes into a string, wraps it with blockOf and hands the block to a decoder; the block only
 * views the string, so the string must live until the decoder returns. A word r stands for (r -
 * 32768) / scale, times 0.001 for lengths in metres. The depth and point decoders report refusal
 * by returning false, while for 2D images the tests look at which array was filled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "camera/ImageBlockTestSupport.h"
#include "camera/ImageDecoders.h"
#include "emulator/CaptureReplyBuilder.h"

namespace vantrel {
namespace orbisk {
namespace {

using orbisk_emulator::appendUint16LittleEndian;

TEST(DecodeDepthTest, RawValuesBecomeMillimetresOrMetres) {
  struct Case {
    uint16_t raw;
    double scale;
    CoordinateUnit unit;
    float expected;  // NaN for an invalid pixel
  };
  // 0x8000 would be 0 but marks an invalid pixel. 0x7FFF with scale 2 is (32767 - 32768) / 2 =
  // -0.5, so values below the middle are valid negatives, and 1000 above the middle with scale 4
  // is 250.
  const Case cases[] = {
      {0x8000, 1, CoordinateUnit::Millimeter, NAN},
      {0x8000, 1, CoordinateUnit::Meter, NAN},
      {0x8001, 1, CoordinateUnit::Millimeter, 1.0f},
      {0x8001, 1, CoordinateUnit::Meter, 0.001f},
      {0x7FFF, 2, CoordinateUnit::Millimeter, -0.5f},
      {0x8000 + 1000, 4, CoordinateUnit::Millimeter, 250.0f},
      // Any unit value other than metre decodes in millimetres.
      {0x8001, 1, static_cast<CoordinateUnit>(5), 1.0f},
  };
  for (const Case& c : cases) {
    std::string bytes;
    appendUint16LittleEndian(bytes, c.raw);
    Array2D<PointZ> depth;
    ASSERT_TRUE(decodeDepthImage(blockOf(bytes, 1, 1, c.scale), depth, c.unit));
    ASSERT_EQ(depth.size(), 1u);
    // NaN compares unequal even to itself, so it needs its own check.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(depth[0].z)) << std::hex << c.raw;
    } else {
      EXPECT_FLOAT_EQ(depth[0].z, c.expected) << std::hex << c.raw << " scale " << c.scale;
    }
  }
}

TEST(DecodeDepthTest, ZeroScaleLeavesTheMapAlone) {
  // Two bytes are exactly one word for the 1 x 1 block, so the scale is the only reason to refuse
  // it.
  std::string bytes(2, '\0');
  Array2D<PointZ> depth;
  EXPECT_FALSE(decodeDepthImage(blockOf(bytes, 1, 1, 0.0), depth, CoordinateUnit::Millimeter));
  EXPECT_TRUE(depth.isEmpty());
}

TEST(DecodeDepthTest, KeepsRowMajorOrder) {
  std::string bytes;
  // The words decode to 1 to 6 in the order of storage.
  for (uint16_t i = 0; i < 6; ++i) appendUint16LittleEndian(bytes, 0x8000 + i + 1);
  Array2D<PointZ> depth;
  ASSERT_TRUE(decodeDepthImage(blockOf(bytes, 2, 3, 1), depth, CoordinateUnit::Millimeter));
  EXPECT_EQ(depth.width(), 3u);
  EXPECT_EQ(depth.height(), 2u);
  // at() takes the row first: row 1, column 0 is element 1 x 3 + 0 = 3, the fourth value.
  EXPECT_FLOAT_EQ(depth.at(1, 0).z, 4.0f);
  EXPECT_FLOAT_EQ(depth.at(0, 2).z, 3.0f);
}

// Large maps decode through a table of all raw values; small ones compute each value. Both
// must give exactly the floats of (r - 32768) / scale x unit factor, for every raw value.
TEST(DecodeDepthTest, LargeAndSmallMapsGiveTheSameValuesForEveryRawWord) {
  const double scale = 3.7;
  // Divides in double, rounds to float and only then multiplies by the float factor. The results
  // are compared with ==, so another order of these steps could differ in the last bit.
  auto expected = [&](uint16_t r, float factor) {
    return static_cast<float>((r - 32768.0) / scale) * factor;
  };
  struct Case {
    const char* name;
    int32_t rows;
    int32_t cols;
  } cases[] = {{"large (all 65536 words 4 times)", 512, 512}, {"small", 16, 16}};
  for (const Case& c : cases) {
    const int64_t count = int64_t{c.rows} * c.cols;
    std::string bytes;
    for (int64_t i = 0; i < count; ++i) {
      // 257 is odd, so its multiples modulo 65536 run through all 65536 words before repeating;
      // 512 x 512 pixels do that four times. The 256 pixels of the small map spread evenly from 0
      // to 255 x 257 = 65535.
      appendUint16LittleEndian(bytes, static_cast<uint16_t>((i * 257) % 65536));
    }
    Array2D<PointZ> depth;
    ASSERT_TRUE(
        decodeDepthImage(blockOf(bytes, c.rows, c.cols, scale), depth, CoordinateUnit::Meter))
        << c.name;
    Array2D<PointXYZWithNormals> cloud;
    std::string xyz;
    for (int64_t i = 0; i < count; ++i) {
      appendUint16LittleEndian(xyz, static_cast<uint16_t>((i * 257) % 65536));
      appendUint16LittleEndian(xyz, static_cast<uint16_t>((i * 257 + 1) % 65536));
      // z stays valid, so no point is dropped and x and y can take any word. There 0x8000 is a
      // plain 0, unlike in the depth map.
      appendUint16LittleEndian(xyz, 0x8001);
    }
    // The same words serve as normals with twice the scale, so mixing up the two scales would
    // change the results.
    ASSERT_TRUE(decodeDepthAndNormalImages(blockOf(xyz, c.rows, c.cols, scale),
                                           blockOf(xyz, c.rows, c.cols, 2 * scale), cloud,
                                           CoordinateUnit::Meter))
        << c.name;
    // Counting the mismatches gives one message for a map instead of up to 262144.
    int64_t wrong = 0;
    for (int64_t i = 0; i < count; ++i) {
      const auto r = static_cast<uint16_t>((i * 257) % 65536);
      const bool depthRight =
          r == 0x8000 ? std::isnan(depth[i].z) : depth[i].z == expected(r, 0.001f);
      const PointXYZWithNormals& p = cloud[i];
      const auto r1 = static_cast<uint16_t>((i * 257 + 1) % 65536);
      const bool pointRight = p.x == expected(r, 0.001f) && p.y == expected(r1, 0.001f) &&
                              p.nx == static_cast<float>((r - 32768.0) / (2 * scale)) &&
                              p.ny == static_cast<float>((r1 - 32768.0) / (2 * scale));
      if (!depthRight || !pointRight) ++wrong;
    }
    EXPECT_EQ(0, wrong) << c.name;
  }
}

TEST(Decode2DTest, CopiesColourAndGreyAndSkipsUnknownTypes) {
  const std::string bgr = {10, 20, 30, 40, 50, 60};
  Array2D<ColorBGR> colour;
  Array2D<Gray> grey;
  // The same six bytes are two colour pixels for type 16 and six grey ones for type 0. The scale
  // of 0 does not matter here, since the bytes are copied unscaled.
  decode2DImage(blockOf(bgr, 1, 2, 0, 16), colour, grey);
  ASSERT_EQ(colour.width(), 2u);
  EXPECT_TRUE(grey.isEmpty());
  EXPECT_EQ(colour[1].b, 40);
  EXPECT_EQ(colour[1].g, 50);
  EXPECT_EQ(colour[1].r, 60);

  Array2D<ColorBGR> colour2;
  decode2DImage(blockOf(bgr, 2, 3, 0, 0), colour2, grey);
  ASSERT_EQ(grey.size(), 6u);
  // Row 1, column 2 is element 1 x 3 + 2 = 5, the last byte.
  EXPECT_EQ(grey.at(1, 2).gray, 60);
  EXPECT_TRUE(colour2.isEmpty());

  Array2D<Gray> grey2;
  decode2DImage(blockOf(bgr, 2, 3, 0, 7), colour2, grey2);
  EXPECT_TRUE(colour2.isEmpty());
  EXPECT_TRUE(grey2.isEmpty());
}

// Builds one pixel of a point or normal block: three words, six bytes.
std::string xyzPixel(uint16_t x, uint16_t y, uint16_t z) {
  std::string out;
  appendUint16LittleEndian(out, x);
  appendUint16LittleEndian(out, y);
  appendUint16LittleEndian(out, z);
  return out;
}

TEST(DecodeDepthAndNormalsTest, DecodesPointsAndNormalsWithUnitOnPointsOnly) {
  const std::string xyz =
      xyzPixel(0x8000 + 2, 0x8000 - 2, 0x8000 + 8) + xyzPixel(0x8001, 1, 0x8000);
  const std::string normals = xyzPixel(0x8000 + 1, 0x8000, 0x8000 - 1) + xyzPixel(1, 2, 3);
  Array2D<PointXYZWithNormals> cloud;
  ASSERT_TRUE(decodeDepthAndNormalImages(blockOf(xyz, 1, 2, 2), blockOf(normals, 1, 2, 1), cloud,
                                         CoordinateUnit::Meter));
  ASSERT_EQ(cloud.size(), 2u);
  // x is 2 / 2 = 1 mm, so 0.001 m, and z is 8 / 2 = 4 mm. The normals below keep 1, 0 and -1
  // although the unit is metres.
  EXPECT_FLOAT_EQ(cloud[0].x, 0.001f);
  EXPECT_FLOAT_EQ(cloud[0].y, -0.001f);
  EXPECT_FLOAT_EQ(cloud[0].z, 0.004f);
  EXPECT_FLOAT_EQ(cloud[0].nx, 1.0f);
  EXPECT_FLOAT_EQ(cloud[0].ny, 0.0f);
  EXPECT_FLOAT_EQ(cloud[0].nz, -1.0f);
  // An invalid z makes the whole point and its normal NaN, whatever x says.
  for (float v : {cloud[1].x, cloud[1].y, cloud[1].z, cloud[1].nx, cloud[1].ny, cloud[1].nz}) {
    EXPECT_TRUE(std::isnan(v));
  }
  // The curvature stays 0 even for an invalid point, where the other six fields are NaN.
  EXPECT_EQ(cloud[1].curvature, 0.0f);
}

TEST(DecodeDepthAndNormalsTest, RefusesMismatchedBlocks) {
  const std::string one = xyzPixel(1, 2, 3);
  const std::string two = one + one;
  struct Case {
    const char* name;
    ImageBlock xyz, normal;
  };
  ImageBlock shortData = blockOf(one, 1, 1, 1);
  // The block now claims 12 bytes while its data holds 6. It is used for both images, so they
  // agree with each other and only this claim is wrong.
  shortData.dataSize = 12;
  const Case cases[] = {
      {"zero xyz scale", blockOf(one, 1, 1, 0), blockOf(one, 1, 1, 1)},
      {"zero normal scale", blockOf(one, 1, 1, 1), blockOf(one, 1, 1, 0)},
      {"different columns", blockOf(two, 1, 2, 1), blockOf(two, 2, 1, 1)},
      {"different data", blockOf(two, 1, 1, 1), blockOf(one, 1, 1, 1)},
      {"data shorter than its size", shortData, shortData},
  };
  for (const Case& c : cases) {
    Array2D<PointXYZWithNormals> cloud(1, 1);
    // Marks the point, so that a refusal that still wrote to or replaced the cloud is noticed.
    cloud[0].x = 42;
    EXPECT_FALSE(decodeDepthAndNormalImages(c.xyz, c.normal, cloud, CoordinateUnit::Millimeter))
        << c.name;
    EXPECT_EQ(cloud[0].x, 42) << c.name;
  }
}

// Headers that promise more pixels than the data holds are never used to size an array.
TEST(DecodeGeometryTest, HeadersLargerThanTheirDataDecodeNothing) {
  const std::string bytes(12, '\x01');
  Array2D<ColorBGR> colour;
  Array2D<Gray> grey;
  // 2^20 x 2^20 is 2^40 pixels. A product kept in 32 bits would wrap to 0 and seem to fit into 12
  // bytes.
  decode2DImage(blockOf(bytes, 1 << 20, 1 << 20, 0, 16), colour, grey);
  // A near miss: 16 grey pixels need 16 bytes and there are 12.
  decode2DImage(blockOf(bytes, 4, 4, 0, 0), colour, grey);
  EXPECT_TRUE(colour.isEmpty());
  EXPECT_TRUE(grey.isEmpty());
  Array2D<PointZ> depth;
  EXPECT_FALSE(
      decodeDepthImage(blockOf(bytes, 1 << 30, 1 << 30, 1, 0), depth, CoordinateUnit::Millimeter));
  // A negative row count must be refused before it is turned into an unsigned size.
  EXPECT_FALSE(decodeDepthImage(blockOf(bytes, -1, 2, 1, 0), depth, CoordinateUnit::Millimeter));
  EXPECT_TRUE(depth.isEmpty());
  Array2D<PointXYZWithNormals> cloud;
  // Four pixels of six bytes need 24 bytes, and each block has 12.
  EXPECT_FALSE(decodeDepthAndNormalImages(blockOf(bytes, 2, 2, 1), blockOf(bytes, 2, 2, 1), cloud,
                                          CoordinateUnit::Millimeter));
  EXPECT_TRUE(cloud.isEmpty());
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
