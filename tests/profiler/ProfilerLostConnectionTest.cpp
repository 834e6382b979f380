// A profiler that goes away while a retrieval waits for its reply: the retrieval ends within a
// second with -2 (polled, also with no time-out; in callback mode as the status of a delivered
// batch), and everything works again once the device is back and the application reconnects.
// Calls of other threads queued behind it, and calls made while the device is away, end at
// once with -2 and send nothing; once the device is back, with or without a new connect, calls
// work at once. A disconnect caught by the loss while it waits closes the connection.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ProfilerTestSupport.h"
#include "ThreadState.h"
#include "Watchdog.h"
#include "profiler/CallbackBlock.h"

namespace vantrel {
namespace orbisk {
namespace {

using orbisk_emulator::ProfilerProfile;
using orbisk_emulator::ScriptedReply;
using profilertest::Bench;
using testsupport::Watchdog;

constexpr auto kLimit = std::chrono::seconds(20);
constexpr auto kPromptly = std::chrono::seconds(1);
// For calls that would otherwise wait a time-out of 1 s to 20 s, or for ever: their -2 (not -9)
// shows they did not wait it out; this bound only shows that nothing waited long.
constexpr auto kWellUnderTheTimeOuts = std::chrono::seconds(5);
constexpr int kWidth = 32;
const char kDisconnectedText[] = "Device is disconnected, please check the device status.";

struct Delivered {
  ErrorStatus status;
  std::size_t validHeight = 0;
  std::chrono::steady_clock::time_point time;
};

class Deliveries {
 public:
  static void record(const ProfileBatch& batch, void* userData) {
    auto* self = static_cast<Deliveries*>(userData);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->batches.push_back(
        {batch.getErrorStatus(), batch.validHeight(), std::chrono::steady_clock::now()});
    self->changed.notify_all();
  }
  bool waitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kLimit, [&]() { return batches.size() >= count; });
  }
  // Waits for a batch with this status code after the first `from` batches; its index.
  bool waitForCode(int code, std::size_t from, std::size_t& index) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kLimit, [&]() {
      for (index = from; index < batches.size(); ++index) {
        if (batches[index].status.code == code) return true;
      }
      return false;
    });
  }
  std::size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return batches.size();
  }
  std::vector<Delivered> all() {
    std::lock_guard<std::mutex> lock(mutex);
    return batches;
  }

 private:
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Delivered> batches;
};

class ProfilerLostConnectionTest : public ::testing::Test {
 protected:
  ProfilerLostConnectionTest() : bench(profile()) {}

  static ProfilerProfile profile() {
    ProfilerProfile p;
    p.dataPointsPerProfile = kWidth;
    p.scanLineCount = 10;
    // A software trigger that is never fired: a batch request waits this long for lines.
    p.batchRetrievalTimeoutMs = 60000;
    return p;
  }

  void SetUp() override {
    ASSERT_TRUE(bench.started());
    ASSERT_EQ(bench.connect().code, 0);
    bench.profilerDevice->parameters().setValue("CallbackRetrievalTimeout", 60000);
  }

  // Takes the device away once it holds a batch request, and says when.
  std::chrono::steady_clock::time_point takeDeviceAwayDuringABatchRequest(std::size_t before) {
    EXPECT_TRUE(bench.device->waitForRequests(before + 1, kLimit, "CaptureImage"));
    const auto lost = std::chrono::steady_clock::now();
    bench.device->stop();
    return lost;
  }

  // The device goes away and the monitor has said so.
  void loseDevice() {
    bench.device->stop();
    Watchdog watchdog("the monitor reporting the loss", kLimit);
    ASSERT_TRUE(
        watchdog.waitUntil([&]() { return bench.impl()->client->monitor.isDisconnected(); }));
  }

  // The device comes back and the client's monitor has seen it connect again.
  void bringDeviceBack() {
    ASSERT_TRUE(bench.device->start());
    Watchdog watchdog("the monitor reporting the connection back", kLimit);
    ASSERT_TRUE(
        watchdog.waitUntil([&]() { return !bench.impl()->client->monitor.isDisconnected(); }));
  }

  // The requests of each command that the device received so far.
  std::map<std::string, std::size_t> requestCounts(const std::vector<std::string>& commands) {
    std::map<std::string, std::size_t> counts;
    for (const std::string& command : commands)
      counts[command] = bench.device->countRequests(command);
    return counts;
  }

