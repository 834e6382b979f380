/*
 * Checks which pixels of a depth map become points when a mask selects them, and how the call
 * answers bad input. The tests share one flat depth map and one pair of equal lenses, then vary
 * the mask, a lens value, the pose or the output array. Two paths are told apart by their results:
 * one reads mask and colour at the depth pixel's own position, the other projects each point
 * first. A kept point has z 1000, while a dropped one keeps what the output array held, which is 0
 * in a fresh one.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "orbisk/PointCloud.h"

namespace vantrel {
namespace orbisk {
namespace {

// Two identical lenses (f 100, principal point (1, 1)) with the identity pose.
CameraIntrinsics sameCameras() {
  CameraIntrinsics intrinsics;
  for (LensIntrinsics* lens : {&intrinsics.camera2D, &intrinsics.camera3D}) {
    lens->fx = lens->fy = 100;
    lens->cx = lens->cy = 1;
  }
  return intrinsics;
}

// 4 x 3 depth map at 1000 mm, except pixel (0, 0) at depth 0.
Array2D<PointZ> flatDepth() {
  Array2D<PointZ> depth(4, 3);
  for (uint64_t i = 0; i < depth.size(); ++i) depth[i].z = 1000;
  depth[0].z = 0;
  return depth;
}

TEST(PointCloudAfterMapping, SameCameraKeepsMaskedPixelsByIndex) {
  const Array2D<PointZ> depth = flatDepth();
  Array2D<Gray> mask(4, 3);
  for (uint64_t c = 0; c < 4; ++c) mask.at(1, c).gray = 1;
  mask.at(0, 0).gray = 1;  // depth 0 there: skipped anyway
  Array2D<ColorBGR> colour(4, 3);
  // Blue holds the pixel index, so row 1 must come out as 4 to 7 and a colour taken from a wrong
  // pixel shows up.
  for (uint64_t i = 0; i < colour.size(); ++i) colour[i] = ColorBGR{uint8_t(i), 0, 200};

  Array2D<PointXYZ> plain;
  ASSERT_EQ(0, getPointCloudAfterMapping(depth, mask, sameCameras(), plain).code);
  Array2D<PointXYZBGR> coloured;
  const ErrorStatus status =
      getPointCloudAfterMapping(depth, mask, colour, sameCameras(), coloured);
  ASSERT_EQ(0, status.code);
  EXPECT_EQ("", status.message);
  ASSERT_EQ(4u, coloured.width());
  ASSERT_EQ(3u, coloured.height());
  for (uint64_t r = 0; r < 3; ++r) {
    for (uint64_t c = 0; c < 4; ++c) {
      const bool kept = r == 1;
      const PointXYZ& p = plain.at(r, c);
      const PointXYZBGR& q = coloured.at(r, c);
      // x is z * (c - cx) / fx = 1000 * (c - 1) / 100, so row 1 gives -10, 0, 10 and 20. The kept
      // point in column 1 has x 0 like a dropped one, so only z can tell them apart.
      EXPECT_FLOAT_EQ(kept ? 10.0f * (float(c) - 1) : 0.0f, p.x) << "row " << r << " col " << c;
      EXPECT_EQ(kept ? 1000.0f : 0.0f, p.z) << "row " << r << " col " << c;
      EXPECT_EQ(p.x, q.x);
      EXPECT_EQ(0.0f, q.y);
      EXPECT_EQ(kept ? colour.at(r, c).b : 0, q.b) << "row " << r << " col " << c;
      EXPECT_EQ(kept ? 200 : 0, q.r) << "row " << r << " col " << c;
      // Alpha is 255 for dropped points as well, although their other colour bytes are 0.
      EXPECT_EQ(255, q.alpha);
    }
  }
}

TEST(PointCloudAfterMapping, OtherCamerasSampleTheMaskWhereThePointProjects) {
  const Array2D<PointZ> depth = flatDepth();
  // A mask of another size: the same lenses, yet the projection path. Pixel (r, c) of the depth
  // map projects on (u, v) = (c, r); a 10 mm shift along x moves it one column to the right.
  Array2D<Gray> mask(8, 6);
  mask.at(2, 3).gray = 255;
  Array2D<ColorBGR> colour(8, 6);
  colour.at(2, 3) = ColorBGR{7, 8, 9};
  struct Case {
    const char* name;
    double shiftX;
    uint64_t keptCol;
  };
  // The shift moves a projection by 100 * 10 / 1000 = 1 column. Mask column 3 is then reached from
  // depth column 2, so point 10 is kept instead of point 11.
  const Case cases[] = {{"identity pose", 0, 3}, {"10 mm along x", 10, 2}};
  for (const Case& c : cases) {
    CameraIntrinsics intrinsics = sameCameras();
    intrinsics.pose3DIn2D.translation[0] = c.shiftX;
    Array2D<PointXYZBGR> out;
    ASSERT_EQ(0, getPointCloudAfterMapping(depth, mask, colour, intrinsics, out).code) << c.name;
    for (uint64_t i = 0; i < out.size(); ++i) {
      const bool kept = i == 2 * 4 + c.keptCol;
      EXPECT_EQ(kept ? 1000.0f : 0.0f, out[i].z) << c.name << ", point " << i;
      EXPECT_EQ(kept ? 7 : 0, out[i].b) << c.name << ", point " << i;
      EXPECT_EQ(kept ? 9 : 0, out[i].r) << c.name << ", point " << i;
    }
  }
}

TEST(PointCloudAfterMapping, SameCameraNeedsEveryLensValueWithinTheDoubleEpsilon) {
  // A mask of ones: the same-camera path keeps every point with a depth (11); the projection
  // path keeps only points that land on a whole position with a 2 x 2 neighbourhood (at most 5).
  Array2D<Gray> mask(4, 3);
  for (uint64_t i = 0; i < mask.size(); ++i) mask[i].gray = 1;
  struct Case {
    const char* name;
    // Selects the lens value to change. The lambdas below capture nothing, which lets them convert
    // to this plain function pointer.
    double* (*value)(LensIntrinsics&);
    double set;
    bool onBoth;
    bool same;
  };
  auto distortion0 = [](LensIntrinsics& l) { return &l.distortion[0]; };
  auto distortion4 = [](LensIntrinsics& l) { return &l.distortion[4]; };
  auto fx = [](LensIntrinsics& l) { return &l.fx; };
  auto fy = [](LensIntrinsics& l) { return &l.fy; };
  auto cx = [](LensIntrinsics& l) { return &l.cx; };
  auto cy = [](LensIntrinsics& l) { return &l.cy; };
  // DBL_EPSILON is about 2.2e-16, so 1e-16 counts as equal and 3e-16 does not. The cx case 1 +
  // DBL_EPSILON pins the limit itself as still equal. Doubles just below 1 lie half as far apart,
  // so 1 - DBL_EPSILON / 2 is the nearest one. Around 100 they are about 1.4e-14 apart, so 1e-13
  // is not lost in the addition. NaN compares unequal even to itself, so the same NaN in both
  // lenses still means different cameras.
  const Case cases[] = {
      {"distortion 0 within", distortion0, 1e-16, false, true},
      {"distortion 0 beyond", distortion0, 3e-16, false, false},
      {"distortion 4 within", distortion4, -1e-16, false, true},
      {"distortion 4 beyond", distortion4, -3e-16, false, false},
      {"fx", fx, 100 + 1e-13, false, false},
      {"fy", fy, 100 - 1e-13, false, false},
      {"cx by the epsilon", cx, 1 + DBL_EPSILON, false, true},
      {"cx by twice the epsilon", cx, 1 + 2 * DBL_EPSILON, false, false},
      {"cy by the epsilon", cy, 1 - DBL_EPSILON / 2, false, true},
      {"cy by twice the epsilon", cy, 1 + 2 * DBL_EPSILON, false, false},
      {"NaN in both", cy, std::nan(""), true, false},
  };
  for (const Case& c : cases) {
    CameraIntrinsics intrinsics = sameCameras();
    *c.value(intrinsics.camera2D) = c.set;
    if (c.onBoth) *c.value(intrinsics.camera3D) = c.set;
    Array2D<PointXYZ> out;
    ASSERT_EQ(0, getPointCloudAfterMapping(flatDepth(), mask, intrinsics, out).code) << c.name;
    uint64_t kept = 0;
    for (uint64_t i = 0; i < out.size(); ++i) kept += out[i].z != 0;
    if (c.same) {
      EXPECT_EQ(11u, kept) << c.name;
    } else {
      // A 2 x 2 neighbourhood fits at columns 0 to 2 and rows 0 to 1, which is 6 positions, less
      // pixel (0, 0) without depth. Rounding may move more points off whole positions, so 5 is a
      // bound and not an exact count.
      EXPECT_LE(kept, 5u) << c.name;
    }
  }
}

TEST(PointCloudAfterMapping, ZeroMaskKeepsNothingAndKeepsOldContents) {
  const Array2D<PointZ> depth = flatDepth();
  const Array2D<Gray> mask(4, 3);
  Array2D<PointXYZ> fresh;
  ASSERT_EQ(0, getPointCloudAfterMapping(depth, mask, sameCameras(), fresh).code);
  for (uint64_t i = 0; i < fresh.size(); ++i) EXPECT_EQ(0.0f, fresh[i].z) << "point " << i;

  // This array already has the right size, and its old value survives because the call does not
  // clear points it drops. A caller that reuses an array must reset it to get rid of earlier
  // points.
  Array2D<PointXYZ> reused(4, 3);
  reused[6].z = 33;
  ASSERT_EQ(0, getPointCloudAfterMapping(depth, mask, sameCameras(), reused).code);
  EXPECT_EQ(33.0f, reused[6].z);
}

TEST(PointCloudAfterMapping, RefusesEmptyInputsAndInvalidIntrinsics) {
  const Array2D<PointZ> depth = flatDepth();
  const Array2D<Gray> mask(4, 3);
  struct Case {
    const char* name;
    bool emptyDepth, emptyMask;
    double* (*focal)(CameraIntrinsics&);
    double value;
    const char* message;
  };
  const char* empty = "The input depth map or the texture mask is empty.";
  const char* invalid = "The intrinsics parameters is invalid.";
  // NaN needs its own case: it fails every ordered comparison, so a check written as fx <= 0 would
  // let it pass.
  const Case cases[] = {
      {"empty depth", true, false, nullptr, 0, empty},
      {"empty mask", false, true, nullptr, 0, empty},
      {"2D fx 0", false, false, [](CameraIntrinsics& i) { return &i.camera2D.fx; }, 0, invalid},
      {"2D fy negative", false, false, [](CameraIntrinsics& i) { return &i.camera2D.fy; }, -1,
       invalid},
      {"3D fx NaN", false, false, [](CameraIntrinsics& i) { return &i.camera3D.fx; }, std::nan(""),
       invalid},
      {"3D fy 0", false, false, [](CameraIntrinsics& i) { return &i.camera3D.fy; }, 0, invalid},
  };
  for (const Case& c : cases) {
    CameraIntrinsics intrinsics = sameCameras();
    if (c.focal) *c.focal(intrinsics) = c.value;
    // Starting at 1 x 1 makes a resize visible, as a refused call must leave the output size
    // alone.
    Array2D<PointXYZ> out(1, 1);
    Array2D<PointXYZBGR> colouredOut(1, 1);
    const ErrorStatus plain =
        getPointCloudAfterMapping(c.emptyDepth ? Array2D<PointZ>() : depth,
                                  c.emptyMask ? Array2D<Gray>() : mask, intrinsics, out);
    const ErrorStatus coloured = getPointCloudAfterMapping(
        c.emptyDepth ? Array2D<PointZ>() : depth, c.emptyMask ? Array2D<Gray>() : mask,
        Array2D<ColorBGR>(4, 3), intrinsics, colouredOut);
    for (const ErrorStatus& status : {plain, coloured}) {
      EXPECT_EQ(-7, status.code) << c.name;
      EXPECT_EQ(c.message, status.message) << c.name;
    }
    EXPECT_EQ(1u, out.width()) << c.name;
    EXPECT_EQ(1u, colouredOut.width()) << c.name;
  }
}

TEST(PointCloudAfterMapping, SmallerColourImageOnTheSameCameraPathThrows) {
  Array2D<Gray> mask(4, 3);
  for (uint64_t i = 0; i < mask.size(); ++i) mask[i].gray = 1;
  Array2D<PointXYZBGR> out;
  try {
    // The whole mask is set, so pixels beyond the 3 x 2 image need a colour too: the depth map has
    // 12 pixels, the image 6. This mismatch is reported by an exception and not by an ErrorStatus.
    getPointCloudAfterMapping(flatDepth(), mask, Array2D<ColorBGR>(3, 2), sameCameras(), out);
    ADD_FAILURE() << "no exception";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ("invalid subscript", error.what());
  }
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
