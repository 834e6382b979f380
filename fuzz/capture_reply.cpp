// Capture replies and their image blocks, decoded as each kind of capture decodes them: a 2D
// image, a depth map, a device point cloud with normals and a stereo pair; then the frames
// compute what an application asks of them (point clouds, normals, the orthogonal depth map,
// texture), since every depth value in them comes from the reply.

#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "camera/CaptureReply.h"
#include "camera/FrameImpl.h"
#include "camera/ImageDecoders.h"

using namespace vantrel::orbisk;
using vantrel::ReceivedMessage;

namespace {

bool succeeded(const ErrorStatus& status) { return status.code == ErrorStatus::STATUS_SUCCESS; }

// The intrinsics of a small camera, 2D and 3D lens alike, the 3D camera shifted by 50 mm.
CameraIntrinsics smallCameraIntrinsics() {
  CameraIntrinsics intrinsics;
  for (LensIntrinsics* lens : {&intrinsics.camera2D, &intrinsics.camera3D}) {
    lens->fx = lens->fy = 9.6;
    lens->cx = 4;
    lens->cy = 3;
  }
  intrinsics.pose3DIn2D.translation[0] = 50;
  return intrinsics;
}

// Decodes the reply into `count` blocks the way captureImages does.
bool decodeBlocks(const std::shared_ptr<const ReceivedMessage>& reply, size_t count,
                  bool singleImage, std::vector<ImageBlock>& blocks) {
  blocks.assign(count, ImageBlock());
  CaptureReplyInfo info;
  const ErrorStatus status = decodeCaptureReply(reply, blocks, singleImage, info);
  computeRetrievalNetSpeed(0, 2000000, 60, static_cast<int64_t>(reply->size()), info.deviceSeconds);
  return succeeded(status);
}

std::shared_ptr<Frame2DImpl> decode2D(const std::shared_ptr<const ReceivedMessage>& reply) {
  std::vector<ImageBlock> blocks;
  if (!decodeBlocks(reply, 1, true, blocks) || !succeeded(check2DBlocksGeometry(blocks))) {
    return nullptr;
  }
  auto frame = std::make_shared<Frame2DImpl>();
  frame->setImage(blocks[0]);
  frame->getGrayScaleImage();
  frame->getColorImage();
  return frame;
}

std::shared_ptr<Frame3DImpl> decodeDepth(const std::shared_ptr<const ReceivedMessage>& reply,
                                         const CameraIntrinsics& intrinsics, CoordinateUnit unit) {
  std::vector<ImageBlock> blocks;
  if (!decodeBlocks(reply, 1, true, blocks) ||
      !succeeded(checkBlocksGeometry(blocks, kDepthBytesPerPixel))) {
    return nullptr;
  }
  auto frame = std::make_shared<Frame3DImpl>();
  frame->setDepth(blocks[0], intrinsics.camera3D, unit);
  return frame;
}

std::shared_ptr<Frame3DImpl> decodeDepthAndNormals(
    const std::shared_ptr<const ReceivedMessage>& reply, const CameraIntrinsics& intrinsics,
    CoordinateUnit unit) {
  std::vector<ImageBlock> blocks;
  if (!decodeBlocks(reply, 2, false, blocks) ||
      !succeeded(checkBlocksGeometry(blocks, kXyzBytesPerPixel))) {
    return nullptr;
  }
  auto frame = std::make_shared<Frame3DImpl>();
  frame->setDepthAndNormals(blocks[0], blocks[1], intrinsics.camera3D, unit);
  return frame;
}

void decodeStereo(const std::shared_ptr<const ReceivedMessage>& reply) {
  std::vector<ImageBlock> blocks;
  if (!decodeBlocks(reply, 2, false, blocks) || !succeeded(check2DBlocksGeometry(blocks))) return;
  Frame2DImpl left;
  Frame2DImpl right;
  left.setImage(blocks[0]);
  right.setImage(blocks[1]);
}

void computeFrame3D(Frame3DImpl& frame) {
  frame.getUntexturedPointCloud();
  frame.getUntexturedPointCloudWithNormals();
  double xScale = 0;
  double yScale = 0;
  double xOffset = 0;
  double yOffset = 0;
  frame.getOrthogonalDepthMap(xScale, yScale, xOffset, yOffset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty frame is the transport's business; the decoder never sees one.
  if (size == 0) return 0;
  const auto reply = std::make_shared<const ReceivedMessage>(orbisk_fuzz::inputBytes(data, size));
  const CameraIntrinsics intrinsics = smallCameraIntrinsics();
  const CoordinateUnit unit = (size & 1) != 0 ? CoordinateUnit::Meter : CoordinateUnit::Millimeter;

  const std::shared_ptr<Frame2DImpl> frame2D = decode2D(reply);
  const std::shared_ptr<Frame3DImpl> depth = decodeDepth(reply, intrinsics, unit);
  if (depth) computeFrame3D(*depth);
  const std::shared_ptr<Frame3DImpl> withNormals = decodeDepthAndNormals(reply, intrinsics, unit);
  if (withNormals) computeFrame3D(*withNormals);
  decodeStereo(reply);

  // A combined capture textures the depth map of one reply with the image of another; here
  // the same reply stands for both.
  if (frame2D && depth) {
    Frame2DAnd3DImpl combined;
    combined.setFrames(frame2D, depth, intrinsics);
    combined.getTexturedPointCloud();
    combined.getTexturedPointCloudWithNormals();
  }
  return 0;
}
