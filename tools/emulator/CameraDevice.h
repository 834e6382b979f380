#pragma once

// The camera side of the emulator: it registers on a DeviceEmulator the commands a 3D camera
// answers (description, intrinsics, 3D-camera type, temperatures, image format, the parameter
// information and values of the current user set, and captures of every image type), serving
// images of a synthetic scene.
//
//   orbisk_emulator::DeviceEmulator device("127.0.4.2");
//   orbisk_emulator::CameraDevice camera(device);          // default profile
//   ASSERT_TRUE(device.start());
//
// Faults are injected on the DeviceEmulator (injectNext) with replies built by
// CaptureReplyBuilder.h. SetCameraParams takes any key, and refuses a value of another kind than
// the one it replaces.
//
// Thread safety: every member may be called from any thread while the device serves; handlers
// run on the emulator's thread and take this object's lock. The CameraDevice must outlive the
// emulator's serving (stop the emulator, or destroy it, first).

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "emulator/DeviceEmulator.h"
#include "emulator/SyntheticScene.h"

namespace orbisk_emulator {

struct CameraProfile {
  int modelCode = 13;
  std::string modelName;  // overrides the model code's name when not empty
  std::string firmware = "2.4.1";
  std::string hardware = "3.0.0";
  std::string serverPlatform = "RK3588";
  int cam3dType = 1;
  int width = 640;  // of the depth map and the 2D image
  int height = 480;
  bool colour2D = true;
  int cpuTemperature = 45;
  int laserTemperature = 38;
  double dlpTemperature = 41.5;
  // Seconds the device reports having spent on a capture.
  double deviceSeconds = 0.002;
  // Values of the current user set, by device key.
  std::map<std::string, Json::Value> parameters = defaultParameters();

  static std::map<std::string, Json::Value> defaultParameters();
};

class CameraDevice {
 public:
  CameraDevice(DeviceEmulator& device, CameraProfile profile = CameraProfile());
  ~CameraDevice();
  CameraDevice(const CameraDevice&) = delete;
  CameraDevice& operator=(const CameraDevice&) = delete;

  void setParameter(const std::string& key, const Json::Value& value);
  // The frame id of the next single-image capture.
  void setNextFrameId(uint64_t id);

  // Documents the handlers answer with (for tests that alter them).
  Json::Value cameraInfo() const;
  Json::Value intrinsics() const;
  SceneCamera sceneCamera() const;

 private:
  Reply capture(const Json::Value& request);
  const SceneImages& scene(bool withPointMaps);
  void install();

  DeviceEmulator& device;
  mutable std::mutex mutex;
  CameraProfile profile;
  uint64_t nextFrameId = 1;
  std::unique_ptr<SceneImages> images;
};

}  // namespace orbisk_emulator
