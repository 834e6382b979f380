/*
 * Forwards calls on public camera and frame handles to the implementation objects behind them.
 * CameraAccess and FrameAccess unwrap the handles. Operations that return a status run inside
 * guardedOperation and pass its result on, while the speed getters read a field of the frame's
 * implementation directly.
 */
#include "orbisk/InternalInterfaces.h"

#include "camera/CameraImpl.h"
#include "camera/FrameImpl.h"
#include "link/GuardedOperation.h"

namespace vantrel {
namespace orbisk {

ErrorStatus InternalInterfaces::captureDepthSource2D(const Camera& camera, Frame2D& frame,
                                                     unsigned int timeoutMs) {
  // The handles are unwrapped inside the lambda, so that step runs under guardedOperation as well
  // as the capture itself.
  return guardedOperation([&]() {
    return CameraAccess::impl(camera)->captureDepthSource2D(*FrameAccess::impl(frame), timeoutMs);
  });
}

ErrorStatus InternalInterfaces::captureDepthSource2DAnd3D(const Camera& camera, Frame2DAnd3D& frame,
                                                          unsigned int timeoutMs) {
  return guardedOperation([&]() {
    return CameraAccess::impl(camera)->captureDepthSource2DAnd3D(*FrameAccess::impl(frame),
                                                                 timeoutMs);
  });
}

ErrorStatus InternalInterfaces::getCam3DPoseInMain(const Camera& camera, Transformation& pose) {
  return guardedOperation([&]() { return CameraAccess::impl(camera)->getCam3DPoseInMain(pose); });
}

ErrorStatus InternalInterfaces::getCameraUserName(const Camera& camera, std::string& userName) {
  return guardedOperation(
      [&]() { return CameraAccess::impl(camera)->getCameraUserName(userName); });
}

// Has no status to return and so bypasses guardedOperation; the frame must have an implementation,
// as the pointer is dereferenced unchecked.
double InternalInterfaces::getRetrievalNetSpeed(const Frame2D& frame) {
  return FrameAccess::impl(frame)->netSpeed;
}

double InternalInterfaces::getRetrievalNetSpeed(const Frame3D& frame) {
  return FrameAccess::impl(frame)->netSpeed;
}

double InternalInterfaces::getRetrievalNetSpeed(const Frame2DAnd3D& frame) {
  return FrameAccess::impl(frame)->netSpeed;
}

}  // namespace orbisk
}  // namespace vantrel