  // The device comes back and the application connects again.
  void bringDeviceBackAndReconnect() {
    ASSERT_TRUE(bench.device->start());
    ASSERT_EQ(bench.profiler.disconnect().code, 0);
    ASSERT_EQ(bench.connect().code, 0);
  }

  ScriptedReply completeBatch() {
    ScriptedReply reply;
    reply.replyCode = 3;
    reply.block = bench.profilerDevice->linesOf(0, 10);
    return reply;
  }

  Bench bench;
};

TEST_F(ProfilerLostConnectionTest, APolledRetrievalWithoutTimeLimitEndsWithTheReason) {
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  Watchdog watchdog("a polled retrieval on a lost connection", kLimit);
  ProfileBatch batch(kWidth);
  const std::size_t before = bench.device->countRequests("CaptureImage");
  auto retrieval = watchdog.run([&]() { return bench.profiler.retrieveBatchData(batch, -1); });
  const auto lost = takeDeviceAwayDuringABatchRequest(before);
  const ErrorStatus status = retrieval.get();
  EXPECT_LT(std::chrono::steady_clock::now() - lost, kPromptly);
  EXPECT_EQ(status.code, -2);
  EXPECT_EQ(status.message, kDisconnectedText);
  EXPECT_TRUE(batch.isEmpty());

  bringDeviceBackAndReconnect();
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  bench.profilerDevice->queueReply(completeBatch());
  auto again = watchdog.run([&]() { return bench.profiler.retrieveBatchData(batch, -1); });
  const ErrorStatus second = again.get();
  EXPECT_EQ(second.code, 0) << second.message;
  EXPECT_EQ(batch.height(), 10u);
  ASSERT_EQ(bench.profiler.stopAcquisition().code, 0);
}

TEST_F(ProfilerLostConnectionTest, ACallbackRetrievalDeliversABatchWithTheReason) {
  Deliveries deliveries;
  ASSERT_EQ(bench.profiler.registerAcquisitionCallback(&Deliveries::record, &deliveries).code, 0);
  const std::size_t before = bench.device->countRequests("CaptureImage");
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  const auto lost = takeDeviceAwayDuringABatchRequest(before);
  ASSERT_TRUE(deliveries.waitFor(1));
  const Delivered first = deliveries.all()[0];
  EXPECT_LT(first.time - lost, kPromptly);
  EXPECT_EQ(first.status.code, -2);
  EXPECT_EQ(first.status.message, kDisconnectedText);
  // The thread pauses until the application starts again; nothing more arrives meanwhile.
  Watchdog watchdog("the callback thread pausing itself", kLimit);
  EXPECT_TRUE(watchdog.waitUntil(
      [&]() { return bench.impl()->getCallbackState() == CallbackBlock::kPaused; }));
  EXPECT_EQ(deliveries.all().size(), 1u);

  bringDeviceBackAndReconnect();
  bench.profilerDevice->queueReply(completeBatch());
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  ASSERT_TRUE(deliveries.waitFor(2));
  const Delivered second = deliveries.all()[1];
  EXPECT_EQ(second.status.code, 0) << second.status.message;
  EXPECT_EQ(second.validHeight, 10u);
  ASSERT_EQ(bench.profiler.stopAcquisition().code, 0);
}

// A profiler call, named for the failure messages.
struct NamedCall {
  const char* name;
  std::function<ErrorStatus()> call;
};

// The calls an application makes on a profiler whose device may be gone, each with a batch of
// its own where it needs one.
std::vector<NamedCall> applicationCalls(Profiler& profiler, std::vector<ProfileBatch>& batches) {
  batches.assign(2, ProfileBatch(kWidth));
  return {
      {"getAcquisitionStatus",
       [&profiler]() {
         AcquisitionStatus status = ACQUISITION_STOPPED;
         return profiler.getAcquisitionStatus(status);
       }},
      {"stopAcquisition", [&profiler]() { return profiler.stopAcquisition(); }},
      {"startAcquisition", [&profiler]() { return profiler.startAcquisition(); }},
      {"retrieveBatchData(-1)",
       [&profiler, &batches]() { return profiler.retrieveBatchData(batches[0], -1); }},
      {"getProfilerStatus",
       [&profiler]() {
         ProfilerStatus status;
         return profiler.getProfilerStatus(status);
       }},
      {"triggerSoftware", [&profiler]() { return profiler.triggerSoftware(); }},
  };
}

