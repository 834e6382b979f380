// Acquisition commands that race each other or the callback thread: whatever the timing, a stop
// that returned success leaves the device stopped with no cycle under way, a stop never waits
// for a pause that a later start has superseded, and the callback thread never turns a start
// into a pause. Every round is bounded by a watchdog that fails the test instead of hanging it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "ProfilerTestSupport.h"
#include "Watchdog.h"
#include "link/ProtocolVocabulary.h"
#include "orbisk/VirtualProfiler.h"
#include "profiler/ArchiveTestSupport.h"
#include "profiler/CallbackBlock.h"
#include "profiler/VirtualDeviceArchive.h"

namespace vantrel {
namespace orbisk {
namespace {

using orbisk_emulator::ProfilerProfile;
using profilertest::Bench;
using testsupport::Watchdog;

constexpr auto kRoundLimit = std::chrono::seconds(10);

// Counts the delivered batches and remembers the last status and valid height; waits with a
// deadline.
class Deliveries {
 public:
  static void record(const ProfileBatch& batch, void* userData) {
    auto* self = static_cast<Deliveries*>(userData);
    std::lock_guard<std::mutex> lock(self->mutex);
    ++self->count;
    if (batch.getErrorStatus().code == 0) ++self->successes;
    self->lastStatus = batch.getErrorStatus();
    self->lastValidHeight = batch.validHeight();
    self->changed.notify_all();
  }
  // Waits until a batch with status 0 arrived after `successesBefore` of them.
  bool waitForSuccessAfter(int successesBefore, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, limit, [&]() { return successes > successesBefore; });
  }
  bool waitForCount(int atLeast, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, limit, [&]() { return count >= atLeast; });
  }
  int successCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return successes;
  }
  int total() {
    std::lock_guard<std::mutex> lock(mutex);
    return count;
  }
  ErrorStatus last() {
    std::lock_guard<std::mutex> lock(mutex);
    return lastStatus;
  }
  std::size_t lastValid() {
    std::lock_guard<std::mutex> lock(mutex);
    return lastValidHeight;
  }

 private:
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
  int successes = 0;
  ErrorStatus lastStatus;
  std::size_t lastValidHeight = 0;
};

// Both calls start together on threads of their own.
template <typename First, typename Second>
void runTogether(Watchdog& watchdog, First first, Second second, ErrorStatus& firstResult,
                 ErrorStatus& secondResult) {
  std::atomic<int> ready{0};
  auto gate = [&ready]() {
    ready.fetch_add(1);
    while (ready.load() < 2) std::this_thread::yield();
  };
  auto a = watchdog.run([&]() {
    gate();
    return first();
  });
  auto b = watchdog.run([&]() {
    gate();
    return second();
  });
  firstResult = a.get();
  secondResult = b.get();
}

ProfilerProfile smallProfile() {
  ProfilerProfile profile;
  profile.dataPointsPerProfile = 32;
  profile.scanLineCount = 20;
  profile.batchRetrievalTimeoutMs = 50;
  return profile;
}

class AcquisitionRaceTest : public ::testing::Test {
 protected:
  AcquisitionRaceTest() : bench(smallProfile()) {}

  void SetUp() override {
    ASSERT_TRUE(bench.started());
    ASSERT_EQ(bench.connect().code, 0);
  }
  void setParameter(const char* name, const Json::Value& value) {
    bench.profilerDevice->parameters().setValue(name, value);
  }
  void registerDeliveries() {
    ASSERT_EQ(bench.profiler.registerAcquisitionCallback(&Deliveries::record, &deliveries).code, 0);
  }
  // What the device says of its acquisition, by both its own state and the status query.
  bool deviceAcquiring() {
    AcquisitionStatus status = ACQUISITION_STOPPED;
    EXPECT_EQ(bench.profiler.getAcquisitionStatus(status).code, 0);
    EXPECT_EQ(status != ACQUISITION_STOPPED, bench.profilerDevice->acquiring());
    return bench.profilerDevice->acquiring();
  }

  Bench bench;
  Deliveries deliveries;
};

