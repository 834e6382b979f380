#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "camera/FrameImpl.h"
#include "emulator/CaptureReplyBuilder.h"
#include "orbisk/Frame.h"

namespace vantrel {
namespace orbisk {
namespace {

using orbisk_emulator::appendUint16LittleEndian;

ImageBlock blockOf(const std::string& bytes, int32_t rows, int32_t cols, double scale, int32_t type,
                   uint64_t frameId = 0) {
  ImageBlock block;
  block.data = bytes;
  block.rows = rows;
  block.cols = cols;
  block.scale = scale;
  block.type = type;
  block.dataSize = static_cast<int32_t>(bytes.size());
  block.frameId = frameId;
  return block;
}

LensIntrinsics lens() {
  LensIntrinsics l;
  l.fx = l.fy = 100;
  l.cx = l.cy = 1;
  return l;
}

std::string depthBytes(int count, uint16_t raw) {
  std::string out;
  for (int i = 0; i < count; ++i) appendUint16LittleEndian(out, raw);
  return out;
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
  FrameAccess::impl(colourFrame)->setImage(blockOf(bgr, 1, 1, 0, 16, 12));
  EXPECT_EQ(colourFrame.colorType(), Color);
  EXPECT_EQ(colourFrame.frameId(), 12u);
  const Array2D<Gray> grey = colourFrame.getGrayScaleImage();
  ASSERT_EQ(grey.size(), 1u);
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
  const std::string bytes = depthBytes(4, 0x8000 + 100);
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
  EXPECT_EQ(frame.frameId(), 33u);
  EXPECT_TRUE(frame.getDepthMap().isEmpty());
  EXPECT_FLOAT_EQ(cloud.at(1, 1).z, 100.0f);
}

TEST(Frame3DTest, ZeroFocalLengthGivesEmptyClouds) {
  Frame3D frame;
  const std::string bytes = depthBytes(4, 0x8000 + 100);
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
  for (uint16_t v : {uint16_t(0x8000 + 1), uint16_t(0x8000 + 2), uint16_t(0x8000 + 3)}) {
    appendUint16LittleEndian(xyz, v);
  }
  for (uint16_t v : {uint16_t(0x8000), uint16_t(0x8000), uint16_t(0x8000 - 1)}) {
    appendUint16LittleEndian(normals, v);
  }
  Frame3D frame;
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

TEST(Frame2DAnd3DTest, TexturedCloudAndRecaptureEmptiesOldInnerFrames) {
  CameraIntrinsics intrinsics;
  intrinsics.camera3D = lens();
  intrinsics.camera2D = lens();
  auto colour = std::make_shared<Frame2DImpl>();
  const std::string bgr(12, '\x05');
  colour->setImage(blockOf(bgr, 2, 2, 0, 16));
  auto depth = std::make_shared<Frame3DImpl>();
  const std::string bytes = depthBytes(4, 0x8000 + 50);
  depth->setDepth(blockOf(bytes, 2, 2, 1, 0), lens(), CoordinateUnit::Millimeter);

  Frame2DAnd3D frame;
  FrameAccess::impl(frame)->setFrames(colour, depth, intrinsics);
  const Array2D<PointXYZBGR> textured = frame.getTexturedPointCloud();
  ASSERT_EQ(textured.size(), 4u);
  EXPECT_FLOAT_EQ(textured.at(1, 1).z, 50.0f);
  EXPECT_EQ(textured.at(0, 0).b, 5);
  EXPECT_EQ(frame.getTexturedPointCloud().data(), textured.data());

  const Frame3D inner3D = frame.frame3D();
  const Frame2D inner2D = frame.frame2D();
  EXPECT_FALSE(inner3D.isEmpty());
  FrameAccess::impl(frame)->setFrames(std::make_shared<Frame2DImpl>(),
                                      std::make_shared<Frame3DImpl>(), intrinsics);
  EXPECT_TRUE(inner3D.isEmpty());
  EXPECT_TRUE(inner2D.isEmpty());
  EXPECT_TRUE(frame.getTexturedPointCloud().isEmpty());
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