// Calls of other threads that wait for the socket behind a polled retrieval (20 s) when the
// device goes: each ends at once with -2, in every round.
TEST_F(ProfilerLostConnectionTest, CallsQueuedBehindAWaitingRetrievalEndAtOnce) {
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(bench.profiler.startAcquisition().code, 0) << round;
    Watchdog watchdog("round " + std::to_string(round) + " of calls queued on a lost connection",
                      kLimit);
    ProfileBatch waitingBatch(kWidth);
    const std::size_t before = bench.device->countRequests("CaptureImage");
    auto waiting =
        watchdog.run([&]() { return bench.profiler.retrieveBatchData(waitingBatch, 20000); });
    ASSERT_TRUE(bench.device->waitForRequests(before + 1, kLimit, "CaptureImage")) << round;

    std::vector<ProfileBatch> batches;
    std::vector<NamedCall> calls = applicationCalls(bench.profiler, batches);
    // Those whose commands the issue found waiting out their time-outs (or for ever).
    calls.resize(4);
    std::vector<std::atomic<pid_t>> callers(calls.size());
    std::vector<Watchdog::Pending<ErrorStatus>> queued;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      queued.push_back(watchdog.run([&, i]() {
        callers[i] = testsupport::currentThreadId();
        return calls[i].call();
      }));
    }
    for (const auto& caller : callers) {
      ASSERT_TRUE(watchdog.waitUntil([&]() { return testsupport::isAsleep(caller); })) << round;
    }
    const auto lost = std::chrono::steady_clock::now();
    bench.device->stop();
    const ErrorStatus first = waiting.get();
    EXPECT_EQ(first.code, -2) << round << " " << first.message;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const ErrorStatus status = queued[i].get();
      EXPECT_EQ(status.code, -2) << round << " " << calls[i].name << ": " << status.message;
      EXPECT_THAT(status.message, ::testing::EndsWith(kDisconnectedText))
          << round << " " << calls[i].name;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - lost, kWellUnderTheTimeOuts) << round;
    ASSERT_NO_FATAL_FAILURE(bringDeviceBackAndReconnect()) << round;
  }
}

// Calls made after the loss and before the device is back end at once with -2 and send nothing:
// once ZeroMQ has the connection back (no new connect), the device receives none of them, and
// the first call goes through.
TEST_F(ProfilerLostConnectionTest, CallsWhileTheDeviceIsAwaySendNothingAndWorkOnceItIsBack) {
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  const std::vector<std::string> commands{
      "GetAcquisitionStatus", "AcquisitionStop", "AcquisitionStart", "CaptureImage",
      "GetCameraParams",      "SetCameraParams", "FrameStart",       "GetControllerCpuTemperature"};
  for (int round = 0; round < 3; ++round) {
    ASSERT_NO_FATAL_FAILURE(loseDevice()) << round;
    const std::map<std::string, std::size_t> before = requestCounts(commands);
    Watchdog watchdog("round " + std::to_string(round) + " of calls while the device is away",
                      kLimit);
    std::vector<ProfileBatch> batches;
    for (const NamedCall& call : applicationCalls(bench.profiler, batches)) {
      auto pending = watchdog.run(call.call);
      const ErrorStatus status = pending.get();
      EXPECT_EQ(status.code, -2) << round << " " << call.name << ": " << status.message;
      EXPECT_THAT(status.message, ::testing::EndsWith(kDisconnectedText))
          << round << " " << call.name;
    }
    EXPECT_TRUE(bench.isConnected()) << round;

    ASSERT_NO_FATAL_FAILURE(bringDeviceBack()) << round;
    // A request of the socket queued meanwhile would reach the device before this one.
    AcquisitionStatus status = ACQUISITION_STOPPED;
    const ErrorStatus back = bench.profiler.getAcquisitionStatus(status);
    EXPECT_EQ(back.code, 0) << round << " " << back.message;
    std::map<std::string, std::size_t> expected = before;
    ++expected["GetAcquisitionStatus"];
    EXPECT_EQ(requestCounts(commands), expected) << round;
  }
}

// The device back on its address and the application connecting again at once, before the old
// connection's monitor may have seen it: the connect and the calls after it work.
TEST_F(ProfilerLostConnectionTest, AConnectRightAfterTheDeviceIsBackWorks) {
  for (int round = 0; round < 3; ++round) {
    ASSERT_NO_FATAL_FAILURE(loseDevice()) << round;
    ASSERT_TRUE(bench.device->start()) << round;
    const ErrorStatus connected = bench.connect();
    ASSERT_EQ(connected.code, 0) << round << " " << connected.message;
    AcquisitionStatus status = ACQUISITION_PROCESSING;
    const ErrorStatus query = bench.profiler.getAcquisitionStatus(status);
    EXPECT_EQ(query.code, 0) << round << " " << query.message;
    EXPECT_EQ(bench.profiler.startAcquisition().code, 0) << round;
    EXPECT_EQ(bench.profiler.stopAcquisition().code, 0) << round;
  }
}

