/*
 * Holds captured images and depth, and derives the other forms only when asked. A setter clears
 * first and then decodes a block; a getter returns the stored array if it has elements, and
 * otherwise computes it from what the capture delivered. Emptiness is the only sign that a derived
 * array is out of date, so new content must never be stored beside arrays left from the previous
 * capture. The combined frame draws on the getters of both parts to build its textured clouds and
 * caches those too. Storage is resized without constructing elements, which is why the loops use
 * placement new.
 */
#include "camera/FrameImpl.h"

#include <cstdint>
#include <new>

#include "camera/DepthToPointCloud.h"
#include "camera/ImageDecoders.h"
#include "camera/NormalEstimation.h"
#include "camera/OrthogonalDepthMap.h"
#include "camera/TextureMapping.h"
#include "camera/UninitializedArray.h"

namespace vantrel {
namespace orbisk {
namespace {

template <typename T>
Size sizeOf(const Array2D<T>& array) {
  return Size{array.width(), array.height()};
}

}  // namespace

// The size comes from the array that colorType names as captured, so it does not depend on whether
// the other form has been derived yet.
Size Frame2DImpl::imageSize() const {
  if (colorType == Monochrome) return sizeOf(grayImage);
  if (colorType == Color) return sizeOf(colorImage);
  return Size{};
}

bool Frame2DImpl::isEmpty() const {
  switch (colorType) {
    case Monochrome:
      return grayImage.isEmpty();
    case Color:
      return colorImage.isEmpty();
    case Undefined:
      return true;
    default:
      return false;
  }
}

// A monochrome frame returns its captured image. A colour frame is converted once and the result
// kept in grayImage, which is also why colorType, not the filled arrays, tells which image is the
// captured one.
Array2D<Gray> Frame2DImpl::getGrayScaleImage() {
  if (colorType == Monochrome) return grayImage;
  if (colorType != Color) return Array2D<Gray>();
  if (grayImage.isEmpty() && !colorImage.isEmpty()) {
    resizeUninitialized(grayImage, colorImage.width(), colorImage.height());
    const ColorBGR* in = colorImage.data();
    Gray* out = grayImage.data();
    const auto count = static_cast<int64_t>(colorImage.size());
#pragma omp parallel for schedule(static)
    // Each iteration writes only its own element, so the threads need no lock.
    for (int64_t i = 0; i < count; ++i) {
      const ColorBGR& p = in[i];
      // The weights add up to 1, so the sum stays in the byte range, and the cast drops the
      // fraction: b 10, g 100, r 200 gives 58.7 + 59.8 + 1.14 = 119.64, stored as 119.
      new (out + i) Gray{static_cast<uint8_t>(p.g * 0.587 + p.r * 0.299 + p.b * 0.114)};
    }
  }
  return grayImage;
}

// The mirror of getGrayScaleImage: a grey value of 77 becomes the pixel (77, 77, 77), cached in
// colorImage. Texture mapping relies on this to work with a monochrome 2D frame.
Array2D<ColorBGR> Frame2DImpl::getColorImage() {
  if (colorType == Color) return colorImage;
  if (colorType != Monochrome) return Array2D<ColorBGR>();
  if (colorImage.isEmpty() && !grayImage.isEmpty()) {
    resizeUninitialized(colorImage, grayImage.width(), grayImage.height());
    const Gray* in = grayImage.data();
    ColorBGR* out = colorImage.data();
    const auto count = static_cast<int64_t>(grayImage.size());
#pragma omp parallel for schedule(static)
    for (int64_t i = 0; i < count; ++i) {
      new (out + i) ColorBGR{in[i].gray, in[i].gray, in[i].gray};
    }
  }
  return colorImage;
}

// Leaves frameId and netSpeed as they were.
void Frame2DImpl::clear() {
  colorType = Undefined;
  grayImage.release();
  colorImage.release();
}

void Frame2DImpl::setImage(const ImageBlock& block) {
  // Without this, the form derived from the previous image would survive and be returned for the
  // new one.
  clear();
  colorType = block.type == kPixelTypeBgr8 ? Color : Monochrome;
  decode2DImage(block, colorImage, grayImage);
  frameId = block.frameId;
}

// pointCloud is not consulted, since it is only ever derived from one of these two arrays.
Size Frame3DImpl::imageSize() const {
  if (!depthMap.isEmpty()) return sizeOf(depthMap);
  return sizeOf(pointCloudWithNormals);
}

bool Frame3DImpl::isEmpty() const { return depthMap.isEmpty() && pointCloudWithNormals.isEmpty(); }

void Frame3DImpl::ensurePointCloud() {
  if (!pointCloud.isEmpty()) return;
  // The device's own points win over the depth map, so they are copied instead of being computed
  // again through the lens.
  if (!pointCloudWithNormals.isEmpty()) {
    resizeUninitialized(pointCloud, pointCloudWithNormals.width(), pointCloudWithNormals.height());
    const PointXYZWithNormals* in = pointCloudWithNormals.data();
    PointXYZ* out = pointCloud.data();
    const auto count = static_cast<int64_t>(pointCloudWithNormals.size());
#pragma omp parallel for schedule(static)
    for (int64_t i = 0; i < count; ++i) new (out + i) PointXYZ{in[i].x, in[i].y, in[i].z};
    return;
  }
  // With fx = 1000, cx = 320 and a depth of 500, column 420 gets x = (420 - 320) * 500 / 1000 =
  // 50. If a focal length is zero the call leaves pointCloud empty, and the next request tries
  // again.
  depthToPointCloud(depthMap, lens, pointCloud);
}

Array2D<PointXYZ> Frame3DImpl::getUntexturedPointCloud() {
  ensurePointCloud();
  return pointCloud;
}

Array2D<PointXYZWithNormals> Frame3DImpl::getUntexturedPointCloudWithNormals() {
  // Holds either the device's normals or an earlier estimate; both are returned without further
  // work.
  if (!pointCloudWithNormals.isEmpty()) return pointCloudWithNormals;
  ensurePointCloud();
  // The frame knows its cloud's unit, so the neighbour depth test stays 5 mm in metres too.
  estimateNormals(pointCloud, pointCloudWithNormals, normalThresholdFor(unit), kNormalRadius);
  return pointCloudWithNormals;
}

Array2D<PointZ> Frame3DImpl::getOrthogonalDepthMap(double& xScale, double& yScale, double& xOffset,
                                                   double& yOffset) {
  // The cloud is cached, but the orthogonal map is not: each call computes it anew, together with
  // the four scale and offset values.
  ensurePointCloud();
  Array2D<PointZ> result;
  computeOrthogonalDepthMap(lens, pointCloud, result, xScale, yScale, xOffset, yOffset);
  return result;
}

// All three arrays have to go together, because any one left filled would be taken as current. The
// lens, unit and frame id stay.
void Frame3DImpl::clear() {
  depthMap.release();
  pointCloud.release();
  pointCloudWithNormals.release();
}

void Frame3DImpl::setDepth(const ImageBlock& block, const LensIntrinsics& depthLens,
                           CoordinateUnit captureUnit) {
  clear();
  // Kept beyond decoding, because the point cloud is computed from it later, on first request.
  lens = depthLens;
  unit = captureUnit;
  // A block that decodes to nothing (zero scale) leaves an empty depth map.
  decodeDepthImage(block, depthMap, unit);
  frameId = block.frameId;
}

void Frame3DImpl::setDepthAndNormals(const ImageBlock& xyz, const ImageBlock& normal,
                                     const LensIntrinsics& depthLens, CoordinateUnit captureUnit) {
  clear();
  lens = depthLens;
  unit = captureUnit;
  // On failure the depth map stays empty, while lens and unit already belong to the new capture.
  if (!decodeDepthAndNormalImages(xyz, normal, pointCloudWithNormals, unit)) return;
  if (pointCloudWithNormals.isEmpty()) return;
  resizeUninitialized(depthMap, pointCloudWithNormals.width(), pointCloudWithNormals.height());
  const PointXYZWithNormals* in = pointCloudWithNormals.data();
  PointZ* out = depthMap.data();
  const auto count = static_cast<int64_t>(pointCloudWithNormals.size());
#pragma omp parallel for schedule(static)
  // Copies z out of the points, so that depth requests are answered the same way as after
  // setDepth.
  for (int64_t i = 0; i < count; ++i) new (out + i) PointZ{in[i].z};
}

// Both parts exist from the start, and the other methods dereference them unchecked, so setFrames
// must not be given null pointers either.
Frame2DAnd3DImpl::Frame2DAnd3DImpl()
    : frame2D(std::make_shared<Frame2DImpl>()), frame3D(std::make_shared<Frame3DImpl>()) {}

Array2D<PointXYZBGR> Frame2DAnd3DImpl::getTexturedPointCloud() {
  // Only a cloud with elements counts as cached; an empty result is computed again on the next
  // call.
  if (!texturedPointCloud.isEmpty()) return texturedPointCloud;
  const CoordinateUnit unit = frame3D->unit;
  const Array2D<PointXYZ> cloud = frame3D->getUntexturedPointCloud();
  const Array2D<ColorBGR> colour = frame2D->getColorImage();
  mapTexture(colour, cloud, intrinsics, texturedPointCloud, unit);
  return texturedPointCloud;
}

Array2D<PointXYZBGRWithNormals> Frame2DAnd3DImpl::getTexturedPointCloudWithNormals() {
  if (!texturedPointCloudWithNormals.isEmpty()) return texturedPointCloudWithNormals;
  const CoordinateUnit unit = frame3D->unit;
  const Array2D<PointXYZWithNormals> cloud = frame3D->getUntexturedPointCloudWithNormals();
  const Array2D<ColorBGR> colour = frame2D->getColorImage();
  mapTextureWithNormals(colour, cloud, intrinsics, texturedPointCloudWithNormals, unit);
  return texturedPointCloudWithNormals;
}

void Frame2DAnd3DImpl::clear() {
  frame2D->clear();
  frame3D->clear();
  texturedPointCloud.release();
  texturedPointCloudWithNormals.release();
}

void Frame2DAnd3DImpl::setFrames(const std::shared_ptr<Frame2DImpl>& newFrame2D,
                                 const std::shared_ptr<Frame3DImpl>& newFrame3D,
                                 const CameraIntrinsics& newIntrinsics) {
  // Runs before the pointers change, so it empties the old parts, also for handles still sharing
  // them. The new frames must therefore be different objects from those held, or their content
  // would be lost here.
  clear();
  frame2D = newFrame2D;
  frame3D = newFrame3D;
  intrinsics = newIntrinsics;
}

}  // namespace orbisk
}  // namespace vantrel
