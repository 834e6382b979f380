// Registration of a camera's event callbacks against an emulated device with an event channel.
// Runs in a private network namespace: the channel ports from 48001 up are free.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "discovery/EventLog.h"
#include "emulator/DeviceEmulator.h"
#include "emulator/EventChannelPeer.h"
#include "link/CameraEventRegistry.h"
#include "link/LinkTestSupport.h"
#include "link/MessageChannel.h"

namespace vantrel {
namespace orbisk {
namespace {

using namespace std::chrono_literals;
using orbisk_emulator::DeviceEmulator;
using orbisk_emulator::EventChannelPeer;
using orbisk_emulator::Reply;

// Registers and removes event callbacks on a registry and checks the returned status, the printed
// text, the toggle requests the emulated device recorded and the state of the receiver. Each test
// calls start(), which builds device, peer, client, receiver and registry. The registry shares the
// client and the receiver with the fixture, so a test can look at both after a call. Registering
// 36878 sends a toggle request, the device's handler connects the peer back to the host, and what
// the peer sends then reaches the EventLog through the receiver.
constexpr char kToggle[] = "ToggleMessageChannel";
// Refusals to register 36878 begin with this line and add their reason after its newline, as in
// this prefix plus "channel busy". A refused unregistration returns the device's text without it.
const std::string kPrefix36878 =
    "Failed to register the callback function for the following event: 36878.\n";

// Gives the exact bytes of the request, not equivalent JSON: tabs, spacing and member order are
// part of what the tests compare. The port is sent when closing too, so opening and closing on
// 48001 differ only in "enable".
std::string toggleText(bool enable, int port) {
  return std::string("{\n\t\"cmd\" : \"ToggleMessageChannel\",\n\t\"enable\" : ") +
         (enable ? "true" : "false") + ",\n\t\"port\" : " + std::to_string(port) +
         ",\n\t\"protocol_version\" : 0\n}";
}

using discovery_test::EventLog;

// One emulated camera at its own free 127.0.2.x address with a connected client, a receiver and the
// registry under test. The device answers ToggleMessageChannel by connecting its event peer.
class CameraEventRegistryTest : public testing::Test {
 protected:
  // The device takes the first free address of 127.0.2.x, reserved across processes while it
  // lives.
  void start() {
    device_ = DeviceEmulator::startOnFreeAddress("127.0.2.");
    ASSERT_TRUE(device_) << "no free loopback address";
    const std::string address = device_->address();
    peer_ = std::make_shared<EventChannelPeer>(address);
    // The handler has to be in place before the first registration, since it is what connects the
    // peer when the toggle request comes in.
    device_->setHandler(kToggle, orbisk_emulator::toggleMessageChannelHandler(peer_));
    client_ = linktest::connectedClient(address);
    ASSERT_NE(client_, nullptr);
    receiver_ = std::make_shared<MessageChannelReceiver>();
    // The fixture keeps its own references to client and receiver. That lets a test read running()
    // and callbackCount(), or disconnect behind the registry's back.
    registry_ = std::make_unique<CameraEventRegistry>(client_, receiver_);
  }

  // Takes the registry down before the receiver and the client it works with. The client is null
  // when start() gave up early. One test also calls this by hand, so it has to bear a second run:
  // resetting an empty pointer does nothing.
  void TearDown() override {
    registry_.reset();
    receiver_.reset();
    if (client_) client_->disconnect();
  }

  void disconnectClient() {
    client_->disconnect();
  }

  // Filters the device's request log down to the toggle commands, oldest first, and keeps their
  // raw bytes for comparison with toggleText(). Callers that use back() must have caused at least
  // one toggle request before.
  std::vector<std::string> toggleRequests() {
    std::vector<std::string> texts;
    for (const auto& request : device_->requests()) {
      if (request.cmd == kToggle) texts.push_back(request.bytes);
    }
    return texts;
  }

  // Registers 36878 and returns what was printed on standard output.
  std::string registerDeviceMessages(ErrorStatus& status, EventLog& log) {
    // GoogleTest allows one capture of standard output at a time, so it spans just this call and
    // is over before a caller can begin another.
    testing::internal::CaptureStdout();
    status = registry_->registerEventCallback(kEventDeviceMessage, log.callback());
    return testing::internal::GetCapturedStdout();
  }