// disconnect while the callback thread waits for a batch reply, and the device goes during that
// wait: the connection is closed without the stop, and disconnect gives 0.
TEST_F(ProfilerLostConnectionTest, ADisconnectThatTheLossCatchesWaitingClosesTheConnection) {
  Deliveries deliveries;
  ASSERT_EQ(bench.profiler.registerAcquisitionCallback(&Deliveries::record, &deliveries).code, 0);
  for (int round = 0; round < 3; ++round) {
    const std::size_t before = bench.device->countRequests("CaptureImage");
    ASSERT_EQ(bench.profiler.startAcquisition().code, 0) << round;
    ASSERT_TRUE(bench.device->waitForRequests(before + 1, kLimit, "CaptureImage")) << round;
    Watchdog watchdog("round " + std::to_string(round) + " of a disconnect caught by the loss",
                      kLimit);
    std::atomic<pid_t> caller{0};
    auto disconnect = watchdog.run([&]() {
      caller = testsupport::currentThreadId();
      return bench.profiler.disconnect();
    });
    ASSERT_TRUE(watchdog.waitUntil([&]() { return testsupport::isAsleep(caller); })) << round;
    bench.device->stop();
    const ErrorStatus status = disconnect.get();
    EXPECT_EQ(status.code, 0) << round << " " << status.message;
    EXPECT_FALSE(bench.isConnected()) << round;
    AcquisitionStatus acquisition = ACQUISITION_STOPPED;
    EXPECT_EQ(bench.profiler.getAcquisitionStatus(acquisition).code, -1) << round;
    EXPECT_EQ(bench.impl()->getCallbackState(), CallbackBlock::kPaused) << round;

    ASSERT_TRUE(bench.device->start()) << round;
    ASSERT_EQ(bench.connect().code, 0) << round;
    ASSERT_EQ(bench.profiler.stopAcquisition().code, 0) << round;
  }
}

// A free-running profiler in callback mode while another thread keeps querying its status: when
// the device goes, the callback receives the batch with -2 and the thread pauses; when the
// device comes back, no batch of it reaches the callback until the application starts again.
TEST_F(ProfilerLostConnectionTest, AFreeRunningCallbackLearnsOfTheLossWhileOtherCallsQueue) {
  bench.profilerDevice->parameters().setValue("DataAcquisitionTriggerSource", 1);
  Deliveries deliveries;
  ASSERT_EQ(bench.profiler.registerAcquisitionCallback(&Deliveries::record, &deliveries).code, 0);
  for (int round = 0; round < 3; ++round) {
    Watchdog watchdog("round " + std::to_string(round) + " of a free-running loss", kLimit);
    const std::size_t first = deliveries.count();
    ASSERT_EQ(bench.profiler.startAcquisition().code, 0) << round;
    std::size_t index = 0;
    ASSERT_TRUE(deliveries.waitForCode(0, first, index)) << round;

    std::atomic<bool> polling{true};
    std::atomic<int> answered{0};
    auto poller = watchdog.run([&]() {
      while (polling.load()) {
        ProfilerStatus status;
        if (bench.profiler.getProfilerStatus(status).code == 0) ++answered;
      }
      return 0;
    });
    const std::size_t beforeLoss = deliveries.count();
    bench.device->stop();
    ASSERT_TRUE(deliveries.waitForCode(-2, beforeLoss, index)) << round;
    EXPECT_EQ(deliveries.all()[index].status.message, kDisconnectedText) << round;
    ASSERT_TRUE(watchdog.waitUntil([&]() {
      return bench.impl()->getCallbackState() == CallbackBlock::kPaused;
    })) << round;
    const std::size_t paused = deliveries.count();

    ASSERT_NO_FATAL_FAILURE(bringDeviceBack()) << round;
    const int answeredBefore = answered.load();
    ASSERT_TRUE(watchdog.waitUntil([&]() { return answered.load() > answeredBefore + 2; }))
        << round;
    polling = false;
    poller.get();
    EXPECT_EQ(deliveries.count(), paused) << round << ": a batch of the device that came back";
    EXPECT_EQ(bench.impl()->getCallbackState(), CallbackBlock::kPaused) << round;
    ASSERT_EQ(bench.profiler.stopAcquisition().code, 0) << round;
  }
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
