// A profiler that goes away while a retrieval waits for its reply: the retrieval ends within a
// second with -2 (polled, also with no time-out; in callback mode as the status of a delivered
// batch), and everything works again once the device is back and the application reconnects.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "ProfilerTestSupport.h"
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

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
