/*
 * Forwards the public camera calls to one CameraImpl, which does the work and holds the state.
 * Copies of a Camera share that object, so a connection, a point cloud unit or a user set changed
 * through one copy is seen through the others. Calls that reach the device run inside
 * guardedOperation, which hands back their ErrorStatus. Discovery and disconnect return no status
 * and therefore catch standard exceptions themselves.
 */
#include "orbisk/Camera.h"

#include <exception>
#include <utility>
#include <variant>

#include "camera/CameraImpl.h"
#include "camera/FrameImpl.h"
#include "link/DeviceDiscovery.h"
#include "link/GuardedOperation.h"

namespace vantrel {
namespace orbisk {

Camera::Camera() : impl(std::make_shared<CameraImpl>()) {}
Camera::Camera(const Camera& other) = default;
Camera& Camera::operator=(const Camera& other) = default;
Camera::~Camera() = default;

std::vector<CameraInfo> Camera::discoverCameras() {
  try {
    DeviceList list = DeviceDiscovery::instance().getDevices(kDeviceKindCameras);
    // get_if gives null when the list holds another kind of device, and the result is then empty,
    // as it is after an exception. Moving out of the local list avoids copying the descriptions.
    if (auto* cameras = std::get_if<std::vector<CameraInfo>>(&list)) return std::move(*cameras);
  } catch (const std::exception&) {
    // Discovery problems mean no cameras were found.
  }
  return {};
}

ErrorStatus Camera::connect(const std::string& ipAddress, unsigned int timeoutMs) {
  return guardedOperation([&]() { return impl->connect(ipAddress, timeoutMs); });
}

// Only the address in info is used; its other fields are neither checked nor compared with the
// device that answers.
ErrorStatus Camera::connect(const CameraInfo& info, unsigned int timeoutMs) {
  return connect(info.ipAddress, timeoutMs);
}

void Camera::disconnect() {
  try {
    impl->disconnectDevice();
  } catch (const std::exception&) {
    // Nothing to report: the connection is closed either way.
  }
}

ErrorStatus Camera::getCameraInfo(CameraInfo& info) {
  return guardedOperation([&]() { return impl->fetchCameraInfo(info); });
}

ErrorStatus Camera::getCameraIntrinsics(CameraIntrinsics& intrinsics) {
  return guardedOperation([&]() { return impl->fetchIntrinsics(intrinsics); });
}

ErrorStatus Camera::getCameraStatus(CameraStatus& status) {
  return guardedOperation([&]() { return impl->getCameraStatus(status); });
}

ErrorStatus Camera::getCameraResolutions(CameraResolutions& resolutions) {
  return guardedOperation([&]() { return impl->getCameraResolutions(resolutions); });
}

// The unit is read from the shared impl without looking at the connection, so it can be queried
// and set before connect.
ErrorStatus Camera::getPointCloudUnit(CoordinateUnit& unit) const {
  unit = impl->unit;
  return ErrorStatus();
}

ErrorStatus Camera::setPointCloudUnit(CoordinateUnit unit) {
  impl->unit = unit;
  return ErrorStatus();
}

ErrorStatus Camera::setHeartbeatInterval(unsigned int timeMs) {
  return guardedOperation([&]() { return impl->setHeartbeatInterval(timeMs); });
}

UserSet& Camera::currentUserSet() { return impl->userSetManager.currentUserSet(); }

// The reference points into the shared impl. It stays valid only while some Camera still uses that
// impl: assigning another camera to the last such object ends it.
UserSetManager& Camera::userSetManager() { return impl->userSetManager; }

ErrorStatus Camera::capture2D(Frame2D& frame, unsigned int timeoutMs) {
  // The frame's impl is looked up inside the lambda, so that step is covered by guardedOperation
  // too.
  return guardedOperation([&]() { return impl->capture2D(*FrameAccess::impl(frame), timeoutMs); });
}

ErrorStatus Camera::capture3D(Frame3D& frame, unsigned int timeoutMs) {
  return guardedOperation([&]() { return impl->capture3D(*FrameAccess::impl(frame), timeoutMs); });
}

ErrorStatus Camera::capture3DWithNormal(Frame3D& frame, unsigned int timeoutMs) {
  return guardedOperation(
      [&]() { return impl->capture3DWithNormal(*FrameAccess::impl(frame), timeoutMs); });
}

ErrorStatus Camera::capture2DAnd3D(Frame2DAnd3D& frame, unsigned int timeoutMs) {
  return guardedOperation(
      [&]() { return impl->capture2DAnd3D(*FrameAccess::impl(frame), timeoutMs, false); });
}

ErrorStatus Camera::capture2DAnd3DWithNormal(Frame2DAnd3D& frame, unsigned int timeoutMs) {
  // The same impl call serves both 2D and 3D variants; the last argument, true here, asks for
  // normals as well.
  return guardedOperation(
      [&]() { return impl->capture2DAnd3D(*FrameAccess::impl(frame), timeoutMs, true); });
}

ErrorStatus Camera::captureStereo2D(Frame2D& left, Frame2D& right, bool isRectified,
                                    unsigned int timeoutMs) {
  return guardedOperation([&]() {
    return impl->captureStereo2D(*FrameAccess::impl(left), *FrameAccess::impl(right), isRectified,
                                 timeoutMs);
  });
}

}  // namespace orbisk
}  // namespace vantrel
