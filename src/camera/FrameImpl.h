#pragma once

// The implementation objects behind Frame2D, Frame3D and Frame2DAnd3D, with the setters through
// which captures fill them, and FrameAccess, through which the camera reaches a handle's
// implementation.
//
// Thread safety: no lock; see orbisk/Frame.h.

#include <cstdint>
#include <memory>

#include "camera/ImageBlock.h"
#include "orbisk/Array2D.h"
#include "orbisk/CameraIntrinsics.h"
#include "orbisk/Frame.h"
#include "orbisk/PointTypes.h"

namespace vantrel {
namespace orbisk {

class Frame2DImpl {
 public:
  Size imageSize() const;
  bool isEmpty() const;
  Array2D<Gray> getGrayScaleImage();
  Array2D<ColorBGR> getColorImage();
  void clear();
  // Replaces the image with the block's (colour for pixel type 16, else monochrome) and takes
  // the block's frame id.
  void setImage(const ImageBlock& block);

  int32_t colorType = Undefined;
  Array2D<Gray> grayImage;
  Array2D<ColorBGR> colorImage;
  double netSpeed = 0;
  uint64_t frameId = 0;
};

class Frame3DImpl {
 public:
  Size imageSize() const;
  bool isEmpty() const;
  Array2D<PointXYZ> getUntexturedPointCloud();
  Array2D<PointXYZWithNormals> getUntexturedPointCloudWithNormals();
  Array2D<PointZ> getOrthogonalDepthMap(double& xScale, double& yScale, double& xOffset,
                                        double& yOffset);
  void clear();
  // Replaces the depth map with the block's, decoded in unit, and takes the block's frame id.
  void setDepth(const ImageBlock& block, const LensIntrinsics& depthLens, CoordinateUnit unit);
  // Replaces the content with the device's XYZ and normal maps; the frame id is not touched.
  void setDepthAndNormals(const ImageBlock& xyz, const ImageBlock& normal,
                          const LensIntrinsics& depthLens, CoordinateUnit unit);

  Array2D<PointZ> depthMap;
  LensIntrinsics lens;
  Array2D<PointXYZ> pointCloud;
  Array2D<PointXYZWithNormals> pointCloudWithNormals;
  double netSpeed = 0;
  CoordinateUnit unit = CoordinateUnit::Millimeter;
  uint64_t frameId = 0;

 private:
  // Fills pointCloud from the device's cloud with normals or from the depth map.
  void ensurePointCloud();
};

class Frame2DAnd3DImpl {
 public:
  Frame2DAnd3DImpl();
  Array2D<PointXYZBGR> getTexturedPointCloud();
  Array2D<PointXYZBGRWithNormals> getTexturedPointCloudWithNormals();
  void clear();
  // Empties the frames held so far, then shares the new ones and copies the intrinsics.
  void setFrames(const std::shared_ptr<Frame2DImpl>& newFrame2D,
                 const std::shared_ptr<Frame3DImpl>& newFrame3D,
                 const CameraIntrinsics& newIntrinsics);

  std::shared_ptr<Frame2DImpl> frame2D;
  std::shared_ptr<Frame3DImpl> frame3D;
  CameraIntrinsics intrinsics;
  Array2D<PointXYZBGR> texturedPointCloud;
  Array2D<PointXYZBGRWithNormals> texturedPointCloudWithNormals;
  double netSpeed = 0;
};

// The camera's door to a handle's implementation.
class FrameAccess {
 public:
  static const std::shared_ptr<Frame2DImpl>& impl(const Frame2D& frame) { return frame.impl; }
  static const std::shared_ptr<Frame3DImpl>& impl(const Frame3D& frame) { return frame.impl; }
  static const std::shared_ptr<Frame2DAnd3DImpl>& impl(const Frame2DAnd3D& frame) {
    return frame.impl;
  }
};

}  // namespace orbisk
}  // namespace vantrel
