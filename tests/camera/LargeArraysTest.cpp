// The arrays the library computes take their storage from the huge-page allocation once they
// are large: a decoder or computation that fell back to Array2D::resize would pay a page fault
// per 4 KiB again. Each result must also hold the values of its computation.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "camera/DepthToPointCloud.h"
#include "camera/FrameImpl.h"
#include "camera/ImageBlockTestSupport.h"
#include "camera/ImageDecoders.h"
#include "camera/TextureMapping.h"
#include "link/LargeAllocation.h"
#include "orbisk/PointCloudTransformation.h"

namespace vantrel {
namespace orbisk {
namespace {

// 1024 x 1024 pixels: 4 MiB as depth, 12 MiB as points; colour images have twice the rows.
constexpr int32_t kSide = 1024;

// The pixels of a kSide x kSide image.
constexpr int64_t kPixels = int64_t{kSide} * kSide;

bool onHugePageBoundary(const void* data) {
  return data != nullptr && reinterpret_cast<std::uintptr_t>(data) % kHugePageBytes == 0;
}

LensIntrinsics unitLens() {
  LensIntrinsics lens;
  lens.fx = lens.fy = 1;
  return lens;
}

TEST(LargeArrays, ComputedArraysStartOnAHugePageAndHoldTheirValues) {
  const std::string depthBytes = repeatedWords(kPixels, 0x8000 + 500);
  const std::string xyzBytes = repeatedWords(3 * kPixels, 0x8000 + 500);
  const ImageBlock depthBlock = blockOf(depthBytes, kSide, kSide, 1);
  const ImageBlock xyzBlock = blockOf(xyzBytes, kSide, kSide, 1);
  const ImageBlock normalBlock = blockOf(xyzBytes, kSide, kSide, 1000);
  const std::string colourBytes(size_t{2 * kSide} * kSide * 3, '\x07');
  const ImageBlock colourBlock = blockOf(colourBytes, 2 * kSide, kSide, 1, kPixelTypeBgr8);

  Array2D<PointZ> depth;
  ASSERT_TRUE(decodeDepthImage(depthBlock, depth, CoordinateUnit::Millimeter));
  Array2D<PointXYZ> cloud;
  ASSERT_TRUE(depthToPointCloud(depth, unitLens(), cloud));

  struct Case {
    const char* name;
    std::function<bool()> startsOnHugePage;  // also checks the values
  } cases[] = {
      {"decoded depth map",
       [&] {
         EXPECT_EQ(500.0f, depth[kSide * kSide - 1].z);
         return onHugePageBoundary(depth.data());
       }},
      {"point cloud from depth",
       [&] {
         EXPECT_EQ(500.0f, cloud[0].z);
         EXPECT_EQ(-0.0f, cloud[0].x);
         return onHugePageBoundary(cloud.data());
       }},
      {"decoded XYZ and normals",
       [&] {
         Array2D<PointXYZWithNormals> points;
         EXPECT_TRUE(
             decodeDepthAndNormalImages(xyzBlock, normalBlock, points, CoordinateUnit::Millimeter));
         const PointXYZWithNormals& last = points[points.size() - 1];
         EXPECT_EQ(500.0f, last.z);
         EXPECT_EQ(0.5f, last.nx);
         EXPECT_EQ(0.0f, last.curvature);
         return onHugePageBoundary(points.data());
       }},
      {"decoded colour image and its grey conversion",
       [&] {
         Frame2DImpl frame;
         frame.setImage(colourBlock);
         // 6 MiB of colour become 2 MiB of grey, below the threshold: any storage will do.
         EXPECT_EQ(7, frame.getGrayScaleImage()[0].gray);
         return onHugePageBoundary(frame.getColorImage().data());
       }},
      {"transformed cloud",
       [&] {
         FrameTransformation shift;
         shift.translation[2] = 1;
         const Array2D<PointXYZ> moved = transformPointCloud(shift, cloud);
         EXPECT_EQ(501.0f, moved[0].z);
         return onHugePageBoundary(moved.data());
       }},
      {"textured cloud",
       [&] {
         Array2D<ColorBGR> colour(kSide, kSide);
         CameraIntrinsics intrinsics;
         intrinsics.camera3D = unitLens();
         Array2D<PointXYZBGR> textured;
         EXPECT_TRUE(mapTexture(colour, cloud, intrinsics, textured, CoordinateUnit::Millimeter));
         EXPECT_EQ(255, textured[7].alpha);
         EXPECT_EQ(500.0f, textured[7].z);
         return onHugePageBoundary(textured.data());
       }},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.startsOnHugePage()) << c.name;
  }
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
