#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ScrambledGeometry.h"
#include "camera/TextureMapping.h"

namespace vantrel {
namespace orbisk {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A 4 x 3 image whose pixel (r, c) has blue 10c, green 10r and red 100 + r + c.
Array2D<ColorBGR> gradientImage() {
  Array2D<ColorBGR> image(4, 3);
  for (uint64_t r = 0; r < 3; ++r) {
    for (uint64_t c = 0; c < 4; ++c) {
      image.at(r, c) = ColorBGR{static_cast<uint8_t>(10 * c), static_cast<uint8_t>(10 * r),
                                static_cast<uint8_t>(100 + r + c)};
    }
  }
  return image;
}

CameraIntrinsics pinholePair(double fx2D, double fx3D) {
  CameraIntrinsics intrinsics;
  intrinsics.camera2D.fx = intrinsics.camera2D.fy = fx2D;
  intrinsics.camera3D.fx = intrinsics.camera3D.fy = fx3D;
  return intrinsics;
}

TEST(SampleBilinear, InterpolatesAndTruncates) {
  const Array2D<ColorBGR> image = gradientImage();
  struct Case {
    const char* name;
    float u, v;
    int b, g, r;
  };
  const Case cases[] = {
      {"whole position takes the pixel", 1, 1, 10, 10, 102},
      {"origin", 0, 0, 0, 0, 100},
      {"half column", 1.5f, 0, 15, 0, 101},
      {"quarter row", 2, 1.25f, 20, 12, 103},            // green 12.5 truncated
      {"last sampled cell", 2.75f, 1.75f, 27, 17, 104},  // 27.5, 17.5, 104.5 truncated
  };
  for (const Case& c : cases) {
    const ColorBGR colour = sampleBilinearBGR(image, c.u, c.v);
    EXPECT_EQ(c.b, colour.b) << c.name;
    EXPECT_EQ(c.g, colour.g) << c.name;
    EXPECT_EQ(c.r, colour.r) << c.name;
  }
}

TEST(SampleBilinear, OutsideTheSampledAreaGivesBlack) {
  const Array2D<ColorBGR> image = gradientImage();
  Array2D<Gray> gray(4, 3);
  for (uint64_t i = 0; i < gray.size(); ++i) gray[i].gray = 200;
  struct Case {
    const char* name;
    float u, v;
  };
  const Case cases[] = {
      {"last column", 3, 0},       {"last row", 0, 2},           {"negative", -0.5f, 0},
      {"beyond", 10, 1},           {"NaN u", kNaN, 0},           {"NaN v", 0, kNaN},
      {"infinite", kInf, 0},       {"minus infinity", 0, -kInf}, {"huge", 3e9f, 0},
      {"huge negative", 0, -3e9f},
  };
  for (const Case& c : cases) {
    const ColorBGR colour = sampleBilinearBGR(image, c.u, c.v);
    EXPECT_EQ(0, colour.b + colour.g + colour.r) << c.name;
    EXPECT_EQ(0, sampleBilinearGray(gray, c.u, c.v)) << c.name;
  }
  EXPECT_EQ(200, sampleBilinearGray(gray, 2.5f, 1.5f));
}

TEST(SampleBilinear, NarrowImagesAreNeverSampled) {
  // Widths and heights of 0 and 1 have no 2 x 2 neighbourhood at all.
  struct Case {
    uint64_t width, height;
  };
  const Case cases[] = {{1, 5}, {5, 1}, {1, 1}};
  for (const Case& c : cases) {
    Array2D<Gray> gray(c.width, c.height);
    for (uint64_t i = 0; i < gray.size(); ++i) gray[i].gray = 255;
    EXPECT_EQ(0, sampleBilinearGray(gray, 0, 0)) << c.width << " x " << c.height;
  }
  EXPECT_EQ(0, sampleBilinearGray(Array2D<Gray>(), 0, 0));
  const ColorBGR colour = sampleBilinearBGR(Array2D<ColorBGR>(), 0, 0);
  EXPECT_EQ(0, colour.b + colour.g + colour.r);
}

// Every bit of the samples of a scrambled image at positions inside, on and beyond its edges,
// NaN and infinity included; the grey sampler gives the green channel of an image of greens.
TEST(SampleBilinear, ExactSamplesOfAScrambledImageArePinned) {
  const Array2D<ColorBGR> image = testsupport::scrambledImage(7, 5);
  Array2D<Gray> greens(7, 5);
  for (uint64_t i = 0; i < image.size(); ++i) greens[i].gray = image[i].g;
  std::vector<ColorBGR> samples;
  for (float v : testsupport::samplePositions(5)) {
    for (float u : testsupport::samplePositions(7)) {
      samples.push_back(sampleBilinearBGR(image, u, v));
      EXPECT_EQ(samples.back().g, sampleBilinearGray(greens, u, v)) << u << ", " << v;
    }
  }
  ASSERT_EQ(87u * 79u, samples.size());
  EXPECT_EQ(14806436202843684503ull, testsupport::fingerprint(samples.data(), samples.size()));
}

TEST(ProjectAndSample, UsesPoseAndScalesTranslationToMetres) {
  const Array2D<ColorBGR> image = gradientImage();
  CameraIntrinsics intrinsics = pinholePair(100, 100);
  intrinsics.camera2D.cx = 1;
  intrinsics.camera2D.cy = 1;
  // Point (0, 0, 1000) projects on the principal point (1, 1); a translation of 10 mm along x
  // moves it by 100 * 10 / 1000 = 1 column.
  intrinsics.pose3DIn2D.translation[0] = 10;
  ColorBGR mm = projectAndSample(image, intrinsics, 0, 0, 1000, CoordinateUnit::Millimeter);
  EXPECT_EQ(20, mm.b);
  EXPECT_EQ(10, mm.g);
  // In metres the point (0, 0, 1) is moved by 0.01 m: the same column.
  ColorBGR m = projectAndSample(image, intrinsics, 0, 0, 1, CoordinateUnit::Meter);
  EXPECT_EQ(20, m.b);
  EXPECT_EQ(10, m.g);
  // Any unit value other than Meter is millimetres: 10 units at depth 1 leave the image.
  ColorBGR other = projectAndSample(image, intrinsics, 0, 0, 1, static_cast<CoordinateUnit>(5));
  EXPECT_EQ(0, other.b + other.g + other.r);
  // A point in the 2D camera's image plane is black.
  intrinsics.pose3DIn2D.translation[0] = 0;
  ColorBGR plane = projectAndSample(image, intrinsics, 5, 5, 0, CoordinateUnit::Millimeter);
  EXPECT_EQ(0, plane.b + plane.g + plane.r);
}

TEST(MapTexture, IdentityPoseAndSameSizeTakeColoursByIndex) {
  const Array2D<ColorBGR> image = gradientImage();
  Array2D<PointXYZ> cloud(4, 3);
  for (uint64_t i = 0; i < cloud.size(); ++i) cloud[i] = PointXYZ{1.0f * i, 2.0f, 100.0f};
  cloud[5].z = kNaN;
  // Focal lengths differ: projection would land elsewhere, index does not care.
  Array2D<PointXYZBGR> out;
  ASSERT_TRUE(mapTexture(image, cloud, pinholePair(500, 100), out, CoordinateUnit::Millimeter));
  ASSERT_EQ(4u, out.width());
  for (uint64_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(image[i].b, out[i].b) << "point " << i;
    EXPECT_EQ(image[i].g, out[i].g) << "point " << i;
    EXPECT_EQ(image[i].r, out[i].r) << "point " << i;
    EXPECT_EQ(255, out[i].alpha) << "point " << i;
    EXPECT_EQ(cloud[i].x, out[i].x) << "point " << i;
  }
  EXPECT_TRUE(std::isnan(out[5].z));
}

TEST(MapTexture, NonIdentityPoseProjects) {
  const Array2D<ColorBGR> image = gradientImage();
  CameraIntrinsics intrinsics = pinholePair(100, 100);
  intrinsics.pose3DIn2D.translation[1] = 1e-15;  // not the identity any more
  Array2D<PointXYZ> cloud(4, 3);
  // Point 0 projects on (u, v) = (2, 1) * 100 / 100: column 2, row 1.
  cloud[0] = PointXYZ{2, 1, 100};
  cloud[1] = PointXYZ{kNaN, 0, kNaN};  // NaN projects nowhere
  Array2D<PointXYZBGR> out;
  ASSERT_TRUE(mapTexture(image, cloud, intrinsics, out, CoordinateUnit::Millimeter));
  EXPECT_EQ(20, out[0].b);
  EXPECT_EQ(10, out[0].g);
  EXPECT_EQ(103, out[0].r);
  EXPECT_EQ(0, out[1].b + out[1].g + out[1].r);
  // A colour image of another size also projects, even with the identity pose.
  Array2D<ColorBGR> wide(5, 3);
  wide.at(1, 2) = ColorBGR{1, 2, 3};
  ASSERT_TRUE(mapTexture(wide, cloud, pinholePair(100, 100), out, CoordinateUnit::Millimeter));
  EXPECT_EQ(1, out[0].b);
  EXPECT_EQ(3, out[0].r);
}

TEST(MapTexture, WithNormalsCopiesNormalsAndRefusesZeroFocalLength) {
  const Array2D<ColorBGR> image = gradientImage();
  Array2D<PointXYZWithNormals> cloud(4, 3);
  cloud[7] = PointXYZWithNormals{1, 2, 3, 0.5f, 0.25f, -1, 0.75f};
  Array2D<PointXYZBGRWithNormals> out;
  ASSERT_TRUE(mapTextureWithNormals(image, cloud, pinholePair(1, 1), out, CoordinateUnit::Meter));
  EXPECT_EQ(0.5f, out[7].nx);
  EXPECT_EQ(0.25f, out[7].ny);
  EXPECT_EQ(-1.0f, out[7].nz);
  EXPECT_EQ(0.75f, out[7].curvature);
  EXPECT_EQ(image[7].r, out[7].r);

  Array2D<PointXYZBGRWithNormals> untouched(1, 1);
  EXPECT_FALSE(mapTextureWithNormals(image, cloud, pinholePair(1, 0), untouched,
                                     CoordinateUnit::Millimeter));
  EXPECT_EQ(1u, untouched.width());
}

TEST(IsIdentityExtrinsic, ToleratesOnlyTheDoubleEpsilon) {
  struct Case {
    const char* name;
    int row, col;  // col 3 is the translation
    double value;
    bool identity;
  };
  const Case cases[] = {
      {"translation 1e-17", 0, 3, 1e-17, true},
      {"translation 1e-15", 2, 3, 1e-15, false},
      {"diagonal within epsilon", 1, 1, 1 + 1e-16, true},
      {"off-diagonal 1e-15", 0, 2, 1e-15, false},
      {"NaN rotation", 2, 0, std::nan(""), false},
      {"NaN translation", 1, 3, std::nan(""), false},
  };
  EXPECT_TRUE(isIdentityExtrinsic(Transformation()));
  for (const Case& c : cases) {
    Transformation t;
    (c.col == 3 ? t.translation[c.row] : t.rotation[c.row][c.col]) = c.value;
    EXPECT_EQ(c.identity, isIdentityExtrinsic(t)) << c.name;
  }
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
