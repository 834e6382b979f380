// What an application meets when the system gives no thread for one of a connection's own
// threads (its heartbeat, its monitor, the monitor's notifications): the connect of every device
// class is refused with a text that says so (-6 in the current interface, -1 in the older one,
// which has no other code for it), nothing reaches the device, and the next connect works.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "ThreadRefusal.h"
#include "camera/CameraTestSupport.h"
#include "legacy/LegacyTestSupport.h"
#include "orbisk/legacy.h"
#include "profiler/ProfilerTestSupport.h"

namespace {

// The common form to which the results of all four connects are brought, so that one table can
// hold them.
struct Outcome {
  int code = 0;
  std::string message;
};

// A template because the device classes need not share a status type; having the members code and
// message is enough.
template <typename Status>
Outcome outcomeOf(const Status& status) {
  return Outcome{status.code, status.message};
}

// Each of the three threads is refused in turn to each of the four device classes, twelve rounds
// in all. A round connects once under the refusal and once after it, on the same client and
// device.
TEST(ThreadStartFailure, AConnectWhoseThreadsAreRefusedFailsWithTheReason) {
  const std::string reason =
      "The library could not start its background thread: the system refused to create a "
      "thread.";
  cameratest::Bench camera;
  profilertest::Bench profiler;
  auto legacyCameraDevice = legacy_test::startDevice();
  auto legacyProfilerDevice =
      legacy_test::startDevice(legacy_test::LegacyDeviceProfile::profiler());
  // Stops the test here if a device is missing, because the table below reads through these
  // pointers.
  ASSERT_TRUE(camera.started && profiler.started() && legacyCameraDevice && legacyProfilerDevice);
  vantrel::api::OrbiskDevice legacyCamera;
  vantrel::api::zervapi::OrbiskDevice legacyProfiler;

  struct Case {
    const char* name;
    std::function<Outcome()> connect;
    std::function<std::size_t()> requestsReceived;
    Outcome refused;
  };
  // The lambdas hold references to the devices and clients above, which therefore have to outlive
  // the table. The expected texts differ by class: the older interface's profiler names its device
  // just "the camera".
  const Case cases[] = {
      {"Camera",
       [&]() { return outcomeOf(camera.connect()); },
       [&]() { return camera.device.requests().size(); },
       {-6, "Failed to connect to the Orbisk Industrial 3D Camera. " + reason}},
      {"Profiler",
       [&]() { return outcomeOf(profiler.connect()); },
       [&]() { return profiler.device->requests().size(); },
       {-6, "Failed to connect to the Orbisk Industrial 3D Laser Profiler. " + reason}},
      {"the older interface's camera",
       [&]() {
         return outcomeOf(legacyCamera.connect("127.0.0.1", legacyCameraDevice->port(),
                                               legacy_test::kConnectTimeoutMs));
       },
       [&]() { return legacyCameraDevice->emulator.requests().size(); },
       {-1, "Failed to connect to the Orbisk Industrial 3D Camera. " + reason}},
      {"the older interface's profiler",
       [&]() {
         return outcomeOf(legacyProfiler.connect("127.0.0.1", legacyProfilerDevice->port(),
                                                 legacy_test::kConnectTimeoutMs));
       },
       [&]() { return legacyProfilerDevice->emulator.requests().size(); },
       {-1, "Failed to connect to the camera. " + reason}},
  };
  const std::pair<vantrel::BackgroundThread, const char*> threads[] = {
      {vantrel::BackgroundThread::kHeartbeat, "heartbeat"},
      {vantrel::BackgroundThread::kConnectionMonitor, "monitor"},
      {vantrel::BackgroundThread::kMonitorNotification, "monitor notification"},
  };
  for (const auto& [thread, threadName] : threads) {
    for (const Case& c : cases) {
      const std::string name = std::string(c.name) + ", no " + threadName + " thread";
      // Devices keep their requests over all rounds, so the count is compared with its value
      // before the round and not with 0.
      const std::size_t before = c.requestsReceived();
      {
        // The refusal lasts until the end of this block; the second connect must stay outside it,
        // as it needs its threads.
        testsupport::RefusedBackgroundThreads refused(thread);
        const Outcome outcome = c.connect();
        EXPECT_EQ(outcome.code, c.refused.code) << name;
        EXPECT_EQ(outcome.message, c.refused.message) << name;
        // Exactly one refusal shows that the connect did ask for this thread and gave up without
        // trying again.
        EXPECT_EQ(refused.refusals(), 1) << name;
      }
      // Checked before the second connect, whose own requests would raise the count.
      EXPECT_EQ(c.requestsReceived(), before) << name;
      // No disconnect stands between the rounds, so from the second thread on the older
      // interface's clients are asked to connect while still connected from here.
      const Outcome again = c.connect();
      EXPECT_EQ(again.code, 0) << name << ": " << again.message;
    }
  }
  // Both are still connected from the last round.
  legacyCamera.disconnect();
  legacyProfiler.disconnect();
}

}  // namespace
