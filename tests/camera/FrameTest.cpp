/*
 * Checks the frame classes without a camera, by putting hand-made image blocks straight into their
 * implementation objects through FrameAccess. The getters derive grey or colour images, clouds and
 * normals from those blocks on demand and keep the result, which the tests see by comparing data
 * pointers between calls. Arrays already handed out keep their contents when a frame is cleared,
 * whereas inner frames taken from a combined frame become empty when it is filled again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "camera/FrameImpl.h"
#include "camera/ImageBlockTestSupport.h"
#include "camera/NormalEstimation.h"
#include "emulator/CaptureReplyBuilder.h"
#include "orbisk/Frame.h"

namespace vantrel {
namespace orbisk {
namespace {

using orbisk_emulator::appendUint16LittleEndian;

// With a focal length of 100 and the centre at (1, 1), x is (column - 1) * z / 100, which is easy
// to work out by hand.
LensIntrinsics lens() {
  LensIntrinsics l;
  l.fx = l.fy = 100;
  l.cx = l.cy = 1;
  return l;
}

TEST(Frame2DTest, NewFrameIsEmpty) {
  Frame2D frame;
  EXPECT_EQ(frame.colorType(), Undefined);
  EXPECT_EQ(frame.imageSize().width, 0u);
  EXPECT_TRUE(frame.isEmpty());
  EXPECT_TRUE(frame.getGrayScaleImage().isEmpty());
  EXPECT_TRUE(frame.getColorImage().isEmpty());
}

TEST(Frame2DTest, ConvertsBetweenGreyAndColourOnce) {
  Frame2D colourFrame;
  const std::string bgr = {10, 20, 30};
  // Type 16 is read as three bytes per pixel in the order blue, green, red; type 0, used further
  // down, is read as one grey byte. The last value is the frame id.
  FrameAccess::impl(colourFrame)->setImage(blockOf(bgr, 1, 1, 0, 16, 12));
  EXPECT_EQ(colourFrame.colorType(), Color);
  EXPECT_EQ(colourFrame.frameId(), 12u);
  const Array2D<Gray> grey = colourFrame.getGrayScaleImage();
  ASSERT_EQ(grey.size(), 1u);
  // The sum is cut, not rounded: 21.85 gives 21.
  EXPECT_EQ(grey[0].gray, 21);  // 20 * 0.587 + 30 * 0.299 + 10 * 0.114 = 21.85
  EXPECT_EQ(colourFrame.getGrayScaleImage().data(), grey.data());

  Frame2D greyFrame;
  const std::string g = {7, 8};
  FrameAccess::impl(greyFrame)->setImage(blockOf(g, 1, 2, 0, 0));
  EXPECT_EQ(greyFrame.colorType(), Monochrome);
  EXPECT_EQ(greyFrame.imageSize().width, 2u);
  const Array2D<ColorBGR> colour = greyFrame.getColorImage();
  ASSERT_EQ(colour.size(), 2u);
  EXPECT_EQ(colour[1].b, 8);
  EXPECT_EQ(colour[1].g, 8);
  EXPECT_EQ(colour[1].r, 8);
  EXPECT_EQ(greyFrame.getColorImage().data(), colour.data());

  greyFrame.clear();
  EXPECT_TRUE(greyFrame.isEmpty());
  EXPECT_EQ(greyFrame.colorType(), Undefined);
  // Arrays handed out earlier keep their pixels.
  EXPECT_EQ(colour[1].g, 8);
}

TEST(Frame3DTest, LazyCloudIsCachedAndClearKeepsTheFrameId) {
  Frame3D frame;
  // Stored words are offset by 0x8000, so at scale 1 this word stands for a depth of 100 mm.
  const std::string bytes = repeatedWords(4, 0x8000 + 100);
  FrameAccess::impl(frame)->setDepth(blockOf(bytes, 2, 2, 1, 0, 33), lens(),
                                     CoordinateUnit::Millimeter);
  EXPECT_FALSE(frame.isEmpty());
  EXPECT_EQ(frame.frameId(), 33u);
  const Array2D<PointXYZ> cloud = frame.getUntexturedPointCloud();
  ASSERT_EQ(cloud.size(), 4u);
  EXPECT_FLOAT_EQ(cloud.at(1, 1).z, 100.0f);
  EXPECT_FLOAT_EQ(cloud.at(0, 0).x, -1.0f);  // (0 - 1) * 100 / 100
  EXPECT_EQ(frame.getUntexturedPointCloud().data(), cloud.data());

  frame.clear();
  EXPECT_TRUE(frame.isEmpty());
  // Clearing drops the image data but not the id, so an emptied frame can still be matched to its
  // capture.
  EXPECT_EQ(frame.frameId(), 33u);
  EXPECT_TRUE(frame.getDepthMap().isEmpty());
  EXPECT_FLOAT_EQ(cloud.at(1, 1).z, 100.0f);
}

// The depth map does not need the lens, so the frame is not empty; what has to be projected
// through the lens comes back empty instead of with infinite or NaN points.
TEST(Frame3DTest, ZeroFocalLengthGivesEmptyClouds) {
  Frame3D frame;
  const std::string bytes = repeatedWords(4, 0x8000 + 100);
  FrameAccess::impl(frame)->setDepth(blockOf(bytes, 2, 2, 1, 0), LensIntrinsics(),
                                     CoordinateUnit::Millimeter);
  EXPECT_FALSE(frame.isEmpty());
  EXPECT_TRUE(frame.getUntexturedPointCloud().isEmpty());
  EXPECT_TRUE(frame.getUntexturedPointCloudWithNormals().isEmpty());
  double xs = -1, ys = -1, xo = -1, yo = -1;
  const Array2D<PointZ> ortho = frame.getOrthogonalDepthMap(xs, ys, xo, yo);
  EXPECT_EQ(ortho.width(), 0u);
  EXPECT_EQ(ortho.height(), 0u);
}

TEST(Frame3DTest, DeviceNormalsGiveDepthAndCloudWithoutTheLens) {
  std::string xyz, normals;
  // The three words are x, y and z of one point, 1, 2 and 3 mm after the offset is taken off. The
  // depth map is taken from the third.
  for (uint16_t v : {uint16_t(0x8000 + 1), uint16_t(0x8000 + 2), uint16_t(0x8000 + 3)}) {
    appendUint16LittleEndian(xyz, v);
  }
  // The normal uses the same offset, which makes it (0, 0, -1).
  for (uint16_t v : {uint16_t(0x8000), uint16_t(0x8000), uint16_t(0x8000 - 1)}) {
    appendUint16LittleEndian(normals, v);
  }
  Frame3D frame;
  // The id is set beforehand and must survive: setDepthAndNormals does not take over the 99 of its
  // block, unlike setDepth, which stored the id of its block in the test above.
  FrameAccess::impl(frame)->frameId = 5;
  FrameAccess::impl(frame)->setDepthAndNormals(blockOf(xyz, 1, 1, 1, 0, 99),
                                               blockOf(normals, 1, 1, 1, 0), LensIntrinsics(),
                                               CoordinateUnit::Millimeter);
  EXPECT_FALSE(frame.isEmpty());
  EXPECT_EQ(frame.frameId(), 5u);
  ASSERT_EQ(frame.getDepthMap().size(), 1u);
  EXPECT_FLOAT_EQ(frame.getDepthMap()[0].z, 3.0f);
  const Array2D<PointXYZ> cloud = frame.getUntexturedPointCloud();
  ASSERT_EQ(cloud.size(), 1u);
  EXPECT_FLOAT_EQ(cloud[0].x, 1.0f);
  EXPECT_FLOAT_EQ(cloud[0].y, 2.0f);
}

// A tilted surface with two depth steps (40 mm across columns, 25 mm across rows), far from the
// 5 mm neighbour threshold either way, so rounding cannot move a point across it.
std::string steppedDepthBytes(int rows, int cols, double scale) {
  std::string out;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      // At row 8, column 12 of a 16 x 24 map both steps apply: 800 + 9.6 + 2.4 + 40 - 25 = 827 mm.
      // With scale 10 that is stored as 0x8000 + 8270. The largest depth, 858.4 mm, gives 8584,
      // well inside 16 bits.
      const double mm =
          800 + 0.8 * c + 0.3 * r + (c >= cols / 2 ? 40 : 0) - (r >= rows / 2 ? 25 : 0);
      appendUint16LittleEndian(out, static_cast<uint16_t>(0x8000 + std::lround(mm * scale)));
    }
  }
  return out;
}

TEST(Frame3DTest, NormalsInMetresMatchNormalsInMillimetres) {
  const int rows = 16, cols = 24;
  const double scale = 10;
  const std::string bytes = steppedDepthBytes(rows, cols, scale);
  // Both frames get the same bytes and lens, so the unit is the only difference between them.
  Frame3D millimetres, metres;
  FrameAccess::impl(millimetres)
      ->setDepth(blockOf(bytes, rows, cols, scale, 0), lens(), CoordinateUnit::Millimeter);
  FrameAccess::impl(metres)->setDepth(blockOf(bytes, rows, cols, scale, 0), lens(),
                                      CoordinateUnit::Meter);

  const Array2D<PointXYZWithNormals> mm = millimetres.getUntexturedPointCloudWithNormals();
  const Array2D<PointXYZWithNormals> m = metres.getUntexturedPointCloudWithNormals();
  ASSERT_EQ(mm.size(), static_cast<uint64_t>(rows * cols));
  ASSERT_EQ(m.size(), mm.size());

  // Millimetre results are those of the estimator with its 5 mm threshold.
  Array2D<PointXYZWithNormals> reference;
  // The same cloud, threshold and radius go in as for the millimetre frame, which is why the
  // normals are compared for exact equality below.
  estimateNormals(millimetres.getUntexturedPointCloud(), reference, kNormalThreshold,
                  kNormalRadius);
  for (uint64_t i = 0; i < mm.size(); ++i) {
    EXPECT_EQ(mm[i].nx, reference[i].nx) << "point " << i;
    EXPECT_EQ(mm[i].ny, reference[i].ny) << "point " << i;
    EXPECT_EQ(mm[i].nz, reference[i].nz) << "point " << i;
  }

  // The metre cloud is the millimetre cloud scaled, and so are its normals, also at the steps.
  for (uint64_t i = 0; i < mm.size(); ++i) {
    EXPECT_NEAR(m[i].z * 1000, mm[i].z, 1e-3) << "point " << i;
    const double dot =
        double(m[i].nx) * mm[i].nx + double(m[i].ny) * mm[i].ny + double(m[i].nz) * mm[i].nz;
    // The normals may differ by less than half a degree; acos(-1) is pi, and the limit is about
    // 0.99996. A NaN normal fails as well, since a comparison with NaN is false. A 5 mm threshold
    // left unscaled for metres would join points across the steps and tilt the normals there.
    EXPECT_GT(dot, std::cos(0.5 * std::acos(-1.0) / 180))
        << "point " << i << " (row " << i / cols << ", column " << i % cols << ")";
  }
}

TEST(Frame2DAnd3DTest, TexturedCloudAndRecaptureEmptiesOldInnerFrames) {
  CameraIntrinsics intrinsics;
  intrinsics.camera3D = lens();
  intrinsics.camera2D = lens();
  auto colour = std::make_shared<Frame2DImpl>();
  // Four pixels of three bytes, each byte 5, so the blue value of any textured point must be 5.
  const std::string bgr(12, '\x05');
  colour->setImage(blockOf(bgr, 2, 2, 0, 16));
  auto depth = std::make_shared<Frame3DImpl>();
  const std::string bytes = repeatedWords(4, 0x8000 + 50);
  depth->setDepth(blockOf(bytes, 2, 2, 1, 0), lens(), CoordinateUnit::Millimeter);

  Frame2DAnd3D frame;
  FrameAccess::impl(frame)->setFrames(colour, depth, intrinsics);
  const Array2D<PointXYZBGR> textured = frame.getTexturedPointCloud();
  ASSERT_EQ(textured.size(), 4u);
  EXPECT_FLOAT_EQ(textured.at(1, 1).z, 50.0f);
  EXPECT_EQ(textured.at(0, 0).b, 5);
  EXPECT_EQ(frame.getTexturedPointCloud().data(), textured.data());

  // These handles are taken before the frame is filled again, to see what becomes of them.
  const Frame3D inner3D = frame.frame3D();
  const Frame2D inner2D = frame.frame2D();
  EXPECT_FALSE(inner3D.isEmpty());
  FrameAccess::impl(frame)->setFrames(std::make_shared<Frame2DImpl>(),
                                      std::make_shared<Frame3DImpl>(), intrinsics);
  EXPECT_TRUE(inner3D.isEmpty());
  EXPECT_TRUE(inner2D.isEmpty());
  // The textured cloud kept from the first fill must go too, or the new, empty frames would still
  // show the old points.
  EXPECT_TRUE(frame.getTexturedPointCloud().isEmpty());
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
