#pragma once

// A synthetic scene for the emulated camera: a sphere resting in front of a slightly tilted,
// checkered plane, seen by a pinhole camera. It renders what a camera sends: raw 16-bit depth,
// colour and grey images, and the XYZ and normal maps of device-computed point clouds, all in
// the pixel formats of capture replies (little-endian 16-bit values, blue-green-red bytes).
//
// Thread safety: pure functions.

#include <json/value.h>

#include <string>

namespace orbisk_emulator {

struct SceneCamera {
  int width = 640;
  int height = 480;
  double fx = 0;
  double fy = 0;
  double cx = 0;
  double cy = 0;
};

// Raw units per millimetre of depth and XYZ maps, and per unit of normal components.
inline constexpr double kSceneDepthScale = 20.0;
inline constexpr double kSceneNormalScale = 30000.0;

// A camera of the given size with a focal length of 1.2 x width pixels, centred.
SceneCamera sceneCameraOfSize(int width, int height);

// The intrinsics document of a device that sees the scene through this camera: the same lens
// (no distortion) for the 3D and the 2D camera, and the identity pose of the one in the other.
Json::Value sceneIntrinsics(const SceneCamera& camera);

struct SceneImages {
  std::string depth;    // 2 bytes per pixel; 0x8000 on the two-pixel border (no data)
  std::string colour;   // 3 bytes per pixel, blue, green, red
  std::string grey;     // 1 byte per pixel
  std::string xyz;      // 6 bytes per pixel, empty unless asked for
  std::string normals;  // 6 bytes per pixel, empty unless asked for
};

SceneImages renderScene(const SceneCamera& camera, bool withPointMaps);

}  // namespace orbisk_emulator