// A software trigger that never fires: every retrieval exhausts its budget and restarts
// acquisition (stop, then start) on the callback thread. Stops at every phase of that cycle
// leave the device stopped; the restart never follows them.
TEST_F(AcquisitionRaceTest, AStopIsNeverFollowedByTheBudgetRestart) {
  constexpr int kBudgetMs = 60;
  setParameter("CallbackRetrievalTimeout", kBudgetMs);
  setParameter("BatchRetrievalTimeout", 2000);
  registerDeliveries();
  std::mt19937 random(23);
  for (int round = 0; round < 14; ++round) {
    Watchdog watchdog("round " + std::to_string(round) + " of start and stop", kRoundLimit);
    ASSERT_EQ(bench.profiler.startAcquisition().code, 0) << round;
    // Some rounds stop as soon as a restart has been sent, the others at any moment.
    if (round % 2 == 0) {
      const std::size_t restarts = bench.device->countRequests("AcquisitionStop");
      ASSERT_TRUE(watchdog.waitUntil(
          [&]() { return bench.device->countRequests("AcquisitionStop") > restarts; }));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % (3 * kBudgetMs)));
    }
    auto stop = watchdog.run([&]() { return bench.profiler.stopAcquisition(); });
    ASSERT_EQ(stop.get().code, 0) << round;
    EXPECT_EQ(bench.impl()->getCallbackState(), CallbackBlock::kPaused) << round;
    EXPECT_FALSE(deviceAcquiring()) << round;
  }
  // The restarts did happen: each exhausted budget delivered its batch with -9.
  EXPECT_GT(deliveries.total(), 0);
  EXPECT_EQ(deliveries.last().code, -9);
}

// A stop and a start on two threads, in either order: both return, and the device and the
// callback thread agree on the outcome (acquiring and running, or stopped and paused).
TEST_F(AcquisitionRaceTest, StopAndStartOnTwoThreadsBothReturnAndAgree) {
  setParameter("DataAcquisitionTriggerSource", 1);
  registerDeliveries();
  for (int round = 0; round < 30; ++round) {
    Watchdog watchdog("round " + std::to_string(round) + " of stop against start", kRoundLimit);
    ASSERT_EQ(bench.profiler.startAcquisition().code, 0) << round;
    ErrorStatus stopped;
    ErrorStatus started;
    runTogether(
        watchdog, [&]() { return bench.profiler.stopAcquisition(); },
        [&]() { return bench.profiler.startAcquisition(); }, stopped, started);
    ASSERT_EQ(stopped.code, 0) << round;
    ASSERT_EQ(started.code, 0) << round;
    const int state = bench.impl()->getCallbackState();
    if (deviceAcquiring()) {
      EXPECT_EQ(state, CallbackBlock::kRunning) << round;
    } else {
      EXPECT_EQ(state, CallbackBlock::kPaused) << round;
    }
    auto stop = watchdog.run([&]() { return bench.profiler.stopAcquisition(); });
    ASSERT_EQ(stop.get().code, 0) << round;
    EXPECT_EQ(bench.impl()->getCallbackState(), CallbackBlock::kPaused) << round;
  }
}

// The callback thread's restart after an exhausted budget is one step for the application: a
// status query that waits for the socket while the restart's stop goes out is answered after the
// restart's start, so it says acquiring every time.
TEST_F(AcquisitionRaceTest, AStatusQueryDuringBudgetRestartsSaysAcquiring) {
  setParameter("CallbackRetrievalTimeout", 150);
  setParameter("BatchRetrievalTimeout", 60000);
  registerDeliveries();
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  Watchdog watchdog("status queries during budget restarts", std::chrono::seconds(60));
  for (int sample = 0; sample < 25; ++sample) {
    // Aimed at the restart: asked as soon as the device has its stop.
    const std::size_t stops = bench.device->countRequests("AcquisitionStop");
    ASSERT_TRUE(watchdog.waitUntil(
        [&]() { return bench.device->countRequests("AcquisitionStop") > stops; }));
    AcquisitionStatus status = ACQUISITION_STOPPED;
    const ErrorStatus query = bench.profiler.getAcquisitionStatus(status);
    ASSERT_EQ(query.code, 0) << sample << " " << query.message;
    EXPECT_NE(status, ACQUISITION_STOPPED) << "sample " << sample;
  }
  auto stop = watchdog.run([&]() { return bench.profiler.stopAcquisition(); });
  ASSERT_EQ(stop.get().code, 0);
  EXPECT_EQ(deliveries.last().code, -9);
}

