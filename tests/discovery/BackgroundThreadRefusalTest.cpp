// Each thread the library starts, refused in turn through the background starter: the operation
// that needed it fails with its documented error and leaves no thread of its own behind, or the
// work is done on the thread at hand and nothing is lost. Runs in a private network namespace:
// discovery broadcasts, and the event channel's ports from 48001 up are free.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "ThreadRefusal.h"
#include "ThreadState.h"
#include "WaitUntil.h"
#include "camera/CameraTestSupport.h"
#include "discovery/EventLog.h"
#include "discovery/PrivateNetwork.h"
#include "emulator/DiscoveryResponder.h"
#include "emulator/EventChannelPeer.h"
#include "link/DeviceDiscovery.h"
#include "orbisk/CameraEvent.h"
#include "profiler/LineContinuity.h"
#include "profiler/ProfilerTestSupport.h"

namespace vantrel {
namespace orbisk {
namespace {

using testsupport::threadCount;

using testsupport::RefusedBackgroundThreads;
using testsupport::waitUntil;

const std::string kThreadRefused =
    "The library could not start its background thread: the system refused to create a thread.";

bool backToThreads(std::size_t count) {
  return waitUntil([count]() { return threadCount() == count; });
}

// Connect is refused with the reason, nothing is sent, no thread stays; the next connect works.
void profilerConnect(BackgroundThread thread) {
  profilertest::Bench bench;
  ASSERT_TRUE(bench.started());
  const std::size_t threads = threadCount();
  {
    RefusedBackgroundThreads refused(thread);
    const ErrorStatus status = bench.connect();
    EXPECT_EQ(status.code, -6);
    EXPECT_EQ(status.message,
              "Failed to connect to the Orbisk Industrial 3D Laser Profiler. " + kThreadRefused);
    EXPECT_EQ(refused.refusals(), 1);
  }
  EXPECT_FALSE(bench.isConnected());
  EXPECT_TRUE(backToThreads(threads));
  EXPECT_TRUE(bench.device->requests().empty());
  EXPECT_EQ(bench.connect().code, 0);
}

// Registration is refused with the reason and keeps no thread; the next one works.
void callbackRegistration(BackgroundThread thread) {
  orbisk_emulator::ProfilerProfile profile;
  profile.triggerSource = 1;  // lines from the start on
  profile.scanLineCount = 50;
  profilertest::Bench bench(profile);
  ASSERT_TRUE(bench.started());
  ASSERT_EQ(bench.connect().code, 0);
  profilertest::LineContinuity lines;
  const std::size_t threads = threadCount();
  {
    RefusedBackgroundThreads refused(thread);
    const ErrorStatus status =
        bench.profiler.registerAcquisitionCallback(profilertest::LineContinuity::record, &lines);
    EXPECT_EQ(status.code, -6);
    EXPECT_EQ(status.message, kThreadRefused);
    EXPECT_EQ(refused.refusals(), 1);
  }
  EXPECT_TRUE(backToThreads(threads));
  ASSERT_EQ(
      bench.profiler.registerAcquisitionCallback(profilertest::LineContinuity::record, &lines).code,
      0);
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  EXPECT_TRUE(lines.waitForLines(50, testsupport::kGenerousWait));
  EXPECT_EQ(bench.profiler.stopAcquisition().code, 0);
}

// With no decode thread at all, every reply is decoded on the callback thread: every line of a
// free-running acquisition at 5000 lines/s arrives, each batch whole and without error.
void decodeWithoutThreads(BackgroundThread thread) {
  orbisk_emulator::ProfilerProfile profile;
  profile.triggerSource = 1;
  profile.scanLineCount = 400;  // at 5000 lines/s
  profilertest::Bench bench(profile);
  ASSERT_TRUE(bench.started());
  ASSERT_EQ(bench.connect().code, 0);
  profilertest::LineContinuity lines;
  ASSERT_EQ(
      bench.profiler.registerAcquisitionCallback(profilertest::LineContinuity::record, &lines).code,
      0);
  {
    RefusedBackgroundThreads refused(thread);
    ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
    EXPECT_TRUE(lines.waitForLines(2000, testsupport::kGenerousWait));
    EXPECT_EQ(bench.profiler.stopAcquisition().code, 0);
    EXPECT_GE(refused.refusals(), 5);
  }
  EXPECT_EQ(lines.failedBatches(), 0u);
  EXPECT_EQ(lines.missing(), 0u);
  EXPECT_EQ(lines.gaps(), 0u);
}

// Registration of device messages is refused with -17 and the reason; the device is not asked to
// open its channel, no thread stays, and the next registration works.
void eventRegistration(BackgroundThread thread) {
  cameratest::Bench bench;
  ASSERT_TRUE(bench.started);
  auto peer = std::make_shared<orbisk_emulator::EventChannelPeer>(bench.address);
  bench.device.setHandler("ToggleMessageChannel",
                          orbisk_emulator::toggleMessageChannelHandler(peer));
  ASSERT_EQ(bench.connect().code, 0);
  discovery_test::EventLog log;
  const std::size_t threads = threadCount();
  const std::size_t requests = bench.device.requests().size();
  {
    RefusedBackgroundThreads refused(thread);
    const ErrorStatus status = CameraEvent::registerCameraEventCallback(
        bench.camera, CameraEvent::CAMERA_EVENT_DEVICE_MESSAGE, log.callback());
    EXPECT_EQ(status.code, -17);
    EXPECT_EQ(status.message,
              "Failed to register the callback function for the following event: 36878.\n"
              "Failed to establish the message channel.\n" +
                  kThreadRefused);
    EXPECT_EQ(refused.refusals(), 1);
  }
  EXPECT_TRUE(backToThreads(threads));
  EXPECT_EQ(bench.device.requests().size(), requests);
  testing::internal::CaptureStdout();  // the channel's address is reported there
  EXPECT_EQ(CameraEvent::registerCameraEventCallback(
                bench.camera, CameraEvent::CAMERA_EVENT_DEVICE_MESSAGE, log.callback())
                .code,
            0);
  testing::internal::GetCapturedStdout();
}

// Without a thread for the worker (or for a cycle's broadcasts) discovery still finds the
// profiler that answers, in the caller's own cycle.
void discovery(BackgroundThread thread) {
  orbisk_emulator::DiscoveryResponder profiler("127.0.38.1");
  profiler.setDescriptions({R"({"orbiskId":"PRO38","model":16,"ipAddress":"127.0.38.1",
                                "version":"2.4.1","camVersion":"1.0.0",
                                "camA":{"detectorSn":"CTL38"}})"});
  ASSERT_TRUE(profiler.start());
  RefusedBackgroundThreads refused(thread);
  DeviceDiscovery discovery;  // one of its own: the process-wide one keeps its worker for good
  const DeviceList found = discovery.getDevices(kDeviceKindProfilers);
  EXPECT_GE(refused.refusals(), 1);
  const auto& profilers = std::get<std::vector<ProfilerInfo>>(found);
  ASSERT_EQ(profilers.size(), 1u);
  EXPECT_EQ(profilers[0].serialNumber, "PRO38");
}

class BackgroundThreadRefusal : public discovery_test::PrivateNetworkTest {};

TEST_F(BackgroundThreadRefusal, EachThreadRefusedInTurnFailsWithItsErrorOrLosesNothing) {
  struct Case {
    const char* name;
    BackgroundThread thread;
    std::function<void(BackgroundThread)> check;
  };
  const Case cases[] = {
      {"discovery", BackgroundThread::kDiscovery, discovery},
      {"discovery broadcast", BackgroundThread::kDiscoveryBroadcast, discovery},
      {"heartbeat", BackgroundThread::kHeartbeat, profilerConnect},
      {"monitor", BackgroundThread::kConnectionMonitor, profilerConnect},
      {"monitor notification", BackgroundThread::kMonitorNotification, profilerConnect},
      {"acquisition callback", BackgroundThread::kAcquisitionCallback, callbackRegistration},
      {"batch decode", BackgroundThread::kBatchDecode, decodeWithoutThreads},
      {"event receiver", BackgroundThread::kEventReceiver, eventRegistration},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(c.thread);
  }
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
