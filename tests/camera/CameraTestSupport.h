#pragma once

// A camera test bench: an emulated camera on its own loopback address in 127.0.4.x and a Camera
// handle. The command port is always 5577, so tests keep apart by address: each bench takes the
// first address that no test of any process has reserved (AddressReservation).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camera/CameraImpl.h"
#include "emulator/CameraDevice.h"
#include "emulator/DeviceEmulator.h"
#include "orbisk/Camera.h"

namespace cameratest {

constexpr unsigned kConnectTimeoutMs = 3000;
constexpr unsigned kCaptureTimeoutMs = 10000;

struct Bench {
  explicit Bench(orbisk_emulator::CameraProfile profile = orbisk_emulator::CameraProfile())
      : owned(startOnFreeAddress()),
        address(owned->address()),
        device(*owned),
        cameraDevice(device, std::move(profile)) {
    started = device.running();
    // The address is used as it is (no wired-Ethernet substitution).
    impl()->client->setHostAddressLookup([]() { return std::string(); });
  }
  ~Bench() {
    camera.disconnect();
    device.stop();
  }

  vantrel::orbisk::CameraImpl* impl() const {
    return vantrel::orbisk::CameraAccess::impl(camera).get();
  }
  vantrel::orbisk::ErrorStatus connect() { return camera.connect(address, kConnectTimeoutMs); }
  bool isConnected() const { return impl()->isConnected(); }

  // The commands the device received, in order.
  std::vector<std::string> commands() const {
    std::vector<std::string> out;
    for (const auto& request : device.requests()) out.push_back(request.cmd);
    return out;
  }
  // The image types of the captures the device received, in order.
  std::vector<int> captureTypes() const {
    std::vector<int> out;
    for (const auto& request : device.requests()) {
      if (request.cmd == "CaptureImage") out.push_back(request.json["image_type"].asInt());
    }
    return out;
  }

  // A device on the first free address of 127.0.4.x, reserved across processes for the bench's
  // life; when none is free, one that is not started (started is false).
  static std::unique_ptr<orbisk_emulator::DeviceEmulator> startOnFreeAddress() {
    auto device = orbisk_emulator::DeviceEmulator::startOnFreeAddress("127.0.4.");
    return device ? std::move(device)
                  : std::make_unique<orbisk_emulator::DeviceEmulator>("127.0.4.1");
  }

  std::unique_ptr<orbisk_emulator::DeviceEmulator> owned;
  std::string address;
  orbisk_emulator::DeviceEmulator& device;
  orbisk_emulator::CameraDevice cameraDevice;
  vantrel::orbisk::Camera camera;
  bool started = false;
};

}  // namespace cameratest
