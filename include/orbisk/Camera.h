#pragma once

// Camera: the application's handle to one 3D camera. It connects by IPv4 address to the camera's
// command port, reads the device description, intrinsics, temperatures and resolutions, and
// captures 2D images, depth maps, point clouds with normals and stereo image pairs into frames.
//
// Thread safety: copies of a handle share one connection. Requests are serialised on it, so
// queries and captures may be issued from several threads, two captures at once included: the
// second one's request goes out once the first one has its reply (or has timed out), and each
// fills its own frame. connect, disconnect, getCameraInfo, getCameraIntrinsics and
// setPointCloudUnit write the cached description, intrinsics and unit that captures read without
// a lock, so they must not run concurrently with captures or with each other; nor may two
// captures of a ZUL model, which reads its intrinsics again after each capture. discoverCameras
// may be called from any thread.
//
// A device that is there but does not answer (a stopped process, an overloaded controller) is
// not lost: each request waits its own time-out (1 s; a capture's timeoutMs, counted from its
// own request) and the call ends with -9 "Command execution timed out.". A call first waits for
// the request ahead of it on the connection: behind another thread's capture of a stalled device
// a status read can take that capture's timeoutMs plus its own 1 s for each request it makes
// (and 0.5 s more when the heartbeat's check of a connection that gets no answers comes first),
// and succeeds when the device answers it.

#include <memory>
#include <string>
#include <vector>

#include "orbisk/CameraIntrinsics.h"
#include "orbisk/Common.h"
#include "orbisk/DeviceInfo.h"
#include "orbisk/Export.h"
#include "orbisk/Frame.h"
#include "orbisk/PointCloudTransformation.h"
#include "orbisk/UserSet.h"
#include "orbisk/UserSetManager.h"

namespace vantrel {
namespace orbisk {

class CameraImpl;
class CameraAccess;

// Temperatures in degrees Celsius. projectorTemperature is the laser's or the projector's,
// by model.
struct ORBISK_API CameraStatus {
  float cpuTemperature = 0;
  float projectorTemperature = 0;
};

// Pixel sizes of the 2D (texture) image and of the depth map.
struct ORBISK_API CameraResolutions {
  Size texture;
  Size depth;
};

class ORBISK_API Camera {
 public:
  Camera();
  Camera(const Camera& other);
  Camera& operator=(const Camera& other);
  ~Camera();

  // Cameras that answer discovery on the local networks; waits up to 5 s for the first answer.
  static std::vector<CameraInfo> discoverCameras();

  // Connects to the camera's command port (always 5577) and reads its description and
  // intrinsics; refuses devices that this library does not support (-1) or whose firmware is
  // older than 2.2.0 (-3). timeoutMs bounds only the TCP connection set-up, which is made in the
  // background; each request that follows has its own time-out (1 s). Against an address where
  // nothing listens the call therefore fails after about 1 s (the first request's time-out)
  // whatever timeoutMs is, with -9 "Failed to connect to the Orbisk Industrial 3D Camera.
  // Command execution timed out.", and nothing is left open. When the system gives no thread for
  // the connection's heartbeat or its monitor: -6 "Failed to connect to the Orbisk Industrial 3D
  // Camera. The library could not start its background thread: the system refused to create a
  // thread.", and nothing is sent.
  ErrorStatus connect(const std::string& ipAddress, unsigned int timeoutMs);
  // The same with info's IP address; the port in info is not used.
  ErrorStatus connect(const CameraInfo& info, unsigned int timeoutMs);
  // Closes the connection, forgets the cached description and intrinsics, and returns the
  // point-cloud unit to millimetres.
  void disconnect();

  ErrorStatus getCameraInfo(CameraInfo& info);
  ErrorStatus getCameraIntrinsics(CameraIntrinsics& intrinsics);
  ErrorStatus getCameraStatus(CameraStatus& status);
  ErrorStatus getCameraResolutions(CameraResolutions& resolutions);

  // The unit of the point clouds of the next captures; needs no connection.
  ErrorStatus getPointCloudUnit(CoordinateUnit& unit) const;
  ErrorStatus setPointCloudUnit(CoordinateUnit unit);
  // How often an idle connection is checked, 1000 to 3600000 ms.
  ErrorStatus setHeartbeatInterval(unsigned int timeMs);

  // The settings of the selected user set, and the manager of the device's user sets. Both stay
  // valid as long as the camera object; a connect reloads the parameters of the current set.
  UserSet& currentUserSet();
  UserSetManager& userSetManager();

  // Each capture waits up to timeoutMs for the device's reply (0 is refused with -7) and fills
  // the frame only when the whole capture succeeded. A connection lost while it waits ends it
  // at once with -2, as it does a call waiting behind it and every call made while the device
  // stays away (nothing is sent until the connection is back).
  ErrorStatus capture2D(Frame2D& frame, unsigned int timeoutMs);
  ErrorStatus capture3D(Frame3D& frame, unsigned int timeoutMs);
  // The device's point cloud with normals where the model computes them; otherwise a depth map
  // whose normals are estimated on first request.
  ErrorStatus capture3DWithNormal(Frame3D& frame, unsigned int timeoutMs);
  // A 2D image and a depth map, in the order the current user set's exposure modes require.
  ErrorStatus capture2DAnd3D(Frame2DAnd3D& frame, unsigned int timeoutMs);
  ErrorStatus capture2DAnd3DWithNormal(Frame2DAnd3D& frame, unsigned int timeoutMs);
  // The left and right images of a stereo camera (firmware 2.2.1 or later).
  ErrorStatus captureStereo2D(Frame2D& left, Frame2D& right, bool isRectified,
                              unsigned int timeoutMs);

 private:
  friend class CameraAccess;
  std::shared_ptr<CameraImpl> impl;
};

// The coordinate transformation of the camera's current user set ("CoordinateTransformation":
// rotations about X, Y and Z in degrees, applied in that order, then the translation along X, Y
// and Z in the unit of the clouds it is applied to). This never fails: when the value cannot be
// read (camera not connected, no such parameter, device error), one line "Error Code : <code>,
// Error Description: <message>" is printed on standard output and the identity is returned.
// An application that must not move points by the identity by mistake (a robot's pick pose)
// reads the value itself first:
//   std::vector<double> values;
//   ErrorStatus s = camera.currentUserSet().getFloatArrayValue(
//       transformation_setting::CoordinateTransformation::name, values);
ORBISK_API FrameTransformation getTransformationParams(Camera& camera);

}  // namespace orbisk
}  // namespace vantrel
