#pragma once

// The capture side of a device as the older interface sees it, served on a DeviceEmulator next
// to a LegacyDevice: CaptureImage of a depth map (8193) and a 2D image (8194) of the synthetic
// scene, a laser profiler's 2D image (1308) and batches of profile lines (1304), and the
// hand-eye pattern image (GetCurrenPatternImg). Given the LegacyDevice, a batch has as many
// lines as "DepthLineNum" of its selected user set says; without it, linesPerBatch.
//
//   auto device = orbisk_emulator::LegacyDevice::startOnFreePort();
//   orbisk_emulator::LegacyCaptureDevice captures(device->emulator, {}, &device->device);
//   device->device.setIntrinsics(captures.intrinsics());   // the scene's lenses
//
// Faults are injected on the DeviceEmulator (injectNext) with replies built by
// CaptureReplyBuilder.h and LegacyReplyBuilder.h.
//
// Thread safety: every member may be called from any thread while the device serves; handlers
// run on the emulator's thread and take this object's lock (after reading the configuration,
// whose lock is never held with this one). The object must outlive the
// emulator's serving.

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <mutex>

#include "emulator/DeviceEmulator.h"
#include "emulator/LegacyDevice.h"
#include "emulator/LegacyReplyBuilder.h"
#include "emulator/SyntheticScene.h"

namespace orbisk_emulator {

struct LegacyCaptureProfile {
  int width = 64;  // of the depth map and the 2D images
  int height = 48;
  bool colour2D = true;  // the camera's 2D image in colour, else grey
  int32_t lineWidth = 4096;
  int32_t linesPerBatch = 16;  // without a configuration, or when its count is unusable
  int32_t depthFormat = kProfileDepthFormat512;
  int patternWidth = 8;
  int patternHeight = 6;
};

class LegacyCaptureDevice {
 public:
  // `configuration`, when given, must outlive this object's serving.
  explicit LegacyCaptureDevice(DeviceEmulator& device,
                               LegacyCaptureProfile profile = LegacyCaptureProfile(),
                               const LegacyDevice* configuration = nullptr);
  LegacyCaptureDevice(const LegacyCaptureDevice&) = delete;
  LegacyCaptureDevice& operator=(const LegacyCaptureDevice&) = delete;

  // The lens of the depth map and 2D image, and the camera_intri document that describes it
  // (the same lens for both cameras, identity pose).
  SceneCamera sceneCamera() const;
  Json::Value intrinsics() const;

  // The batch the next 1304 request gets (line numbers and encoder values continue from one
  // batch to the next).
  LineBatchContent nextBatch() const;

 private:
  Reply capture(const Json::Value& request);
  const SceneImages& scene();
  int32_t linesPerBatch() const;

  mutable std::mutex mutex;
  const LegacyCaptureProfile profile;
  const LegacyDevice* const configuration;
  std::unique_ptr<SceneImages> images;
  uint16_t nextLine = 1;
  uint32_t nextEncoder = 1000;
};

}  // namespace orbisk_emulator
