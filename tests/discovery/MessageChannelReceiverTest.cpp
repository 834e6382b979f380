// The event-channel receiver: event dispatch, acknowledgements, the peer check and stopping from
// inside a callback. Runs in a private network namespace, so the channel ports are free.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "discovery/EventLog.h"
#include "emulator/EventChannelPeer.h"
#include "link/MessageChannelReceiver.h"

namespace vantrel {
namespace orbisk {
namespace {

using namespace std::chrono_literals;
using orbisk_emulator::EventChannelPeer;

using discovery_test::EventLog;

// The acknowledgement is compared byte for byte, so tabs, line breaks and the spaces around the
// colons count. The second argument of eventText comes back as "event_ack", the first as
// "event_id".
const std::string kAck7 = "{\n\t\"event_ack\" : 7,\n\t\"event_id\" : 36878\n}";

TEST(EventDispatch, AcknowledgesOnlyDeviceMessagesThatAskForIt) {
  struct Case {
    const char* name;
    std::string message;
    bool called;
    std::string ack;
  };
  // Only the lowest flag bit asks for an acknowledgement: 6 is binary 110, with that bit clear, so
  // the callback runs but the returned text is empty. Event 5 has the bit set, yet it is neither
  // delivered nor acknowledged.
  const Case cases[] = {
      {"flag set", EventChannelPeer::eventText(36878, 7, 1, 100, 5), true, kAck7},
      {"flag clear", EventChannelPeer::eventText(36878, 7, 0, 100, 5), true, ""},
      {"other flag bits only", EventChannelPeer::eventText(36878, 7, 6, 100, 5), true, ""},
      {"other event with flag", EventChannelPeer::eventText(5, 7, 1, 100, 5), false, ""},
      {"missing members read as 0", R"({"event_id":36878,"event_flags":1})", true,
       "{\n\t\"event_ack\" : 0,\n\t\"event_id\" : 36878\n}"},
  };
  for (const Case& c : cases) {
    // A new receiver for each case is needed, because a second callback for the same event would
    // be refused.
    MessageChannelReceiver receiver;
    EventLog log;
    ASSERT_EQ(receiver.addCallback(kEventDeviceMessage, log.callback()).code, 0);
    EXPECT_EQ(receiver.dispatchEventMessage(c.message), c.ack) << c.name;
    EXPECT_EQ(log.events().size(), c.called ? 1u : 0u) << c.name;
  }
}

TEST(EventDispatch, CallbackReceivesTheEventRecord) {
  MessageChannelReceiver receiver;
  EventLog log;
  ASSERT_EQ(receiver.addCallback(kEventDeviceMessage, log.callback()).code, 0);
  // This timestamp does not fit into 32 bits, so a narrower field anywhere on the way would show
  // up in the comparison below.
  receiver.dispatchEventMessage(EventChannelPeer::eventText(36878, 9, 0, 1700000000123, 42));
  ASSERT_EQ(log.events().size(), 1u);
  EXPECT_EQ(log.events()[0].eventId, 36878);
  EXPECT_EQ(log.events()[0].timestamp, 1700000000123);
  EXPECT_EQ(log.events()[0].frameId, 42);
  // addCallback was given no user pointer, and the callback then sees null.
  EXPECT_EQ(log.userPointers()[0], nullptr);
}

// The flag in the message alone decides about the acknowledgement, so the device gets its answer
// even when nobody listens.
TEST(EventDispatch, AcknowledgesAlsoWithoutCallback) {
  MessageChannelReceiver receiver;
  EXPECT_EQ(receiver.dispatchEventMessage(EventChannelPeer::eventText(36878, 7, 1, 0, 0)), kAck7);
}

TEST(EventDispatch, MalformedMessageIsReportedAndDropped) {
  // Only the first text fails as JSON. The others parse but have the wrong shape: an event id
  // given as a string, an array, and a bare null.
  const char* const messages[] = {"not json", R"({"event_id":"36878","event_flags":1})",
                                  R"([36878])", "null"};
  for (const char* text : messages) {
    MessageChannelReceiver receiver;
    EventLog log;
    ASSERT_EQ(receiver.addCallback(kEventDeviceMessage, log.callback()).code, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(receiver.dispatchEventMessage(text), "") << text;
    const std::string printed = testing::internal::GetCapturedStderr();
    // rfind with position 0 can match only at the very start, so a result of 0 means that the
    // output begins with this sentence.
    EXPECT_EQ(printed.rfind("The following error was encountered when parsing the message from "
                            "the device: ",
                            0),
              0u)
        << text << ": " << printed;
    const std::string tail = "\nPlease contact Technical Support.\n";
    EXPECT_EQ(printed.substr(printed.size() - tail.size()), tail) << text;
    EXPECT_TRUE(log.events().empty()) << text;
    // The next message is handled normally.
    EXPECT_EQ(receiver.dispatchEventMessage(EventChannelPeer::eventText(36878, 7, 1, 0, 0)), kAck7);
  }
}

TEST(EventCallbacks, SecondCallbackForAnEventIsRefused) {
  MessageChannelReceiver receiver;
  EventLog first;
  EventLog second;
  ASSERT_EQ(receiver.addCallback(kEventDeviceMessage, first.callback()).code, 0);
  const ErrorStatus refused = receiver.addCallback(kEventDeviceMessage, second.callback());
  EXPECT_EQ(refused.code, -18);
  EXPECT_EQ(refused.message,
            "A callback function for this event has already been registered.\nPlease check your "
            "client program.");
  receiver.dispatchEventMessage(EventChannelPeer::eventText(36878, 1, 0, 0, 0));
  EXPECT_EQ(first.events().size(), 1u) << "the first callback stays";
  EXPECT_TRUE(second.events().empty());
  receiver.removeCallback(kEventDeviceMessage);
  // Removing a callback that is already gone must do no harm.
  receiver.removeCallback(kEventDeviceMessage);
  EXPECT_EQ(receiver.callbackCount(), 0u);
}

class ReceiverChannelTest : public testing::Test {
 protected:
  // The port is bound before the receiver starts, and the device address given to start is the one
  // peer whose events count. A failed ASSERT leaves only this helper, not the test that called it.
  void open(uint16_t port, const std::string& device) {
    ASSERT_TRUE(receiver_.bind(port));
    ASSERT_TRUE(receiver_.start(device));
  }
  MessageChannelReceiver receiver_;
  EventLog log_;
};

TEST_F(ReceiverChannelTest, EventFromTheDeviceIsDeliveredAndAcknowledged) {
  // Registered before the channel opens, so that no event can arrive without a listener.
  ASSERT_EQ(receiver_.addCallback(kEventDeviceMessage, log_.callback()).code, 0);
  open(48101, "127.0.2.50");
  EventChannelPeer device("127.0.2.50");
  ASSERT_TRUE(device.connect("127.0.0.1", 48101));
  // The two envelope parts travel ahead of the event text. The acknowledgement must repeat them
  // unchanged and in order before its own text, as the three-part comparison below requires.
  ASSERT_TRUE(device.send(EventChannelPeer::eventText(36878, 7, 1, 11, 12), {"env-a", "env-b"}));
  ASSERT_TRUE(log_.waitFor(1));
  EXPECT_EQ(log_.events()[0].frameId, 12);
  const auto ack = device.receive(10s);
  ASSERT_TRUE(ack.has_value());
  EXPECT_EQ(*ack, (std::vector<std::string>{"env-a", "env-b", kAck7}));
  EXPECT_TRUE(receiver_.stop());
  EXPECT_FALSE(receiver_.running());
  EXPECT_EQ(receiver_.callbackCount(), 0u) << "a successful stop clears the callbacks";
}

TEST_F(ReceiverChannelTest, EventsFromAForeignPeerAreDropped) {
  ASSERT_EQ(receiver_.addCallback(kEventDeviceMessage, log_.callback()).code, 0);
  open(48102, "127.0.2.52");
  EventChannelPeer intruder("127.0.2.53");
  ASSERT_TRUE(intruder.connect("127.0.0.1", 48102));
  // The foreign peer sends first and asks for an acknowledgement, with frame 1 against the
  // device's frame 2, so the log shows which of the two events was taken.
  ASSERT_TRUE(intruder.send(EventChannelPeer::eventText(36878, 1, 1, 0, 1)));
  EventChannelPeer device("127.0.2.52");
  ASSERT_TRUE(device.connect("127.0.0.1", 48102));
  ASSERT_TRUE(device.send(EventChannelPeer::eventText(36878, 2, 1, 0, 2)));
  EXPECT_TRUE(device.receive(10s).has_value()) << "the device's own event is acknowledged";
  // Had the intruder's event been taken, its acknowledgement would arrive within this wait.
  EXPECT_FALSE(intruder.receive(2s).has_value()) << "no acknowledgement to a foreign peer";
  const auto events = log_.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].frameId, 2);
}

TEST_F(ReceiverChannelTest, CallbackMayUnregisterAndStopTheChannel) {
  std::mutex mutex;
  std::condition_variable done;
  bool stopped = false;
  ASSERT_EQ(receiver_
                .addCallback(kEventDeviceMessage,
                             [&](const EventData*, const void*) {
                               receiver_.removeCallback(kEventDeviceMessage);
                               // This runs on the receiver's own thread, which cannot join itself,
                               // so stop has to return without waiting for that thread to end. The
                               // callback has also just removed its own registration while it is
                               // still executing.
                               const bool unbound = receiver_.stop();
                               std::lock_guard<std::mutex> lock(mutex);
                               // Stores the result of stop, so a refused stop leaves the flag
                               // false and the wait below fails after its 10 s.
                               stopped = unbound;
                               done.notify_all();
                             })
                .code,
            0);
  open(48103, "127.0.2.54");
  EventChannelPeer device("127.0.2.54");
  ASSERT_TRUE(device.connect("127.0.0.1", 48103));
  ASSERT_TRUE(device.send(EventChannelPeer::eventText(36878, 1, 0, 0, 0)));
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, 10s, [&]() { return stopped; }));
  }
  EXPECT_FALSE(receiver_.running());
  EXPECT_EQ(receiver_.callbackCount(), 0u);

  // The channel can be opened again from the application's thread (on the next free port:
  // the old listener may still be closing).
  ASSERT_EQ(receiver_.addCallback(kEventDeviceMessage, log_.callback()).code, 0);
  // The successful stop cleared the callbacks, so one was registered again above before the
  // channel is opened a second time.
  const uint16_t port = findFreePort(48103);
  open(port, "127.0.2.54");
  ASSERT_TRUE(device.connect("127.0.0.1", port));
  ASSERT_TRUE(device.send(EventChannelPeer::eventText(36878, 2, 0, 0, 0)));
  EXPECT_TRUE(log_.waitFor(1));
}

