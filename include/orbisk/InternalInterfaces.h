#pragma once

// InternalInterfaces: access to a camera's internals for tools and diagnostics: captures from
// the depth camera's own image source, the pose of the 3D camera in the main camera, the user
// name stored on the device (of a camera or a laser profiler), and the network speed at which a
// frame was retrieved.
//
// Thread safety: as the Camera and frame members these calls stand for; getRetrievalNetSpeed
// only reads the frame.

#include <string>

#include "orbisk/Camera.h"
#include "orbisk/CameraIntrinsics.h"
#include "orbisk/Common.h"
#include "orbisk/Export.h"
#include "orbisk/Frame.h"
#include "orbisk/Profiler.h"

namespace vantrel {
namespace orbisk {

class ORBISK_API InternalInterfaces {
 public:
  // The 2D image of the depth camera's own source, alone or with a depth map.
  static ErrorStatus captureDepthSource2D(const Camera& camera, Frame2D& frame,
                                          unsigned int timeoutMs);
  static ErrorStatus captureDepthSource2DAnd3D(const Camera& camera, Frame2DAnd3D& frame,
                                               unsigned int timeoutMs);
  // The pose of the 3D camera in the main camera; the identity for models without a separate
  // main camera.
  static ErrorStatus getCam3DPoseInMain(const Camera& camera, Transformation& pose);
  // The user name stored on the camera.
  static ErrorStatus getCameraUserName(const Camera& camera, std::string& userName);
  // The user name stored on the laser profiler; userName is left as it was when the query fails.
  static ErrorStatus getProfilerUserName(const Profiler& profiler, std::string& userName);
  // The speed at which the frame's data arrived, in units of 1024 bits per second (for a
  // combined frame the larger of its two captures); 0 for a frame never captured into.
  static double getRetrievalNetSpeed(const Frame2D& frame);
  static double getRetrievalNetSpeed(const Frame3D& frame);
  static double getRetrievalNetSpeed(const Frame2DAnd3D& frame);
};

}  // namespace orbisk
}  // namespace vantrel
