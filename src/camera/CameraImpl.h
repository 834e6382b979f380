#pragma once

// The implementation behind Camera: the one request client of a camera, the cached device
// description, intrinsics and 3D-camera type, the point-cloud unit, the access to the current
// user set, and every connect, query and capture.
//
// Thread safety: no lock of its own. The connection state is read under the client's state lock
// and requests are serialised by the client; the cached fields are read and written without a
// lock. Captures only read them (but for ZUL models, whose captures fetch the intrinsics again),
// so two captures may run at once, while connect, disconnect, fetchCameraInfo, fetchIntrinsics
// and a change of the unit must not run concurrently with captures or with each other.

#include <memory>
#include <string>
#include <vector>

#include "camera/FrameImpl.h"
#include "camera/ImageBlock.h"
#include "link/CameraEventRegistry.h"
#include "link/MessageChannelReceiver.h"
#include "link/ZmqClientImpl.h"
#include "orbisk/Camera.h"
#include "orbisk/CameraIntrinsics.h"
#include "orbisk/Common.h"
#include "orbisk/DeviceInfo.h"
#include "orbisk/UserSetManager.h"

namespace vantrel {
namespace orbisk {

// The 3D-camera type before the device has reported one.
inline constexpr int kCam3dTypeUnknown = 7;

class CameraImpl {
 public:
  CameraImpl();
  ~CameraImpl();
  CameraImpl(const CameraImpl&) = delete;
  CameraImpl& operator=(const CameraImpl&) = delete;

  ErrorStatus connect(const std::string& ipAddress, unsigned int timeoutMs);
  ErrorStatus connectDevice(const std::string& ipAddress, unsigned int timeoutMs);
  void disconnectDevice();
  bool isConnected();

  ErrorStatus fetchCameraInfo(CameraInfo& out);
  // Writes out as far as the reply is valid; the cache is updated only when all of it is.
  ErrorStatus fetchIntrinsics(CameraIntrinsics& out);
  ErrorStatus fetchCam3dType();
  ErrorStatus getCameraStatus(CameraStatus& status);
  ErrorStatus getCameraResolutions(CameraResolutions& resolutions);
  ErrorStatus setHeartbeatInterval(unsigned int ms);
  ErrorStatus getCameraUserName(std::string& out);
  ErrorStatus getCam3DPoseInMain(Transformation& out);
  bool hasExternal2DCamera();

  // The capture core, through which every capture goes: one CaptureImage request and its binary
  // reply, decoded into one block (err_code 4098 gives -2, the block takes the reply's frame id)
  // or into as many blocks as the list holds.
  ErrorStatus captureSingleImage(int imageType, ImageBlock& block, unsigned int timeoutMs,
                                 double& netSpeed);
  ErrorStatus captureMultipleImages(int imageType, std::vector<ImageBlock>& blocks,
                                    unsigned int timeoutMs, double& netSpeed);

  ErrorStatus capture2D(Frame2DImpl& frame, unsigned int timeoutMs);
  ErrorStatus capture3D(Frame3DImpl& frame, unsigned int timeoutMs);
  ErrorStatus capture3DWithNormal(Frame3DImpl& frame, unsigned int timeoutMs);
  ErrorStatus capture2DAnd3D(Frame2DAnd3DImpl& frame, unsigned int timeoutMs, bool withNormals);
  ErrorStatus captureStereo2D(Frame2DImpl& left, Frame2DImpl& right, bool isRectified,
                              unsigned int timeoutMs);
  ErrorStatus captureDepthSource2D(Frame2DImpl& frame, unsigned int timeoutMs);
  ErrorStatus captureDepthSource2DAnd3D(Frame2DAnd3DImpl& frame, unsigned int timeoutMs);

  CameraIntrinsics intrinsics;
  CameraInfo info;
  int cam3dType = kCam3dTypeUnknown;
  CoordinateUnit unit = CoordinateUnit::Millimeter;
  std::shared_ptr<ZmqClientImpl> client;
  // Shares the client; destroyed before it.
  UserSetManager userSetManager;
  std::shared_ptr<MessageChannelReceiver> messageChannel;
  // Lost-connection and device-event callbacks; its destructor joins the disconnect helper
  // thread before the receiver and the client go.
  std::unique_ptr<CameraEventRegistry> events;

 private:
  // The exchange behind both forms of the capture core.
  ErrorStatus captureImages(int imageType, std::vector<ImageBlock>& blocks, bool singleImage,
                            unsigned int timeoutMs, double& netSpeed);
  ErrorStatus capture2DOfType(int imageType, Frame2DImpl& frame, unsigned int timeoutMs);
  // Re-reads the intrinsics for models that change them with every capture; the cache is kept
  // when the read fails.
  ErrorStatus refreshIntrinsicsAfterCapture();
  // The combined capture: exposureMode is read from the current user set; the 3D part comes
  // first when it equals threeDFirstMode and the flash acquisition mode is 1.
  ErrorStatus captureCombined(Frame2DAnd3DImpl& frame, unsigned int timeoutMs, bool withNormals,
                              const char* exposureModeName, int threeDFirstMode, int twoDImageType);
  void resetCaches();
};

// The camera's door to a handle's implementation.
class CameraAccess {
 public:
  static const std::shared_ptr<CameraImpl>& impl(const Camera& camera) { return camera.impl; }
};

}  // namespace orbisk
}  // namespace vantrel
