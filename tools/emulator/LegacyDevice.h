#pragma once

// A device as the older per-setting interface sees it, camera or laser profiler, served on a
// DeviceEmulator: its description and intrinsics, the image format and temperatures, the
// configuration groups (user sets) with their values, the profiler's encoder counter, scanning
// start and stop and light indicator, and the camera's hand-eye steps (HandEyeDevice).
//
// Every group holds a whole configuration from the start (LegacyConfiguration.h: a camera's
// properties by its model family, a profiler's configuration keys), and the values are those
// of the selected group: a camera's GetCameraParams / SetCameraParams read and write its
// properties, a profiler's GetCameraConfig sends every group and SetCameraConfig merges a
// partial configuration into it. AddConfigGroup gives the new group the starting values;
// SetConfigGroup selects; DeleteConfigGroup refuses the selected group. As a device does, it
// refuses a request it cannot apply and stays as it was: a property name that is no text, a
// group name that is no text or that isAcceptedLegacyConfigName refuses (the older client's
// rule: 1 to 32 bytes, leading blanks included, and valid UTF-8), a group beyond
// kMaxConfigGroups, a property the device does not have (the keys every group starts with), a
// value of another kind than the property's starting value, a fraction or a number beyond 32
// bits for a whole-number setting (which the client reads into an int), a "DepthLineNum" beyond
// 1 to kLegacyMaxLinesPerBatch, a region that is not
// one or leaves the image of the image format, an HDR exposure text that does not read as 1 to
// kLegacyMaxHdrExposures times within the exposure limits (StructuredValueChecks.h), a whole
// configuration of another shape (refusalOfConfigDocument) or whose groups hold a value so
// refused, a partial one that would unname the group.
//
//   auto device = orbisk_emulator::LegacyDevice::startOnFreePort();   // 127.0.0.1, any port
//   ASSERT_TRUE(device);
//   vantrel::api::OrbiskDevice camera;
//   camera.connect("127.0.0.1", device->port(), 1000);
//   device->device.setValue("FringeContrastThreshold", 40);   // in the selected group
//   ... device->emulator.requests() for the exact request texts ...
//
// Thread safety: every member may be called from any thread while the device serves; the
// handlers run on the emulator's thread and share this object's state under its lock.

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "emulator/DeviceEmulator.h"
#include "emulator/HandEyeDevice.h"
#include "emulator/RecentRecords.h"

namespace orbisk_emulator {

struct LegacyDeviceProfile {
  int modelCode = 13;
  std::string modelName;  // the device's own name; empty: the model code's name is used
  std::string serial = "LEG0000001";
  std::string firmware = "2.4.1";
  std::string hardware = "3.0.0";
  // The ipAddress member of the description; "-" stands for the device's own address.
  std::string ipAddress = "-";
  std::string cpuTemperature = "45.5";  // the device sends a text
  double laserTemperature = 38.7;
  double dlpTemperature = 41.5;
  uint32_t encoderPulseCount = 123456;

  // A laser profiler (model 16).
  static LegacyDeviceProfile profiler();
};

class LegacyDevice {
 public:
  LegacyDevice(DeviceEmulator& device, LegacyDeviceProfile profile = LegacyDeviceProfile());
  LegacyDevice(const LegacyDevice&) = delete;
  LegacyDevice& operator=(const LegacyDevice&) = delete;

  // A legacy device on 127.0.0.1 at a port ZeroMQ picks, started; nullptr when it cannot bind.
  struct Started;
  static std::unique_ptr<Started> startOnFreePort(
      LegacyDeviceProfile profile = LegacyDeviceProfile());

  // Values of the selected group: a camera's properties, a profiler's configuration keys. A
  // camera's GetCameraParams of a key the group lacks is refused; a profiler's getters read 0.
  void setValue(const std::string& key, const Json::Value& value);
  void removeValue(const std::string& key);
  Json::Value value(const std::string& key) const;  // null when the group lacks it

  // Configuration groups: each an object with its "objectName" and its values. setGroups
  // makes groups of these names, each with the starting values, `current` selected.
  void setGroups(const std::vector<std::string>& names, int current);
  // The whole camera_config document (configs and current_idx).
  Json::Value cameraConfig() const;
  void setCameraConfigDocument(const Json::Value& document);
  std::vector<std::string> groupNames() const;
  int currentIndex() const;
  int persistentSaves() const;

  // The members of the description and the intrinsics the handlers send.
  void setCameraInfoMember(const std::string& member, const Json::Value& value);
  Json::Value cameraInfo() const;
  void setIntrinsics(const Json::Value& cameraIntri);
  static Json::Value defaultIntrinsics();
  // The image sizes; a camera's regions (in every group and in the starting values) become the
  // whole of the new images.
  void setImageFormat(int width2D, int height2D, int width3D, int height3D);

  // Profiler side. The (status, type) pairs of the light indicator updates received, in order:
  // the newest kHeldIndicatorUpdates.
  static constexpr size_t kHeldIndicatorUpdates = 1000;
  std::vector<std::pair<int, int>> lightIndicatorUpdates() const;
  bool scanning() const;

  // Hand-eye side: the board, the mounting mode and the poses received.
  HandEyeDevice& handEye() { return handEyeDevice; }

 private:
  void installDescription(DeviceEmulator& device);
  void installParameters(DeviceEmulator& device);
  void installUserSets(DeviceEmulator& device);
  void installProfiler(DeviceEmulator& device);
  Reply setCameraConfig(const Json::Value& request);
  // Why the device refuses `value` for its property `key` (of any group), "" when it takes it.
  std::string refusalOfValue(const std::string& key, const Json::Value& value) const;
  Json::Value group(const std::string& name) const;

  mutable std::mutex mutex;
  LegacyDeviceProfile profile;
  DeviceEmulator* emulator;
  Json::Value infoOverrides{Json::objectValue};
  Json::Value intrinsics;
  Json::Value imageFormat{Json::objectValue};
  Json::Value startingValues;             // what every new group holds
  Json::Value config{Json::objectValue};  // configs, current_idx
  int saves = 0;
  RecentRecords<std::pair<int, int>> indicator{kHeldIndicatorUpdates};
  bool isScanning = false;
  HandEyeDevice handEyeDevice;
};

// The emulator and the legacy device it serves, kept together.
struct LegacyDevice::Started {
  explicit Started(LegacyDeviceProfile profile);
  // The serving thread answers through the device's handlers, so it ends before the device goes
  // (members go in reverse order: the device first).
  ~Started() { emulator.stop(); }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;
  int port() const { return emulator.port(); }
  DeviceEmulator emulator;
  LegacyDevice device;
};

}  // namespace orbisk_emulator
