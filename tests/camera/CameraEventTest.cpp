// CameraEvent's registrations through the public interface: the older form's refusals and its
// lost-connection callback with the user pointer, and how both forms share event 1.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "camera/CameraTestSupport.h"
#include "orbisk/CameraEvent.h"

namespace vantrel {
namespace orbisk {
namespace {

using cameratest::Bench;

// What the older form's callbacks saw, waited for from the test thread.
class DeprecatedLog {
 public:
  // The returned callable holds a pointer to this log, and copies of it write to the same log. The
  // log therefore has to outlive every camera the callable is registered with.
  CameraEvent::DeprecatedEventCallback callback() {
    return [this](CameraEvent::Event event, void* user) {
      // Event and user pointer are added under one lock, so the same index in both vectors belongs
      // to the same call.
      std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back(event);
      users_.push_back(user);
      changed_.notify_all();
    };
  }
  // Returns false if fewer than count events arrive within 10 seconds. The predicate is checked
  // before waiting, so a callback that ran earlier isn't missed, and spurious wake-ups are
  // ignored.
  bool waitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&]() { return events_.size() >= count; });
  }
  // Returns a copy made under the lock, so the test can read it while callbacks go on adding
  // events.
  std::vector<CameraEvent::Event> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  std::vector<void*> users() {
    std::lock_guard<std::mutex> lock(mutex_);
    return users_;
  }

 private:
  // Guards both vectors; changed_ is waited on with this mutex.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<CameraEvent::Event> events_;
  std::vector<void*> users_;
};

// Begins with the full stop because it's appended directly after the event number.
const std::string kEmptyCallbackTail =
    ".\nThe callback function to be registered for this event is empty.\nPlease check the "
    "definition of the callback function.";
// Expected word for word whether the existing callback was registered through the older form or
// the current one.
const std::string kAlreadyRegistered =
    "Failed to register the callback function for the following event: 1.\nA callback function "
    "for this event has already been registered.\nPlease check your client program.";

TEST(CameraEventTest, DeprecatedFormRefusals) {
  // Callbacks may run until the camera goes: their targets are declared first.
  DeprecatedLog log;
  int marker = 0;
  Bench bench;
  ASSERT_TRUE(bench.started);

  // Not connected comes first, even before an empty callable.
  ErrorStatus status = CameraEvent::registerCameraEventCallback(bench.camera, nullptr, &marker, 1);
  EXPECT_EQ(status.code, -1);
  EXPECT_EQ(status.message,
            "Invalid device. Please use connect() to connect to a Orbisk Industrial 3D Camera.");

  ASSERT_EQ(bench.connect().code, 0);
  struct Case {
    const char* name;
    bool emptyCallback;
    unsigned int event;
    int code;
    std::string message;
  };
  // The order of the checks shows in 36878: with an empty callable it gives -14, with a real one
  // -3. The -3 texts differ as well, since 36878 is an event that only the newer method offers,
  // while 65535, 0 and 4294967295 are reported as nonexistent. The last one also shows that the
  // number is printed unsigned, not as -1.
  const Case cases[] = {
      {"empty callable", true, 1, -14,
       "Failed to register the callback function for the following event: 1" + kEmptyCallbackTail},
      {"empty callable names its event", true, 36878, -14,
       "Failed to register the callback function for the following event: 36878" +
           kEmptyCallbackTail},
      {"device messages", false, 36878, -3,
       "The following event is not available: 36878.\nThis event is not available when using "
       "the deprecated method.\nPlease use the new method for registering the callback function "
       "for camera events."},
      {"all events", false, 0xFFFF, -3,
       "The following event is not available: 65535.\nThe input event name does not exist.\n"
       "Please check the input."},
      {"zero", false, 0, -3,
       "The following event is not available: 0.\nThe input event name does not exist.\nPlease "
       "check the input."},
      {"largest number", false, 4294967295u, -3,
       "The following event is not available: 4294967295.\nThe input event name does not "
       "exist.\nPlease check the input."},
  };
  for (const Case& c : cases) {
    status = CameraEvent::registerCameraEventCallback(
        bench.camera, c.emptyCallback ? nullptr : log.callback(), &marker, c.event);
    EXPECT_EQ(status.code, c.code) << c.name;
    EXPECT_EQ(status.message, c.message) << c.name;
  }
  // None of these refusals took the place of event 1, and nothing was sent to the device.
  EXPECT_EQ(bench.device.countRequests("ToggleMessageChannel"), 0u);
  // If a refused attempt had been stored, this would return -18 instead of 0.
  EXPECT_EQ(CameraEvent::registerCameraEventCallback(bench.camera, log.callback(), &marker, 1).code,
            0);
}