  // Members are destroyed in reverse order: registry, receiver, client, peer, device. Keep the
  // order when adding one, so that nothing goes before its user.
  std::unique_ptr<DeviceEmulator> device_;
  std::shared_ptr<EventChannelPeer> peer_;
  std::shared_ptr<ZmqClientImpl> client_;
  std::shared_ptr<MessageChannelReceiver> receiver_;
  std::unique_ptr<CameraEventRegistry> registry_;
};

TEST_F(CameraEventRegistryTest, DeviceMessagesAreDeliveredThroughTheChannel) {
  start();
  EventLog log;
  ErrorStatus status;
  const std::string printed = registerDeviceMessages(status, log);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(status.message, "");
  EXPECT_EQ(printed,
            "Successfully registered the callback function for the following event: 36878.\n"
            "The message channel for delivering the events of this device has been established "
            "at 127.0.0.1:48001.\n");
  // Exactly one request went out, and it names the same port as the printed address.
  EXPECT_EQ(toggleRequests(), std::vector<std::string>{toggleText(true, 48001)});
  EXPECT_TRUE(receiver_->running());

  // Of these numbers, 21 must come back as "event_ack" and 7 must arrive as the frame id. The
  // envelope "dev-env" has to lead the acknowledgement.
  ASSERT_TRUE(peer_->send(EventChannelPeer::eventText(36878, 21, 1, 99, 7), {"dev-env"}));
  ASSERT_TRUE(log.waitFor(1));
  EXPECT_EQ(log.events()[0].frameId, 7);
  const auto ack = peer_->receive(10s);
  ASSERT_TRUE(ack.has_value());
  EXPECT_EQ(*ack, (std::vector<std::string>{
                      "dev-env", "{\n\t\"event_ack\" : 21,\n\t\"event_id\" : 36878\n}"}));

  // A second registration for the same event is refused and prints nothing.
  EventLog other;
  const std::string again = registerDeviceMessages(status, other);
  EXPECT_EQ(status.code, -18);
  EXPECT_EQ(status.message, kPrefix36878 +
                                "A callback function for this event has already been "
                                "registered.\nPlease check your client program.");
  EXPECT_EQ(again, "");

  // The only callback goes: the device is told, the receiver stops.
  EXPECT_EQ(registry_->unregisterEventCallback(kEventDeviceMessage).code, 0);
  EXPECT_EQ(toggleRequests().back(), toggleText(false, 48001));
  EXPECT_FALSE(receiver_->running());
  EXPECT_EQ(receiver_->callbackCount(), 0u);
}

TEST_F(CameraEventRegistryTest, ReplyWithoutAddressStillRegisters) {
  // An empty address and a missing one are separate cases in the reply, but both must register and
  // print a blank line where the channel's address would stand.
  const char* const addresses[] = {"", nullptr};
  start();
  for (const char* ip : addresses) {
    Json::Value members(Json::objectValue);
    if (ip != nullptr) members["ip"] = ip;
    // This reply answers the next toggle request in place of the handler's. The later request to
    // close is answered by the handler again.
    device_->injectNext(kToggle, Reply::ok(members));
    EventLog log;
    ErrorStatus status;
    const std::string printed = registerDeviceMessages(status, log);
    EXPECT_EQ(status.code, 0) << (ip ? "empty ip" : "no ip");
    EXPECT_EQ(printed,
              "Successfully registered the callback function for the following event: "
              "36878.\n\n");
    // Frees the event for the next pass, which would otherwise be refused with -18.
    EXPECT_EQ(registry_->unregisterEventCallback(kEventDeviceMessage).code, 0);
  }
}

TEST_F(CameraEventRegistryTest, RefusedChannelLeavesNothingBehind) {
  struct Case {
    const char* name;
    Reply reply;
    int code;
    std::string message;
  };
  const std::string firmware =
      "The device firmware version does not support this method.\nPlease upgrade the firmware.";
  const std::string parse =
      "The following error was encountered when parsing the message from the device: ";
  // Device code 2 gives -3 whatever its text, while code 9 gets there with the text "Unsupported
  // command."; both replace the device's text with the firmware advice. Codes 2564, 4098 and 7
  // become -19, -2 and -11 and keep the device's own text. A reply too short to read gives -15,
  // and silence gives -9.
  const Case cases[] = {
      {"unsupported command text", Reply::error("Unsupported command.", 9), -3, firmware},
      {"unsupported command code", Reply::error("no such thing", 2), -3, firmware},
      {"channel refused", Reply::error("channel busy", 2564), -19, "channel busy"},
      {"device error", Reply::error("device fault", 4098), -2, "device fault"},
      {"other refusal", Reply::error("nope", 7), -11, "nope"},
      {"short reply", Reply::raw("ab"), -15, parse + "invalid string position"},
      {"empty reply frame", Reply::raw(""), -15, parse + "invalid string position"},
      {"no reply", Reply::none(), -9, "Command execution timed out."},
  };
  start();
  // All cases run on one registry, so each refusal must leave the event free. A callback left over
  // from one case would turn the next result into -18.
  for (const Case& c : cases) {
    device_->injectNext(kToggle, c.reply);
    EventLog log;
    ErrorStatus status;
    const std::string printed = registerDeviceMessages(status, log);
    EXPECT_EQ(status.code, c.code) << c.name;
    EXPECT_EQ(status.message, kPrefix36878 + c.message) << c.name;
    EXPECT_EQ(printed, "") << c.name;
    EXPECT_EQ(receiver_->callbackCount(), 0u) << c.name;
    EXPECT_FALSE(receiver_->running()) << c.name;
  }
}

TEST_F(CameraEventRegistryTest, InvalidRegistrationsAreRefused) {
  start();
  const ErrorStatus unknown = registry_->registerEventCallback(2, EventLog().callback());
  EXPECT_EQ(unknown.code, -3);
  EXPECT_EQ(unknown.message,
            "The following event is not available: 2.\nThe input event name does not "
            "exist.\nPlease check the input.");

  const ErrorStatus empty = registry_->registerEventCallback(kEventDeviceMessage, nullptr);
  EXPECT_EQ(empty.code, -14);
  EXPECT_EQ(empty.message, kPrefix36878 +
                               "The callback function to be registered for this event is "
                               "empty.\nPlease check the definition of the callback function.");

  EXPECT_EQ(registry_->unregisterEventCallback(kEventDeviceMessage).code, 0)
      << "unregistering what was never registered";
  // An unknown event, an empty callback and the removal of something never registered are all
  // settled on the host, without a toggle request.
  EXPECT_TRUE(toggleRequests().empty());

  disconnectClient();
  const std::string invalid =
      "Invalid device. Please use connect() to connect to a Orbisk Industrial 3D Camera.";
  const ErrorStatus registerOffline =
      registry_->registerEventCallback(kEventDeviceMessage, EventLog().callback());
  EXPECT_EQ(registerOffline.code, -1);
  EXPECT_EQ(registerOffline.message, invalid);
  // With a connected client, removing what was never registered gave 0. Here it gives -1, so the
  // connection is checked before looking at what is registered.
  const ErrorStatus unregisterOffline = registry_->unregisterEventCallback(kEventAll);
  EXPECT_EQ(unregisterOffline.code, -1);
  EXPECT_EQ(unregisterOffline.message, invalid);
}

TEST_F(CameraEventRegistryTest, AllEventsRollBackWhenEitherHalfFails) {
  start();
  // Event 1 taken already: the channel opens on the way and is closed again.
  EventLog first;
  // Event 1 is one of the two halves of kEventAll, so holding it makes that half fail.
  ASSERT_EQ(registry_->registerEventCallback(kEventDisconnected, first.callback()).code, 0);
  EventLog all;
  testing::internal::CaptureStdout();
  const ErrorStatus taken = registry_->registerEventCallback(kEventAll, all.callback());
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(taken.code, -18);
  EXPECT_EQ(taken.message,
            "A callback function for the event 1 has already been registered. The same event "
            "cannot have more than one callback function registered simultaneously.");
  // The channel half has already succeeded and printed its text when event 1 turns out to be
  // taken. A registration that returns an error can therefore have printed a success line.
  EXPECT_NE(printed.find("Successfully registered"), std::string::npos) << printed;
  EXPECT_EQ(toggleRequests(),
            (std::vector<std::string>{toggleText(true, 48001), toggleText(false, 48001)}));
  EXPECT_FALSE(receiver_->running());
  EXPECT_EQ(receiver_->callbackCount(), 0u);

  // The channel refused: the lost-connection half is undone.
  ASSERT_EQ(registry_->unregisterEventCallback(kEventDisconnected).code, 0);
  device_->injectNext(kToggle, Reply::error("channel busy", 2564));
  const ErrorStatus refused = registry_->registerEventCallback(kEventAll, all.callback());
  EXPECT_EQ(refused.code, -19);
  EXPECT_EQ(refused.message, kPrefix36878 + "channel busy");
  EXPECT_EQ(registry_->registerEventCallback(kEventDisconnected, first.callback()).code, 0)
      << "event 1 must be free again";
}

// A refused close still removes the callback, so the count drops to 0, but the receiver goes on
// running because the device has not agreed to close the channel. The caller gets the device's own
// text with code -11.
TEST_F(CameraEventRegistryTest, RefusedCloseKeepsTheReceiverRunning) {
  start();
  EventLog log;
  ErrorStatus status;
  registerDeviceMessages(status, log);
  ASSERT_EQ(status.code, 0);
  device_->injectNext(kToggle, Reply::error("cannot close", 7));
  const ErrorStatus refused = registry_->unregisterEventCallback(kEventDeviceMessage);
  EXPECT_EQ(refused.code, -11);
  EXPECT_EQ(refused.message, "cannot close");
  EXPECT_TRUE(receiver_->running());
  EXPECT_EQ(receiver_->callbackCount(), 0u);
}

TEST_F(CameraEventRegistryTest, DisconnectClosesTheChannelAndRemovesEveryCallback) {
  start();
  EventLog log;
  ErrorStatus status;
  testing::internal::CaptureStdout();
  status = registry_->registerEventCallback(kEventAll, log.callback());
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(status.code, 0);

  // The order matters: the request to close travels over the client's connection, so it has to go
  // out before the client disconnects. The helper thread is joined last, so that the checks below
  // see the final state.
  registry_->closeEventChannel();
  disconnectClient();
  registry_->joinHelperThread();
  EXPECT_EQ(toggleRequests().back(), toggleText(false, 48001));
  EXPECT_FALSE(receiver_->running());
  EXPECT_EQ(receiver_->callbackCount(), 0u);
  // Adding a callback for event 1 directly to the monitor succeeds only when the earlier one is
  // gone, which makes the returned true the proof of removal.
  EXPECT_TRUE(client_->monitor.addCallback(kEventDisconnected, [](const Monitor::EventData*) {}))
      << "the lost-connection callback was removed";
}

TEST_F(CameraEventRegistryTest, LostConnectionReachesTheCallbackAsEvent1) {
  start();
  EventLog log;
  ASSERT_EQ(registry_->registerEventCallback(kEventDisconnected, log.callback()).code, 0);
  // One exchange, so that the connection is up before it is taken away.
  RequestOutcome outcome;
  ASSERT_FALSE(
      client_->requestReplyString(R"({"cmd":"GetCameraInfo"})", false, 1000, outcome).empty());
  // Nothing is sent through the event channel here. The event arises on the host, when the
  // client's monitor notices that the device has gone.
  device_->stop();
  ASSERT_TRUE(log.waitFor(1));
  EXPECT_EQ(log.events()[0].eventId, 1);
}

// The callback runs on the delivering thread while it stops that very delivery, either by
// unregistering or by closing the channel and disconnecting. Neither path may wait for the running
// callback to end, or it would wait for itself.
TEST_F(CameraEventRegistryTest, CallbackMayUnregisterOrDisconnect) {
  struct Case {
    const char* name;
    bool disconnect;
  };
  const Case cases[] = {{"unregister", false}, {"disconnect", true}};
  for (const Case& c : cases) {
    start();
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    auto callback = [&](const EventData*, const void*) {
      if (c.disconnect) {
        registry_->closeEventChannel();
        disconnectClient();
      } else {
        registry_->unregisterEventCallback(kEventDeviceMessage);
      }
      // Notifying under the lock keeps the test thread from leaving the scope of these locals
      // before notify_all() has returned.
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
      changed.notify_all();
    };
    testing::internal::CaptureStdout();
    const ErrorStatus status = registry_->registerEventCallback(kEventDeviceMessage, callback);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(status.code, 0) << c.name;
    ASSERT_TRUE(peer_->send(EventChannelPeer::eventText(36878, 1, 0, 0, 0))) << c.name;
    {
      std::unique_lock<std::mutex> lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, 10s, [&]() { return done; })) << c.name;
    }
    // The flag was set after the call inside the callback returned, so the receiver must count as
    // stopped by then, not some time later.
    EXPECT_FALSE(receiver_->running()) << c.name;
    // The port is read from the receiver and not fixed at 48001, because ZeroMQ closes a listener
    // in the background and the second pass may find the first one's port still taken.
    EXPECT_EQ(toggleRequests().back(), toggleText(false, receiver_->boundPort())) << c.name;
    // Ends the pass by hand, so that the registry is gone before the locals its callback refers
    // to, and the next start() begins with new objects.
    TearDown();
  }
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
