#pragma once

// A device's description as the older interface lists and connects it (OrbiskDeviceInfo), and
// the intrinsics of a camera's two lenses with the transformation between them (DeviceIntri).
//
// Thread safety: plain values; distinct objects may be used on distinct threads freely, one
// object needs external synchronisation when it is written.

#include <cstdint>
#include <string>

#include "orbisk/Export.h"

namespace vantrel {
namespace api {

struct ORBISK_API OrbiskDeviceInfo {
  // "Orbisk " + the model's name, or the device's own model name when it sends one.
  std::string model;
  // The device's serial identifier.
  std::string id;
  std::string hardwareVersion;
  std::string firmwareVersion;
  std::string ipAddress;
  // The device's command port.
  uint16_t port = 0;
};

// The intrinsics of one lens, in pixels.
struct ORBISK_API CameraIntri {
  // In the device's order of distortion coefficients (k1, k2, p1, p2, k3).
  double distortion[5] = {0, 0, 0, 0, 0};
  double fx = 0;
  double fy = 0;
  double cx = 0;
  double cy = 0;
};

struct ORBISK_API DeviceIntri {
  // The 2D (texture) camera.
  CameraIntri textureCamera;
  // The 3D (depth) camera.
  CameraIntri depthCamera;
  // Row-major rotation of the depth camera's frame into the texture camera's frame.
  double rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Translation of the same transformation, in millimetres.
  double translation[3] = {0, 0, 0};
};

}  // namespace api
}  // namespace vantrel
