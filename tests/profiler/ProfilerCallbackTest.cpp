/*
 * Checks acquisition by callback, where a thread of the profiler requests replies, joins them into
 * batches and hands these to an application function. A typical test queues scripted replies on
 * the emulated device, registers a callback, starts acquisition, waits for deliveries under a
 * deadline and stops. The reply code decides whether a batch goes on, ends or is given up.
 * Callbacks run on another thread than the test, so what they record is guarded by a mutex or kept
 * in atomics. Registration has to come before the start, and getCallbackState shows whether the
 * thread runs or is paused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProfilerTestSupport.h"
#include "ThreadRefusal.h"
#include "ThreadState.h"
#include "WaitUntil.h"
#include "Watchdog.h"
#include "link/StatusMessages.h"
#include "profiler/CallbackBlock.h"

namespace vantrel {
namespace orbisk {
namespace {

using testsupport::threadCount;

using orbisk_emulator::ProfileBlockContent;
using orbisk_emulator::ProfilerProfile;
using orbisk_emulator::ScriptedReply;
using profilertest::Bench;
using profilertest::Collector;
using profilertest::Delivered;

// An upper limit for waiting, not a delay: a wait ends as soon as its condition holds, and the
// limit matters only when a test fails.
constexpr auto kDeadline = std::chrono::seconds(20);
const std::string kBudgetMessage =
    "Data retrieval has timed out. Please increase the value of the \"CallbackRetrievalTimeout\" "
    "parameter.";

// The profile indices of the valid rows of every delivered batch, in the order they arrived.
class ValidIndices {
 public:
  // Static, because the callback receives its object through the user data pointer. It runs on the
  // profiler's thread while the test thread reads.
  static void record(const ProfileBatch& batch, void* userData) {
    auto* self = static_cast<ValidIndices*>(userData);
    const auto indices = batch.getProfileIndexArray();
    std::lock_guard<std::mutex> lock(self->mutex);
    // Rows behind validHeight are padding with index 0 and would look like repeats of the first
    // line. The count must not exceed the rows held; the tests that use this class set
    // "ScanLineCount" to 1000, far above what they put into one batch.
    for (std::size_t row = 0; row < batch.validHeight(); ++row) {
      self->indices.push_back(indices.data()[row]);
    }
    self->changed.notify_all();
  }

  bool waitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    // The condition is checked before waiting as well, so rows that arrived earlier count, and a
    // wake-up without enough rows goes back to waiting. False means that the deadline passed.
    return changed.wait_for(lock, kDeadline, [&]() { return indices.size() >= count; });
  }

  // Returns a copy made under the lock, so the caller can go through it while further batches
  // arrive.
  std::vector<unsigned> all() {
    std::lock_guard<std::mutex> lock(mutex);
    return indices;
  }

 private:
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<unsigned> indices;
};

// By default the reply has a code but no lines, which suits the codes that report a state of the
// device.
ScriptedReply scripted(int code, std::optional<ProfileBlockContent> block = std::nullopt,
                       int delayMs = 0) {
  ScriptedReply reply;
  reply.replyCode = code;
  reply.block = std::move(block);
  reply.delayMs = delayMs;
  return reply;
}

class ProfilerCallbackTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;

  ProfilerCallbackTest() : bench(profile()) {}

  static ProfilerProfile profile() {
    ProfilerProfile p;
    p.dataPointsPerProfile = kWidth;
    p.scanLineCount = 100;
    // Once the script is used up, an idle device answers quickly with "timed out".
    p.batchRetrievalTimeoutMs = 50;
    return p;
  }

  void SetUp() override {
    ASSERT_TRUE(bench.started());
    ASSERT_EQ(bench.connect().code, 0);
    // Forgets what connecting sent, so the command lists of a test start with its own calls.
    bench.device->clearRequests();
  }

  // Writes straight into the emulated device's parameters, without going through the profiler
  // under test, which sees the value when it reads the parameter.
  void setParameter(const char* name, const Json::Value& value) {
    bench.profilerDevice->parameters().setValue(name, value);
  }

  void registerCollector() {
    ASSERT_EQ(bench.profiler.registerAcquisitionCallback(Collector::record, &collector).code, 0);
  }

  // `first` counts from 0, while the records carry line numbers from 1: lines(0, 5) holds the
  // numbers 1 to 5, which become profile indices 0 to 4.
  ProfileBlockContent lines(uint64_t first, int count) {
    return bench.profilerDevice->linesOf(first, count);
  }

  // The batch requests and acquisition commands after the first `cmd` (parameter reads left out).
  std::vector<std::string> commandsAfterFirst(const std::string& cmd) {
    const std::vector<std::string> all = bench.commands();
    std::vector<std::string> out;
    bool seen = false;
    for (const std::string& c : all) {
      const bool acquisition =
          c == "CaptureImage" || c == "AcquisitionStart" || c == "AcquisitionStop";
      if (seen && acquisition) out.push_back(c);
      // Updated after the test above, so the first `cmd` itself is left out while later commands
      // of the same name are kept.
      seen = seen || c == cmd;
    }
    return out;
  }

  Bench bench;
  Collector collector;
};

// Replies 2, 2, ... then 3 make one batch; it is padded or cut to "ScanLineCount" rows.
TEST_F(ProfilerCallbackTest, OneBatchIsAssembledFromSeveralReplies) {
  struct Case {
    const char* name;
    std::vector<int> replyLines;  // the last reply carries code 3
    std::size_t validHeight;
    bool incomplete;
  };
  const std::vector<Case> cases = {
      {"exactly the line count", {25, 25, 25, 25}, 100, false},
      {"60 lines padded to 100", {20, 20, 20}, 60, true},
      {"120 lines cut to 100", {40, 40, 40}, 120, false},
  };
  registerCollector();
  // The collector is shared by all cases, so each case looks only at the first batch delivered
  // after those of the cases before it.
  std::size_t expectedBatches = 0;
  for (const Case& c : cases) {
    uint64_t first = 0;
    for (std::size_t i = 0; i < c.replyLines.size(); ++i) {
      // For the line counts 25, 25, 25, 25 the codes are 2, 2, 2, 3: only the last reply closes
      // the batch.
      const int code = i + 1 == c.replyLines.size() ? 3 : 2;
      bench.profilerDevice->queueReply(scripted(code, lines(first, c.replyLines[i])));
      first += static_cast<uint64_t>(c.replyLines[i]);
    }
    ASSERT_EQ(bench.profiler.startAcquisition().code, 0) << c.name;
    ASSERT_TRUE(collector.waitFor(expectedBatches + 1)) << c.name;
    ASSERT_EQ(bench.profiler.stopAcquisition().code, 0) << c.name;
    const std::vector<Delivered> all = collector.all();
    const Delivered& d = all[expectedBatches];
    // Taken after the stop and set to everything that arrived, since more than the one expected
    // batch may have been delivered before acquisition ended.
    expectedBatches = all.size();

    EXPECT_EQ(d.status.code, 0) << c.name << " " << d.status.message;
    EXPECT_EQ(d.height, 100u) << c.name;
    // This counts the lines received, not the rows kept: 120 lines cut to 100 rows still report
    // 120. Code that walks the valid rows has to stop at the smaller of the two numbers.
    EXPECT_EQ(d.validHeight, c.validHeight) << c.name;
    EXPECT_EQ((d.flags & ProfileBatch::BATCH_FLAG_INCOMPLETE) != 0, c.incomplete) << c.name;
    // `first` now holds the total of all replies: 60 lines give 60 rows to compare and 40 of
    // padding, 120 lines give 100 rows and no padding.
    const std::size_t received = std::min<std::size_t>(first, 100);
    const ProfileBlockContent expected = lines(0, static_cast<int>(received));
    // The device's first line reads profile index 0, as every padding row does: only the
    // position (validHeight) and the NaN depths tell padding apart.
    EXPECT_EQ(d.indices[0], 0u) << c.name;
    for (std::size_t row = 0; row < 100; ++row) {
      if (row < received) {
        // Line numbers in the block start at 1 and profile indices at 0.
        ASSERT_EQ(d.indices[row], expected.records[row].index - 1u) << c.name << " row " << row;
        ASSERT_EQ(d.encoders[row], expected.records[row].encoder) << c.name << " row " << row;
        continue;
      }
      ASSERT_EQ(d.indices[row], 0u) << c.name << " row " << row;
      ASSERT_EQ(d.encoders[row], 0u) << c.name << " row " << row;
      for (int col = 0; col < kWidth; ++col) {
        // A padding row is NaN in every depth and 0 in every intensity, so it cannot pass for a
        // measured surface at height 0.
        ASSERT_TRUE(std::isnan(d.depth[row * kWidth + col])) << c.name << " row " << row;
        ASSERT_EQ(d.intensity[row * kWidth + col], 0) << c.name << " row " << row;
      }
    }
  }
}

TEST_F(ProfilerCallbackTest, PostProcessingRunsOnEachBatchAndItsFailureIsTheBatchStatus) {
  setParameter("EnableNoiseRemoval", true);
  // A range sigma that noise removal refuses.
  bench.profilerDevice->parameters().setInfo(
      "NoiseRemovalSigmaCutOff",
      orbisk_emulator::numberParameterEntry("Float", 0, 100, 0.01, "", 20.0));
  ASSERT_EQ(bench.connect().code, 0);  // the user set learns the new parameter
  registerCollector();
  bench.profilerDevice->queueReply(scripted(3, lines(0, 100)));
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  ASSERT_TRUE(collector.waitFor(1));
  ASSERT_EQ(bench.profiler.stopAcquisition().code, 0);
  const Delivered d = collector.all()[0];
  // The failed processing step is reported as the status of the batch, and the batch is still
  // delivered with its 100 valid rows.
  EXPECT_EQ(d.status.code, -16);
  EXPECT_EQ(d.status.message, "An error occurred during the noise removal process");
  EXPECT_EQ(d.validHeight, 100u);
}

// Code 5 charges the budget: the retrieval ends with -9, a stop and a start of acquisition, and
// a delivered batch of "ScanLineCount" empty rows.
TEST_F(ProfilerCallbackTest, ExhaustedBudgetRestartsAcquisitionAndDeliversThePaddedBatch) {
  setParameter("CallbackRetrievalTimeout", 300);
  // Replaces the fixture's 100 lines, so the 30 rows expected below show that padding follows the
  // parameter as the device holds it now.
  setParameter("ScanLineCount", 30);
  // Together 40 * 50 = 2000 ms of delay, so the 300 ms budget runs out long before the script
  // does.
  for (int i = 0; i < 40; ++i) bench.profilerDevice->queueReply(scripted(5, std::nullopt, 50));
  registerCollector();
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  ASSERT_TRUE(collector.waitFor(1));
  ASSERT_EQ(bench.profiler.stopAcquisition().code, 0);

  const Delivered d = collector.all()[0];
  EXPECT_EQ(d.status.code, -9);
  EXPECT_EQ(d.status.message, kBudgetMessage);
  EXPECT_EQ(d.height, 30u);
  EXPECT_EQ(d.validHeight, 0u);
  // Compared as a whole, so no other flag may be set either.
  EXPECT_EQ(d.flags, ProfileBatch::BATCH_FLAG_INCOMPLETE);
  for (float value : d.depth) ASSERT_TRUE(std::isnan(value));

  const std::vector<std::string> afterStart = commandsAfterFirst("AcquisitionStart");
  // Counts the unbroken run of batch requests behind the start; what ends the run has to be the
  // stop caused by the exhausted budget.
  std::size_t passes = 0;
  while (passes < afterStart.size() && afterStart[passes] == "CaptureImage") ++passes;
  // Every pass waits 50 ms and more, so a 300 ms budget allows at most six; the last may end by
  // waiting out the rest of the budget, which exhausts it just the same.
  EXPECT_GE(passes, 1u);
  EXPECT_LE(passes, 6u);
  // Only a minimum, because the thread may send more requests between the restart and the test's
  // own stop.
  ASSERT_GE(afterStart.size(), passes + 2);
  EXPECT_EQ(afterStart[passes], "AcquisitionStop");
  EXPECT_EQ(afterStart[passes + 1], "AcquisitionStart");
}

TEST_F(ProfilerCallbackTest, ReplyCodeOneNeverChargesTheBudget) {
  setParameter("CallbackRetrievalTimeout", 150);
  // These delays add up to 400 ms, well above the budget of 150 ms. If code 1 were charged, a
  // batch with -9 would arrive before the lines do.
  for (int i = 0; i < 10; ++i) bench.profilerDevice->queueReply(scripted(1, std::nullopt, 40));
  bench.profilerDevice->queueReply(scripted(3, lines(0, 10)));
  registerCollector();
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  ASSERT_TRUE(collector.waitFor(1));
  ASSERT_EQ(bench.profiler.stopAcquisition().code, 0);
  const Delivered d = collector.all()[0];
  EXPECT_EQ(d.status.code, 0) << d.status.message;
  EXPECT_EQ(d.validHeight, 10u);
  const std::vector<std::string> afterStart = commandsAfterFirst("AcquisitionStart");
  ASSERT_GE(afterStart.size(), 11u);
  // Ten replies without lines and one with them make eleven requests in a row, with no stop or
  // restart among them.
  for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(afterStart[i], "CaptureImage") << i;
}

TEST_F(ProfilerCallbackTest, RegistrationRefusals) {
  // An empty function is refused even though the profiler is connected and idle, so nothing else
  // can explain the code.
  EXPECT_EQ(bench.profiler.registerAcquisitionCallback(AcquisitionCallback(), nullptr).code, -14);
  EXPECT_EQ(bench.profiler.registerAcquisitionCallback(AcquisitionCallback(), nullptr).message,
            "The registered callback function is invalid.");
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  const ErrorStatus running =
      bench.profiler.registerAcquisitionCallback(Collector::record, nullptr);
  // Acquisition alone causes this refusal: no callback has been registered here, and no callback
  // thread is needed for it.
  EXPECT_EQ(running.code, -13);
  EXPECT_EQ(running.message,
            "The callback function registration is executed before data acquisition is stopped.");
  ASSERT_EQ(bench.profiler.stopAcquisition().code, 0);

  Profiler unconnected;
  EXPECT_EQ(unconnected.registerAcquisitionCallback(Collector::record, nullptr).code, -1);

  // No thread to be had for the callback: -6 saying so, and nothing is kept; the next
  // registration starts the thread.
  {
    // Refuses new threads until the end of this block, so the registration after it can start its
    // thread.
    testsupport::RefusedBackgroundThreads refused;
    const ErrorStatus noThread =
        bench.profiler.registerAcquisitionCallback(Collector::record, &collector);
    EXPECT_EQ(noThread.code, -6);
    EXPECT_EQ(noThread.message, kThreadStartFailedMessage);
    EXPECT_EQ(refused.refusals(), 1);
  }
  // A failed thread start must leave the state as it is while nothing runs, otherwise the next
  // registration would find a thread that does not exist.
  EXPECT_EQ(bench.impl()->getCallbackState(), CallbackBlock::kPaused);
  registerCollector();
  bench.profilerDevice->queueReply(scripted(3, lines(0, 5)));
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  ASSERT_TRUE(collector.waitFor(1));
  ASSERT_EQ(bench.profiler.stopAcquisition().code, 0);
  EXPECT_EQ(collector.all()[0].validHeight, 5u);
}

TEST_F(ProfilerCallbackTest, RegistrationAfterAStopReplacesTheCallbackOnTheSameThread) {
  registerCollector();
  bench.profilerDevice->queueReply(scripted(3, lines(0, 5)));
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  ASSERT_TRUE(collector.waitFor(1));
  ASSERT_EQ(bench.profiler.stopAcquisition().code, 0);
  // Read after the stop, when no further batch can come. It may be more than one, so it is
  // compared later and not assumed to be 1.
  const std::size_t firstCount = collector.all().size();
  const std::size_t threads = threadCount();

  // A local object goes before the fixture's profiler does, so acquisition has to be stopped
  // before the test ends; the callback would otherwise write into a destroyed collector.
  Collector second;
  ASSERT_EQ(bench.profiler.registerAcquisitionCallback(Collector::record, &second).code, 0);
  // An unchanged number of threads shows that the paused thread took over the new callback and no
  // second one was started.
  EXPECT_EQ(threadCount(), threads);
  bench.profilerDevice->queueReply(scripted(3, lines(0, 5)));
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  ASSERT_TRUE(second.waitFor(1));
  ASSERT_EQ(bench.profiler.stopAcquisition().code, 0);
  EXPECT_EQ(collector.all().size(), firstCount);
  EXPECT_EQ(second.all()[0].validHeight, 5u);
}

// A device that stops by itself (code 0): what arrived is delivered, the thread pauses, and the
// next start resumes it.
TEST_F(ProfilerCallbackTest, DeviceThatStopsPausesTheThreadUntilTheNextStart) {
  registerCollector();
  bench.profilerDevice->queueReply(scripted(2, lines(0, 7)));
  bench.profilerDevice->queueReply(scripted(0));
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  ASSERT_TRUE(collector.waitFor(1));
  const Delivered d = collector.all()[0];
  // The seven lines received before the device stopped are delivered together with -12, so the
  // status explains why the batch is short.
  EXPECT_EQ(d.status.code, -12);
  EXPECT_EQ(d.validHeight, 7u);
  // Delivery comes before the pause, so the state is polled here; reading it once could still find
  // the thread on its way there.
  EXPECT_TRUE(
      testsupport::waitUntil([&]() { return bench.impl()->getCallbackState() == 2; }, kDeadline));

  bench.profilerDevice->queueReply(scripted(3, lines(0, 3)));
  // No new registration is needed: the paused thread goes on with the callback it already has.
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  ASSERT_TRUE(collector.waitFor(2));
  EXPECT_EQ(collector.all()[1].validHeight, 3u);
  ASSERT_EQ(bench.profiler.stopAcquisition().code, 0);
  EXPECT_EQ(bench.impl()->getCallbackState(), 2);
}

TEST_F(ProfilerCallbackTest, RejectedStopLeavesTheThreadRunning) {
  registerCollector();
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  Json::Value refused(Json::objectValue);
  refused["acquisition_stop"]["err_status"] = false;
  refused["err_msg"] = "refused";
  bench.device->injectNext("AcquisitionStop", orbisk_emulator::Reply::json(refused));
  // The device answered but refused, so it is still acquiring and the thread has to go on serving
  // it.
  EXPECT_EQ(bench.profiler.stopAcquisition().code, -11);
  // State 0 stands for the running thread, and the successful stop below leaves 2.
  EXPECT_EQ(bench.impl()->getCallbackState(), 0);
  ASSERT_EQ(bench.profiler.stopAcquisition().code, 0);
  EXPECT_EQ(bench.impl()->getCallbackState(), 2);
}

// A device that misses a stop (a stalled device): stopAcquisition returns -9 and the callback
// thread runs on; disconnect pauses the callback thread, returns -9 and leaves the connection
// open, with the device still acquiring. Calling disconnect again closes it once the device
// answers; releasing the profiler instead tries the stop once more and closes the connection
// whatever the device answered.
TEST_F(ProfilerCallbackTest, StopAndDisconnectThatTimeOutLeaveTheConnectionOpenUntilOneIsAnswered) {
  const std::string timedOut = "Command execution timed out.";
  registerCollector();
  // The first round ends with a successful disconnect, the second with the release of the last
  // handle.
  for (const bool release : {false, true}) {
    SCOPED_TRACE(release ? "then released" : "then disconnected again");
    testsupport::Watchdog watchdog("stop and disconnect of a stalled device", kDeadline);
    // Connects only when needed: the first round finds the fixture's connection, the second has to
    // open a new one.
    ASSERT_TRUE(bench.isConnected() || bench.connect().code == 0);
    ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
    // Asks for one delivery more than there are now, since the collector keeps those of earlier
    // steps and rounds.
    ASSERT_TRUE(collector.waitFor(collector.all().size() + 1));

    // Swallows the answer to one stop command only; each further stop that has to go unanswered
    // needs its own injection.
    bench.device->injectNext("AcquisitionStop", orbisk_emulator::Reply::none());
    const ErrorStatus stop = bench.profiler.stopAcquisition();
    EXPECT_EQ(stop.code, -9);
    EXPECT_EQ(stop.message, timedOut);
    EXPECT_EQ(bench.impl()->getCallbackState(), CallbackBlock::kRunning);
    // A delivery after the failed stop shows that the thread still works, which the state value
    // alone would not prove.
    ASSERT_TRUE(collector.waitFor(collector.all().size() + 1));

    bench.device->injectNext("AcquisitionStop", orbisk_emulator::Reply::none());
    const ErrorStatus disconnect = bench.profiler.disconnect();
    EXPECT_EQ(disconnect.code, -9);
    EXPECT_EQ(disconnect.message, timedOut);
    EXPECT_TRUE(bench.isConnected());
    // Here the two calls differ: a stop that times out leaves the thread running, while a
    // disconnect that times out leaves it paused.
    EXPECT_EQ(bench.impl()->getCallbackState(), CallbackBlock::kPaused);
    // Preset to the opposite of what is expected, so the value below must have come from the
    // device.
    AcquisitionStatus acquisition = ACQUISITION_STOPPED;
    EXPECT_EQ(bench.profiler.getAcquisitionStatus(acquisition).code, 0);
    EXPECT_EQ(acquisition, ACQUISITION_ACQUIRING);

    // Taken before the last step, so the stop sent by the destructor can be told from the earlier
    // ones.
    const std::size_t stopsBefore = bench.device->countRequests("AcquisitionStop");
    if (!release) {
      EXPECT_EQ(bench.profiler.disconnect().code, 0);
      EXPECT_FALSE(bench.isConnected());
      EXPECT_FALSE(bench.profilerDevice->acquiring());
      continue;
    }
    // The last handle goes while the device still misses stops: the destructor returns all the
    // same, and nothing of the profiler is left.
    bench.device->injectNext("AcquisitionStop", orbisk_emulator::Reply::none());
    // A weak pointer watches the implementation without keeping it alive; a shared one would be a
    // further owner and prevent the very release under test.
    const std::weak_ptr<ProfilerImpl> impl = ProfilerAccess::impl(bench.profiler);
    // Assigning an empty Profiler drops the last handle. The wait for the result makes sure that
    // the destructor has returned before the checks.
    watchdog.run([&]() { bench.profiler = Profiler(); }).get();
    EXPECT_TRUE(impl.expired());
    // Exactly one more attempt: the destructor does not repeat the stop when no answer comes.
    EXPECT_EQ(bench.device->countRequests("AcquisitionStop"), stopsBefore + 1);
    // That stop was never carried out, so the device goes on acquiring although its client is
    // gone.
    EXPECT_TRUE(bench.profilerDevice->acquiring());
  }
}

// Stops right after starts, disconnects and connects while the thread runs: nothing hangs, and
// after every successful stop no cycle is under way.
TEST_F(ProfilerCallbackTest, StopStartAndDisconnectRacesEndPaused) {
  // With this source the device delivers lines without software triggers, so the callback keeps
  // being called.
  setParameter("DataAcquisitionTriggerSource", 1);
  setParameter("ScanLineCount", 20);
  std::atomic<int> inCycle{0};
  std::atomic<bool> overlap{false};
  // The callback gets a single user data pointer, so the two atomics travel together in one
  // struct.
  struct Probe {
    std::atomic<int>* inCycle;
    std::atomic<bool>* overlap;
  } probe{&inCycle, &overlap};
  ASSERT_EQ(bench.profiler
                .registerAcquisitionCallback(
                    [](const ProfileBatch&, void* data) {
                      auto* p = static_cast<Probe*>(data);
                      // fetch_add returns the value before the addition; anything but 0 means that
                      // another call is still inside the callback.
                      if (p->inCycle->fetch_add(1) != 0) p->overlap->store(true);
                      // Makes each call last long enough for a stop to come in the middle of it.
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      p->inCycle->fetch_sub(1);
                    },
                    &probe)
                .code,
            0);
  for (int round = 0; round < 15; ++round) {
    ASSERT_EQ(bench.profiler.startAcquisition().code, 0) << round;
    // Rounds 1, 4, 7, 10 and 13 let the thread get going first; the others stop or disconnect at
    // once, possibly before its first request.
    if (round % 3 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Rounds 4, 9 and 14 end with a disconnect in place of a stop and connect again for the next
    // round.
    if (round % 5 == 4) {
      ASSERT_EQ(bench.profiler.disconnect().code, 0) << round;
      EXPECT_EQ(bench.impl()->getCallbackState(), 2) << round;
      ASSERT_EQ(bench.connect().code, 0) << round;
      continue;
    }
    ASSERT_EQ(bench.profiler.stopAcquisition().code, 0) << round;
    EXPECT_EQ(bench.impl()->getCallbackState(), 2) << round;
    // A successful stop must not return while a callback is running, since the application may
    // free its data right afterwards.
    EXPECT_EQ(inCycle.load(), 0) << round;
  }
  // Connecting again while the thread runs pauses it before the parameters are reloaded.
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  ASSERT_EQ(bench.connect().code, 0);
  EXPECT_EQ(bench.impl()->getCallbackState(), 2);
  EXPECT_FALSE(overlap.load());
}

TEST_F(ProfilerCallbackTest, ExceptionsFromTheCallbackDoNotEndTheThread) {
  setParameter("DataAcquisitionTriggerSource", 1);
  setParameter("ScanLineCount", 20);
  std::atomic<int> calls{0};
  ASSERT_EQ(bench.profiler
                .registerAcquisitionCallback(
                    [](const ProfileBatch&, void* data) {
                      static_cast<std::atomic<int>*>(data)->fetch_add(1);
                      // Thrown on the profiler's thread. An exception that left the thread's
                      // function would end the whole process through std::terminate, so it has to
                      // be caught around the callback.
                      throw std::runtime_error("application failure");
                    },
                    &calls)
                .code,
            0);
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  // A third call can only happen if the thread survived the two exceptions before it.
  EXPECT_TRUE(testsupport::waitUntil([&]() { return calls.load() >= 3; }, kDeadline));
  ASSERT_EQ(bench.profiler.stopAcquisition().code, 0);
}

TEST_F(ProfilerCallbackTest, StopAndDisconnectFromInsideTheCallbackReturn) {
  setParameter("DataAcquisitionTriggerSource", 1);
  setParameter("ScanLineCount", 20);
  struct Inside {
    Profiler* profiler;
    std::atomic<int> stops{0};
    // Starts at a value other than 0, so a 0 can only come from a call that has returned.
    std::atomic<int> lastCode{1};
  } inside{&bench.profiler};
  ASSERT_EQ(
      bench.profiler
          .registerAcquisitionCallback(
              [](const ProfileBatch&, void* data) {
                auto* in = static_cast<Inside*>(data);
                // The first call of the callback stops the acquisition; later calls disconnect.
                const int n = in->stops.fetch_add(1);
                in->lastCode =
                    (n == 0 ? in->profiler->stopAcquisition() : in->profiler->disconnect()).code;
              },
              &inside)
          .code,
      0);
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  // The counter goes up before the stop is made, so the code is checked too: only both together
  // show that the stop returned inside the callback.
  ASSERT_TRUE(testsupport::waitUntil(
      [&]() { return inside.stops.load() == 1 && inside.lastCode == 0; }, kDeadline));
  // The stop was made on the callback's own thread, which cannot wait for itself, so the pause may
  // come only after the callback has returned.
  EXPECT_TRUE(
      testsupport::waitUntil([&]() { return bench.impl()->getCallbackState() == 2; }, kDeadline));
  EXPECT_FALSE(bench.profilerDevice->acquiring());

  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  // The code may still be the 0 of the earlier stop, so this wait can end before the disconnect
  // has returned; the two waits below cover its outcome.
  ASSERT_TRUE(testsupport::waitUntil(
      [&]() { return inside.stops.load() == 2 && inside.lastCode == 0; }, kDeadline));
  EXPECT_TRUE(testsupport::waitUntil([&]() { return !bench.isConnected(); }, kDeadline));
  EXPECT_TRUE(
      testsupport::waitUntil([&]() { return bench.impl()->getCallbackState() == 2; }, kDeadline));
}

TEST_F(ProfilerCallbackTest, ReleasingTheLastHandleInsideTheCallbackEndsCleanly) {
  setParameter("DataAcquisitionTriggerSource", 1);
  setParameter("ScanLineCount", 20);
  // Keeps the handle in an optional so that the callback can destroy it with reset(), which the
  // fixture's own profiler member would not allow.
  struct Holder {
    std::optional<Profiler> profiler;
    std::atomic<bool> released{false};
  } holder;
  holder.profiler.emplace();
  ProfilerAccess::impl(*holder.profiler)->client->setHostAddressLookup([]() { return ""; });
  ASSERT_EQ(holder.profiler->connect(bench.address, profilertest::kConnectTimeoutMs).code, 0);
  ASSERT_EQ(holder.profiler
                ->registerAcquisitionCallback(
                    [](const ProfileBatch& batch, void* data) {
                      auto* h = static_cast<Holder*>(data);
                      // The handle is already gone if another batch should still be delivered, so
                      // such a call has nothing to do.
                      if (h->released.load()) return;
                      // Destroys the last handle on the callback's own thread, so the destructor
                      // must not wait for that thread to end.
                      h->profiler.reset();
                      // The batch stays readable until the callback returns.
                      (void)batch.height();
                      // Set after the reset, so the test sees it only once the destructor has
                      // returned.
                      h->released.store(true);
                    },
                    &holder)
                .code,
            0);
  ASSERT_EQ(holder.profiler->startAcquisition().code, 0);
  ASSERT_TRUE(testsupport::waitUntil([&]() { return holder.released.load(); }, kDeadline));
  // The device is observed from outside, because no profiler is left to ask.
  EXPECT_TRUE(
      testsupport::waitUntil([&]() { return !bench.profilerDevice->acquiring(); }, kDeadline));
}

// Many cycles of random reply codes, sizes and delays: every line of every decoded reply reaches
// the application exactly once and in order; dropped replies contribute nothing.
// A poll during callback acquisition sends a batch request of its own: the lines of the reply it
// gets are in the polled batch and never reach the callback, whose batches miss them. Every line
// arrives exactly once, in one or the other.
TEST_F(ProfilerCallbackTest, APollDuringCallbackAcquisitionTakesLinesTheCallbackNeverSees) {
  // Far above the 40 * 5 = 200 lines of this test, so no line is lost by cutting a batch.
  setParameter("ScanLineCount", 1000);
  // A budget of one minute keeps the slow replies from ending a batch early.
  setParameter("CallbackRetrievalTimeout", 60000);
  constexpr int kReplies = 40;
  constexpr int kLinesPerReply = 5;
  uint64_t next = 0;
  for (int i = 0; i < kReplies; ++i) {
    // Slow replies leave the poll room between the callback thread's requests.
    bench.profilerDevice->queueReply(
        scripted(i + 1 == kReplies ? 3 : 2, lines(next, kLinesPerReply), 20));
    next += kLinesPerReply;
  }
  ValidIndices toCallback;
  ASSERT_EQ(bench.profiler.registerAcquisitionCallback(ValidIndices::record, &toCallback).code, 0);
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);

  std::vector<unsigned> polled;
  ProfileBatch batch(kWidth);
  // Polls until one request wins lines from the callback thread. The request count ends the loop
  // when the script is used up, and the check behind it then explains the failure.
  while (polled.empty() &&
         bench.device->countRequests("CaptureImage") < static_cast<std::size_t>(kReplies)) {
    // The status is not needed: a poll that brings nothing leaves the batch empty, and no index is
    // added below.
    bench.profiler.retrieveBatchData(batch, 2000);
    const auto indices = batch.getProfileIndexArray();
    polled.insert(polled.end(), indices.data(), indices.data() + batch.height());
  }
  ASSERT_FALSE(polled.empty()) << "no poll came between the callback thread's requests";
  // The callback can only get what the poll left over: if the poll took one reply of five lines,
  // 195 remain.
  EXPECT_TRUE(toCallback.waitFor(next - polled.size()));
  ASSERT_EQ(bench.profiler.stopAcquisition().code, 0);

  const std::vector<unsigned> callbackLines = toCallback.all();
  std::vector<unsigned> all = callbackLines;
  for (unsigned index : polled) {
    // A line seen on both sides would mean that one reply was used twice.
    EXPECT_EQ(std::count(callbackLines.begin(), callbackLines.end(), index), 0) << index;
    all.push_back(index);
  }
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), next);
  // The total matches and the sorted indices run from 0 without a gap, so no line is missing and
  // none is there twice.
  for (uint64_t i = 0; i < next; ++i) ASSERT_EQ(all[i], i) << i;
}

TEST_F(ProfilerCallbackTest, SoakLosesDuplicatesAndReordersNoLine) {
  setParameter("ScanLineCount", 1000);
  setParameter("CallbackRetrievalTimeout", 60000);
  // The seed is fixed, and the generator's sequence is laid down by the C++ standard, so a failing
  // script can be repeated.
  std::mt19937 random(15);
  uint64_t next = 0;
  int openReplies = 0;
  for (int i = 0; i < 250; ++i) {
    // All three numbers are drawn in every pass, even if a branch ignores some of them, so the
    // random sequence does not depend on the branch taken.
    const int pick = static_cast<int>(random() % 10);
    const int delay = static_cast<int>(random() % 3);
    const int count = 1 + static_cast<int>(random() % 20);
    // After six open replies this branch is closed and the next one sends code 3, so a batch holds
    // at most 7 * 20 = 140 lines, well below the line count of 1000.
    if (pick < 5 && openReplies < 6) {
      bench.profilerDevice->queueReply(scripted(2, lines(next, count), delay));
      next += static_cast<uint64_t>(count);
      ++openReplies;
    } else if (pick < 7) {
      bench.profilerDevice->queueReply(scripted(3, lines(next, count), delay));
      next += static_cast<uint64_t>(count);
      openReplies = 0;
    } else if (pick == 7) {
      bench.profilerDevice->queueReply(scripted(1, std::nullopt, delay));
    } else if (pick == 8) {
      // A busy reply's block is dropped, whatever it holds.
      bench.profilerDevice->queueReply(scripted(5, lines(50000, count), delay));
    } else {
      // Code 4 brings no lines of its own, but the lines gathered before it still have to arrive,
      // since the total below includes them.
      bench.profilerDevice->queueReply(scripted(4, std::nullopt, delay));
      openReplies = 0;
    }
  }
  // Closes whatever batch the random part left open, so the last lines are delivered without
  // waiting for the long budget.
  bench.profilerDevice->queueReply(scripted(3, lines(next, 1)));
  ++next;

  ValidIndices sink;
  ASSERT_EQ(bench.profiler.registerAcquisitionCallback(ValidIndices::record, &sink).code, 0);
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  EXPECT_TRUE(sink.waitFor(next));
  ASSERT_EQ(bench.profiler.stopAcquisition().code, 0);
  const std::vector<unsigned> received = sink.all();
  // The exact count rules out extra rows that came after the expected ones; the loop below checks
  // the order.
  ASSERT_EQ(received.size(), next);
  // Line n carries the line index n + 1, which becomes the profile index n.
  for (uint64_t i = 0; i < next; ++i) ASSERT_EQ(received[i], i) << i;
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