// A device that leaves the callback thread's batch requests unanswered, while it still answers
// everything else: a status read and a stop on another thread wait for the batch request ahead
// of them, go out only after it has waited out its budget, and then succeed. The callback
// meanwhile receives -9 batches without profiles: that is how the application sees the stall.
TEST_F(AcquisitionRaceTest, CallsBehindAStalledBatchRequestWaitForItAndThenSucceed) {
  constexpr int kBudgetMs = 800;
  setParameter("CallbackRetrievalTimeout", kBudgetMs);
  // The device would answer a batch request after a minute, far beyond the budget.
  setParameter("BatchRetrievalTimeout", 60000);
  registerDeliveries();
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  Watchdog watchdog("calls behind a stalled batch request", std::chrono::seconds(60));
  // From the arrival of the latest batch request before the last `cmd` to the arrival of that
  // `cmd`: the batch request ahead of it on the connection held it back this long.
  auto heldBack = [&](const std::string& cmd) {
    const auto requests = bench.device->requests();
    std::chrono::steady_clock::duration held{};
    for (std::size_t i = 0; i < requests.size(); ++i) {
      if (requests[i].cmd != cmd) continue;
      for (std::size_t j = i; j-- > 0;) {
        if (requests[j].cmd != "CaptureImage") continue;
        held = requests[i].arrival - requests[j].arrival;
        break;
      }
    }
    return held;
  };
  const auto budgetLessAMoment = std::chrono::milliseconds(kBudgetMs - 100);

  for (int round = 0; round < 3; ++round) {
    const std::size_t sent = bench.device->countRequests("CaptureImage");
    ASSERT_TRUE(
        watchdog.waitUntil([&]() { return bench.device->countRequests("CaptureImage") > sent; }));
    AcquisitionStatus acquisition = ACQUISITION_STOPPED;
    auto query = watchdog.run([&]() { return bench.profiler.getAcquisitionStatus(acquisition); });
    const ErrorStatus status = query.get();
    ASSERT_EQ(status.code, 0) << round << " " << status.message;
    EXPECT_EQ(acquisition, ACQUISITION_ACQUIRING) << round;
    EXPECT_GE(heldBack("GetAcquisitionStatus"), budgetLessAMoment) << round;
  }

  const std::size_t sent = bench.device->countRequests("CaptureImage");
  ASSERT_TRUE(
      watchdog.waitUntil([&]() { return bench.device->countRequests("CaptureImage") > sent; }));
  auto stop = watchdog.run([&]() { return bench.profiler.stopAcquisition(); });
  ASSERT_EQ(stop.get().code, 0);
  EXPECT_FALSE(deviceAcquiring());
  EXPECT_GE(heldBack("AcquisitionStop"), budgetLessAMoment);

  ASSERT_GT(deliveries.total(), 0);
  EXPECT_EQ(deliveries.last().code, -9);
  EXPECT_EQ(deliveries.last().message,
            "Data retrieval has timed out. Please increase the value of the "
            "\"CallbackRetrievalTimeout\" parameter.");
  EXPECT_EQ(deliveries.lastValid(), 0u);
}

// disconnect waits for the callback thread like a stop; a start on another thread meanwhile
// does not keep it waiting.
TEST_F(AcquisitionRaceTest, DisconnectAndStartOnTwoThreadsBothReturn) {
  setParameter("DataAcquisitionTriggerSource", 1);
  registerDeliveries();
  for (int round = 0; round < 12; ++round) {
    Watchdog watchdog("round " + std::to_string(round) + " of disconnect against start",
                      kRoundLimit);
    ASSERT_EQ(bench.profiler.startAcquisition().code, 0) << round;
    ErrorStatus disconnected;
    ErrorStatus started;
    runTogether(
        watchdog, [&]() { return bench.profiler.disconnect(); },
        [&]() { return bench.profiler.startAcquisition(); }, disconnected, started);
    ASSERT_EQ(disconnected.code, 0) << round << " " << disconnected.message;
    EXPECT_FALSE(bench.isConnected()) << round;
    ASSERT_EQ(bench.connect().code, 0) << round;
    EXPECT_EQ(bench.impl()->getCallbackState(), CallbackBlock::kPaused) << round;
    // A start that came before the disconnect's stop was undone by it; one that came after
    // found no connection. Either way the device is stopped now.
    EXPECT_FALSE(deviceAcquiring()) << round;
  }
}

