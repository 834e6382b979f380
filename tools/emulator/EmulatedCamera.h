#pragma once

// A whole emulated camera on one DeviceEmulator: the camera commands and captures of
// CameraDevice, hand-eye calibration (HandEyeDevice), the full parameter catalogue of
// CameraCatalogue.h served by a ParameterStore, and the device's user sets served by a UserSetStore
// whose selected set holds the values that GetCameraParams reads (selecting a set applies its
// values, the values written meanwhile stay with the set that was selected), and an event
// channel that connects back to the host at 127.0.0.1 when asked (EventChannelPeer's handler,
// which refuses an "enable" that is no boolean and a "port" that is none). This is what
// orbisk-emulator serves.
//
//   orbisk_emulator::DeviceEmulator device("127.0.1.20");
//   orbisk_emulator::EmulatedCamera camera(device, profile);
//   device.start();
//
// Thread safety: as CameraDevice, ParameterStore and UserSetStore; it must outlive the
// emulator's serving (stop the emulator, or destroy it, first).

#include <memory>
#include <string>

#include "emulator/CameraDevice.h"
#include "emulator/DeviceEmulator.h"
#include "emulator/EventChannelPeer.h"
#include "emulator/HandEyeDevice.h"
#include "emulator/ParameterStore.h"
#include "emulator/UserSetStore.h"

namespace orbisk_emulator {

class EmulatedCamera {
 public:
  EmulatedCamera(DeviceEmulator& device, const CameraProfile& profile);
  EmulatedCamera(const EmulatedCamera&) = delete;
  EmulatedCamera& operator=(const EmulatedCamera&) = delete;

  CameraDevice& camera() { return *cameraDevice; }
  HandEyeDevice& handEye() { return *handEyeDevice; }
  ParameterStore& parameters() { return parameterStore; }
  UserSetStore& userSets() { return userSetStore; }

  // What the camera emulates, for a help text: several lines, each ending in a line break.
  static std::string describe(const CameraProfile& profile);

 private:
  ParameterStore parameterStore;
  UserSetStore userSetStore;
  std::unique_ptr<CameraDevice> cameraDevice;
  std::unique_ptr<HandEyeDevice> handEyeDevice;
  std::shared_ptr<EventChannelPeer> eventPeer;
};

}  // namespace orbisk_emulator
