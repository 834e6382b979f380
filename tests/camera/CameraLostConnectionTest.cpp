// A camera that goes away while a capture waits for its reply: the capture ends within a second
// with -2 instead of waiting out its time-out, and captures work again once the device is back
// and the application reconnects.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "Watchdog.h"
#include "camera/CameraImpl.h"
#include "emulator/CameraDevice.h"
#include "emulator/DeviceEmulator.h"
#include "orbisk/Camera.h"
#include "orbisk/Frame.h"

namespace vantrel {
namespace orbisk {
namespace {

using orbisk_emulator::DeviceEmulator;
using orbisk_emulator::Reply;
using testsupport::Watchdog;

constexpr unsigned kConnectTimeoutMs = 3000;
constexpr unsigned kCaptureTimeoutMs = 20000;
constexpr auto kGenerous = std::chrono::seconds(30);

TEST(CameraLostConnection, ACaptureEndsWithTheReasonAndWorksAfterReconnecting) {
  // An address of its own, reserved across processes for the test's whole life.
  std::unique_ptr<DeviceEmulator> device = DeviceEmulator::startOnFreeAddress("127.0.23.");
  ASSERT_TRUE(device) << "no free loopback address";
  orbisk_emulator::CameraDevice cameraDevice(*device);
  Camera camera;
  CameraAccess::impl(camera)->client->setHostAddressLookup([]() { return std::string(); });
  ASSERT_EQ(camera.connect(device->address(), kConnectTimeoutMs).code, 0);

  // The device holds the capture without answering, then goes away.
  device->injectNext("CaptureImage", Reply::none());
  device->clearRequests();
  Watchdog watchdog("a capture on a lost connection", kGenerous);
  auto capture = watchdog.run([&]() {
    Frame3D frame;
    return camera.capture3D(frame, kCaptureTimeoutMs);
  });
  ASSERT_TRUE(device->waitForRequests(1, kGenerous, "CaptureImage"));
  const auto lost = std::chrono::steady_clock::now();
  device->stop();
  const ErrorStatus status = capture.get();
  EXPECT_LT(std::chrono::steady_clock::now() - lost, std::chrono::seconds(1));
  EXPECT_EQ(status.code, -2);
  EXPECT_EQ(status.message, "Device is disconnected, please check the device status.");

  ASSERT_TRUE(device->start());
  camera.disconnect();
  ASSERT_EQ(camera.connect(device->address(), kConnectTimeoutMs).code, 0);
  Frame3D frame;
  const ErrorStatus again = camera.capture3D(frame, kCaptureTimeoutMs);
  EXPECT_EQ(again.code, 0) << again.message;
  EXPECT_FALSE(frame.isEmpty());
  camera.disconnect();
  device->stop();
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