TEST_F(ReceiverChannelTest, BindWaitsForAThreadThatStoppedItselfFromItsCallback) {
  std::mutex mutex;
  std::condition_variable changed;
  bool stoppedInCallback = false;
  bool released = false;
  ASSERT_EQ(receiver_
                .addCallback(kEventDeviceMessage,
                             [&](const EventData*, const void*) {
                               receiver_.stop();
                               // The lock is taken only after stop has returned. From here on the
                               // callback keeps the old thread busy until the test sets released.
                               std::unique_lock<std::mutex> lock(mutex);
                               stoppedInCallback = true;
                               changed.notify_all();
                               // The wait gives the mutex up while it blocks, which lets the test
                               // read one flag and set the other. The 10 s limit keeps a failed
                               // test from hanging for good.
                               changed.wait_for(lock, 10s, [&]() { return released; });
                             })
                .code,
            0);
  open(48104, "127.0.2.56");
  EventChannelPeer device("127.0.2.56");
  ASSERT_TRUE(device.connect("127.0.0.1", 48104));
  // The event asks for an acknowledgement, which the old thread sends on the socket after its
  // callback has returned.
  ASSERT_TRUE(device.send(EventChannelPeer::eventText(36878, 1, 1, 0, 0)));
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&]() { return stoppedInCallback; }));
  }

  // The socket is not thread-safe: a new bind must wait until the old thread is done with it.
  const uint16_t port = findFreePort(48104);
  // Runs on a separate thread because it is expected to block, and this thread is the one that
  // must release the callback.
  auto bound = std::async(std::launch::async, [&]() { return receiver_.bind(port); });
  // A time-out is the wanted result: after 300 ms bind is still waiting for the old thread.
  EXPECT_EQ(bound.wait_for(300ms), std::future_status::timeout)
      << "bind ran while the old receiver thread was still in its callback";
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Set under the mutex that the callback's wait uses, so the change cannot slip in between its
    // check and its sleep.
    released = true;
  }
  changed.notify_all();
  // get waits for bind to finish. Once the callback has returned, the bind must go through and
  // report success.
  EXPECT_TRUE(bound.get());
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
