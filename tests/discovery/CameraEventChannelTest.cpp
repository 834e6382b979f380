// Device messages through CameraEvent's public registration: delivered to the callback on the
// event channel and acknowledged to the device, together with the lost connection for
// CAMERA_EVENT_ALL. Runs in a private network namespace: the channel ports from 48001 up are
// free.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "camera/CameraTestSupport.h"
#include "discovery/EventLog.h"
#include "emulator/EventChannelPeer.h"
#include "orbisk/CameraEvent.h"

namespace vantrel {
namespace orbisk {
namespace {

using namespace std::chrono_literals;
using cameratest::Bench;
using discovery_test::EventLog;
using orbisk_emulator::EventChannelPeer;

constexpr char kToggle[] = "ToggleMessageChannel";

// An emulated camera whose ToggleMessageChannel connects its event peer back to the host.
struct ChannelBench : Bench {
  ChannelBench() : peer(std::make_shared<EventChannelPeer>(address)) {
    device.setHandler(kToggle, orbisk_emulator::toggleMessageChannelHandler(peer));
  }
  std::shared_ptr<EventChannelPeer> peer;
};

ErrorStatus registerQuietly(Camera& camera, CameraEvent::Event event, EventLog& log) {
  // The first device-message registration reports the channel on standard output.
  testing::internal::CaptureStdout();
  const ErrorStatus status =
      CameraEvent::registerCameraEventCallback(camera, event, log.callback());
  testing::internal::GetCapturedStdout();
  return status;
}

TEST(CameraEventChannelTest, DeviceMessageIsDeliveredAndAcknowledged) {
  EventLog log;
  ChannelBench bench;
  ASSERT_EQ(bench.connect().code, 0);
  const ErrorStatus status =
      registerQuietly(bench.camera, CameraEvent::CAMERA_EVENT_DEVICE_MESSAGE, log);
  ASSERT_EQ(status.code, 0) << status.message;
  ASSERT_TRUE(bench.peer->connected());

  ASSERT_TRUE(
      bench.peer->send(EventChannelPeer::eventText(36878, 31, 1, 1700000000123, 12), {"env-1"}));
  ASSERT_TRUE(log.waitFor(1));
  EXPECT_EQ(log.events()[0].eventId, 36878);
  EXPECT_EQ(log.events()[0].frameId, 12);
  const auto ack = bench.peer->receive(10s);
  ASSERT_TRUE(ack.has_value());
  EXPECT_EQ(*ack, (std::vector<std::string>{
                      "env-1", "{\n\t\"event_ack\" : 31,\n\t\"event_id\" : 36878\n}"}));

  // The older form cannot take device messages; the current one refuses a second callback.
  EXPECT_EQ(CameraEvent::registerCameraEventCallback(
                bench.camera, [](CameraEvent::Event, void*) {}, nullptr, 36878)
                .code,
            -3);
  EventLog other;
  EXPECT_EQ(registerQuietly(bench.camera, CameraEvent::CAMERA_EVENT_DEVICE_MESSAGE, other).code,
            -18);

  // Unregistering tells the device to close the channel.
  EXPECT_EQ(CameraEvent::unregisterCameraEventCallback(bench.camera,
                                                       CameraEvent::CAMERA_EVENT_DEVICE_MESSAGE)
                .code,
            0);
  EXPECT_EQ(bench.device.requests().back().cmd, kToggle);
  EXPECT_EQ(bench.device.requests().back().json["enable"], false);
}

TEST(CameraEventChannelTest, AllEventsTakesDeviceMessagesAndTheLostConnection) {
  EventLog log;
  ChannelBench bench;
  ASSERT_EQ(bench.connect().code, 0);
  ASSERT_EQ(registerQuietly(bench.camera, CameraEvent::CAMERA_EVENT_ALL, log).code, 0);
  // Event 1 is taken now, for the older form too.
  EXPECT_EQ(CameraEvent::registerCameraEventCallback(
                bench.camera, [](CameraEvent::Event, void*) {}, nullptr, 1)
                .code,
            -18);

  ASSERT_TRUE(bench.peer->send(EventChannelPeer::eventText(36878, 1, 1, 5, 3)));
  ASSERT_TRUE(log.waitFor(1));
  ASSERT_TRUE(bench.peer->receive(10s).has_value());
  EXPECT_EQ(log.events()[0].eventId, 36878);

  bench.peer->disconnect();
  bench.device.stop();
  ASSERT_TRUE(log.waitFor(2));
  EXPECT_EQ(log.events()[1].eventId, 1);
  EXPECT_EQ(log.events()[1].frameId, 0);
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
