// A camera that goes away while a capture waits for its reply: the capture ends within a second
// with -2 instead of waiting out its time-out, and captures work again once the device is back
// and the application reconnects. Captures queued behind it, or made while the device is away,
// end at once with -2 and send nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "ThreadState.h"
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

TEST(CameraLostConnection, CapturesQueuedOrMadeWhileTheDeviceIsAwaySendNothing) {
  std::unique_ptr<DeviceEmulator> device = DeviceEmulator::startOnFreeAddress("127.0.23.");
  ASSERT_TRUE(device) << "no free loopback address";
  orbisk_emulator::CameraDevice cameraDevice(*device);
  Camera camera;
  const std::shared_ptr<ZmqClientImpl> client = CameraAccess::impl(camera)->client;
  client->setHostAddressLookup([]() { return std::string(); });
  ASSERT_EQ(camera.connect(device->address(), kConnectTimeoutMs).code, 0);
  auto capture = [&camera]() {
    Frame3D frame;
    return camera.capture3D(frame, kCaptureTimeoutMs);
  };
  const char kDisconnected[] = "Device is disconnected, please check the device status.";

  for (int round = 0; round < 3; ++round) {
    Watchdog watchdog("round " + std::to_string(round) + " of captures on a lost connection",
                      kGenerous);
    const std::size_t before = device->countRequests("CaptureImage");
    device->injectNext("CaptureImage", Reply::none());
    auto waiting = watchdog.run(capture);
    ASSERT_TRUE(device->waitForRequests(before + 1, kGenerous, "CaptureImage")) << round;
    std::atomic<pid_t> caller{0};
    auto queued = watchdog.run([&]() {
      caller = testsupport::currentThreadId();
      return capture();
    });
    ASSERT_TRUE(watchdog.waitUntil([&]() { return testsupport::isAsleep(caller); })) << round;
    device->stop();
    EXPECT_EQ(waiting.get().code, -2) << round;
    const ErrorStatus behind = queued.get();
    EXPECT_EQ(behind.code, -2) << round;
    EXPECT_EQ(behind.message, kDisconnected) << round;

    ASSERT_TRUE(watchdog.waitUntil([&]() { return client->monitor.isDisconnected(); })) << round;
    auto whileAway = watchdog.run(capture);
    EXPECT_EQ(whileAway.get().code, -2) << round;

    // Back without a new connect: the next capture is the only one the device receives.
    ASSERT_TRUE(device->start()) << round;
    ASSERT_TRUE(watchdog.waitUntil([&]() { return !client->monitor.isDisconnected(); }));
    const ErrorStatus back = capture();
    EXPECT_EQ(back.code, 0) << round << " " << back.message;
    EXPECT_EQ(device->countRequests("CaptureImage"), before + 2) << round;
  }
  camera.disconnect();
  device->stop();
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