TEST(CameraEventTest, BothFormsShareTheOneLostConnectionCallback) {
  DeprecatedLog log;
  Bench bench;
  ASSERT_EQ(bench.connect().code, 0);
  // Does nothing: this test is about who holds the registration, not about delivery.
  const auto current = [](const EventData*, const void*) {};

  ASSERT_EQ(CameraEvent::registerCameraEventCallback(bench.camera, log.callback(), nullptr, 1).code,
            0);
  ErrorStatus status =
      CameraEvent::registerCameraEventCallback(bench.camera, log.callback(), nullptr, 1);
  EXPECT_EQ(status.code, -18);
  EXPECT_EQ(status.message, kAlreadyRegistered);
  // The older form holds event 1 here, so the current form is refused too. Further down the roles
  // are swapped to show that the block works in both directions.
  status = CameraEvent::registerCameraEventCallback(
      bench.camera, CameraEvent::CAMERA_EVENT_DISCONNECTED, current);
  EXPECT_EQ(status.code, -18);

  // Unregistering event 1 removes the older form's callback as well.
  EXPECT_EQ(CameraEvent::unregisterCameraEventCallback(bench.camera,
                                                       CameraEvent::CAMERA_EVENT_DISCONNECTED)
                .code,
            0);
  ASSERT_EQ(CameraEvent::registerCameraEventCallback(
                bench.camera, CameraEvent::CAMERA_EVENT_DISCONNECTED, current)
                .code,
            0);
  status = CameraEvent::registerCameraEventCallback(bench.camera, log.callback(), nullptr, 1);
  EXPECT_EQ(status.code, -18);
  EXPECT_EQ(status.message, kAlreadyRegistered);

  // A disconnect drops every callback: after the next connect the older form registers again.
  bench.camera.disconnect();
  // -1, not -18: the missing connection is reported before any existing registration is looked at.
  EXPECT_EQ(CameraEvent::registerCameraEventCallback(bench.camera, log.callback(), nullptr, 1).code,
            -1);
  ASSERT_EQ(bench.connect().code, 0);
  EXPECT_EQ(CameraEvent::registerCameraEventCallback(bench.camera, log.callback(), nullptr, 1).code,
            0);
  // ... and stays registered: the disconnect's clean-up ran before it, not after.
  bench.impl()->events->joinHelperThread();
  EXPECT_EQ(CameraEvent::registerCameraEventCallback(
                bench.camera, CameraEvent::CAMERA_EVENT_DISCONNECTED, current)
                .code,
            -18);
  // disconnect() was called deliberately, and that must not be reported as a lost connection.
  EXPECT_EQ(log.events().size(), 0u);
}

TEST(CameraEventTest, LostConnectionReachesTheOlderFormWithItsUserPointer) {
  DeprecatedLog log;
  int marker = 0;
  Bench bench;
  ASSERT_EQ(bench.connect().code, 0);
  ASSERT_EQ(CameraEvent::registerCameraEventCallback(bench.camera, log.callback(), &marker, 1).code,
            0);
  // Stopping the device breaks the connection from the far side, unlike disconnect(), which drops
  // the callbacks.
  bench.device.stop();
  // Has to be an ASSERT: the lines below index element 0, which doesn't exist if no event arrived.
  ASSERT_TRUE(log.waitFor(1));
  EXPECT_EQ(log.events()[0], CameraEvent::CAMERA_EVENT_DISCONNECTED);
  EXPECT_EQ(log.users()[0], &marker);
}

TEST(CameraEventTest, LostConnectionReachesTheCurrentFormAsEventOne) {
  // Declared before the Bench, and so destroyed after it, because the callback captures them by
  // reference and may run until the camera is gone.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<EventData> seen;
  Bench bench;
  ASSERT_EQ(bench.connect().code, 0);
  const auto callback = [&](const EventData* data, const void*) {
    std::lock_guard<std::mutex> lock(mutex);
    // Stores a copy of the event, so the test doesn't depend on the pointer after the callback
    // returns.
    seen.push_back(*data);
    changed.notify_all();
  };
  ASSERT_EQ(CameraEvent::registerCameraEventCallback(
                bench.camera, CameraEvent::CAMERA_EVENT_DISCONNECTED, callback)
                .code,
            0);
  // Taken before the device stops, in milliseconds since the system clock's epoch, so the event's
  // timestamp can't be smaller if it uses the same clock and unit.
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  bench.device.stop();
  EventData first;
  {
    // The lock is held only while waiting and copying the first event; the checks then work on the
    // copy.
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&]() { return !seen.empty(); }));
    first = seen[0];
  }
  // The same number the older form takes as its event argument. A lost connection belongs to no
  // frame, so frameId is expected to be 0.
  EXPECT_EQ(first.eventId, 1);
  EXPECT_GE(first.timestamp, before);
  EXPECT_EQ(first.frameId, 0);
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