// The device stops by itself after each batch (its next reply says it is not acquiring) while
// the application starts again on another thread: the cycle pauses only the start it ran for, so
// every start that returned 0 delivers its batch.
TEST(AcquisitionSelfStopRace, ADeviceStoppingByItselfDoesNotSwallowAConcurrentStart) {
  ProfilerProfile profile = smallProfile();
  profile.triggerSource = 1;
  profile.stopAfterReplies = 1;
  Bench bench(profile);
  ASSERT_TRUE(bench.started());
  ASSERT_EQ(bench.connect().code, 0);
  Deliveries deliveries;
  ASSERT_EQ(bench.profiler.registerAcquisitionCallback(&Deliveries::record, &deliveries).code, 0);
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    Watchdog watchdog("round " + std::to_string(round) + " of a self-stop against a start",
                      kRoundLimit);
    const int before = deliveries.successCount();
    // The start falls at varying moments of the previous start's stop by itself.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
    auto start = watchdog.run([&]() { return bench.profiler.startAcquisition(); });
    ASSERT_EQ(start.get().code, 0) << round;
    ASSERT_TRUE(deliveries.waitForSuccessAfter(before, std::chrono::seconds(5))) << round;
  }
  Watchdog watchdog("the last stop", kRoundLimit);
  auto stop = watchdog.run([&]() { return bench.profiler.stopAcquisition(); });
  EXPECT_EQ(stop.get().code, 0);
}

// A callback registration racing a start on another thread, each round on a new profiler (whose
// first registration creates the callback thread): the registration is refused with -13 (the
// start came first), or the thread it leaves receives the batches of that start.
TEST(AcquisitionRegistrationRace, ARegistrationRacingAStartIsRefusedOrReceivesItsBatches) {
  ProfilerProfile profile = smallProfile();
  profile.triggerSource = 1;
  Bench bench(profile);
  ASSERT_TRUE(bench.started());
  int refused = 0;
  for (int round = 0; round < 16; ++round) {
    Profiler profiler;
    ProfilerAccess::impl(profiler)->client->setHostAddressLookup([]() { return std::string(); });
    ASSERT_EQ(profiler.connect(bench.address, profilertest::kConnectTimeoutMs).code, 0) << round;
    Deliveries deliveries;
    Watchdog watchdog("round " + std::to_string(round) + " of a registration against a start",
                      kRoundLimit);
    ErrorStatus registered;
    ErrorStatus started;
    runTogether(
        watchdog,
        [&]() { return profiler.registerAcquisitionCallback(&Deliveries::record, &deliveries); },
        [&]() { return profiler.startAcquisition(); }, registered, started);
    ASSERT_EQ(started.code, 0) << round << " " << started.message;
    if (registered.code == -13) {
      ++refused;
    } else {
      ASSERT_EQ(registered.code, 0) << round << " " << registered.message;
      EXPECT_TRUE(deliveries.waitForSuccessAfter(0, std::chrono::seconds(5)))
          << round << ": the registration's thread missed the start";
    }
    auto stop = watchdog.run([&]() { return profiler.stopAcquisition(); });
    ASSERT_EQ(stop.get().code, 0) << round;
    ASSERT_EQ(profiler.disconnect().code, 0) << round;
  }
  // Either order may win any round; the count only says what the rounds met.
  RecordProperty("RefusedRegistrations", refused);
}

// The virtual profiler's stop waits for its replay thread like a real one.// The virtual profiler's
// stop waits for its replay thread like a real one.
TEST(VirtualProfilerRace, StopAndStartOnTwoThreadsBothReturn) {
  archivetest::ScratchSpace space;
  const std::string path = space.path("recorded");
  ASSERT_EQ(saveVirtualDevice(archivetest::sampleBatch(16, 4), path,
                              archivetest::recordSource(archivetest::sampleRecord(16)),
                              vocab::archivePassword())
                .code,
            0);
  VirtualProfiler profiler(path);
  Deliveries deliveries;
  ASSERT_EQ(profiler.registerAcquisitionCallback(&Deliveries::record, &deliveries).code, 0);
  for (int round = 0; round < 8; ++round) {
    Watchdog watchdog("round " + std::to_string(round) + " of a virtual stop against a start",
                      kRoundLimit);
    ASSERT_EQ(profiler.startAcquisition().code, 0) << round;
    ErrorStatus stopped;
    ErrorStatus started;
    runTogether(
        watchdog, [&]() { return profiler.stopAcquisition(); },
        [&]() { return profiler.startAcquisition(); }, stopped, started);
    EXPECT_EQ(stopped.code, 0) << round;
    EXPECT_EQ(started.code, 0) << round;
    auto stop = watchdog.run([&]() { return profiler.stopAcquisition(); });
    EXPECT_EQ(stop.get().code, 0) << round;
    // Registration is refused unless the replay thread has paused: the stop left it paused.
    EXPECT_EQ(profiler.registerAcquisitionCallback(&Deliveries::record, &deliveries).code, 0)
        << round;
  }
  EXPECT_GT(deliveries.total(), 0);
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
