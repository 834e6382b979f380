// A call that waits for the connection behind the callback thread goes out before the callback
// thread's next request: after a batch request (whose budget ran out, or with more lines to
// come), after the budget restart's stop and start, and for a stop that waited for the restart.
// disconnect() asks the callback thread to pause before it waits for the connection.
//
// A seam on the client holds the connection at the end of one chosen exchange of the callback
// thread and says when the waiting call has taken its place, so the callback thread's next
// request always arrives while that call waits; no round depends on timing. A watchdog bounds
// every round.

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ProfilerTestSupport.h"
#include "Watchdog.h"
#include "profiler/CallbackBlock.h"

namespace vantrel {
namespace orbisk {
namespace {

using orbisk_emulator::ProfilerProfile;
using profilertest::Bench;
using testsupport::Watchdog;

constexpr auto kRoundLimit = std::chrono::seconds(20);
constexpr unsigned kNoHeartbeatMs = 3600000;

// Holds the connection at the end of the next exchange that matches, until release(), and
// watches one thread take its place for the connection. Lives in a shared state, so an observer
// call still under way when the seam goes cannot outlive what it touches.
class ConnectionSeam {
 public:
  explicit ConnectionSeam(ZmqClientImpl& client) : client(client) {
    std::shared_ptr<State> shared = state;
    client.setConnectionObservers([shared]() { shared->queued(); },
                                  [shared](const std::string& text, const RequestOutcome& outcome) {
                                    shared->exchanged(text, outcome);
                                  });
  }
  ~ConnectionSeam() {
    release();
    client.setConnectionObservers(nullptr, nullptr);
  }
  ConnectionSeam(const ConnectionSeam&) = delete;
  ConnectionSeam& operator=(const ConnectionSeam&) = delete;

  // The next exchange whose request names `cmd` (and whose reply timed out, or came, as
  // `timedOut` says) keeps the connection until release(). Forgets the thread watched.
  void holdNext(const std::string& cmd, bool timedOut) {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->holdCmd = cmd;
    state->holdTimedOut = timedOut;
    state->holding = false;
    state->released = false;
    state->watched = std::thread::id();
    state->watchedQueued = false;
  }
  bool holding() {
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->holding;
  }
  void release() {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->holdCmd.clear();
    state->released = true;
    state->changed.notify_all();
  }
  // The calling thread is the one watched; `atPlace` runs on it when it takes its first place.
  void watchThisThread(std::function<void()> atPlace = nullptr) {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->watched = std::this_thread::get_id();
    state->watchedQueued = false;
    state->atPlace = std::move(atPlace);
  }
  bool watchedQueued() {
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->watchedQueued;
  }
  // The commands of the exchanges since the held one, in the order they held the connection.
  std::vector<std::string> sinceHeld() {
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->after;
  }

 private:
  struct State {
    void queued() {
      std::function<void()> action;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (std::this_thread::get_id() != watched || watchedQueued) return;
        action = atPlace;
      }
      if (action) action();
      std::lock_guard<std::mutex> lock(mutex);
      watchedQueued = true;
    }
    void exchanged(const std::string& text, const RequestOutcome& outcome) {
      std::unique_lock<std::mutex> lock(mutex);
      after.push_back(commandOf(text));
      if (holdCmd.empty() || after.back() != holdCmd) return;
      if ((outcome.errorKind == RequestOutcome::kTimeout) != holdTimedOut) return;
      holdCmd.clear();
      after.clear();
      holding = true;
      changed.wait(lock, [this]() { return released; });
      holding = false;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::string holdCmd;
    bool holdTimedOut = false;
    bool holding = false;
    bool released = true;
    std::thread::id watched;
    bool watchedQueued = false;
    std::function<void()> atPlace;
    std::vector<std::string> after;
  };

  static std::string commandOf(const std::string& text) {
    Json::Value request;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &request, &errors) ||
        !request.isObject() || !request["cmd"].isString()) {
      return std::string();
    }
    return request["cmd"].asString();
  }

  ZmqClientImpl& client;
  std::shared_ptr<State> state = std::make_shared<State>();
};

ProfilerProfile smallProfile() {
  ProfilerProfile profile;
  profile.dataPointsPerProfile = 32;
  profile.scanLineCount = 20;
  return profile;
}

void ignoreBatch(const ProfileBatch&, void*) {}

class ConnectionOrderTest : public ::testing::Test {
 protected:
  ConnectionOrderTest() : bench(smallProfile()) {}

  void SetUp() override {
    ASSERT_TRUE(bench.started());
    ASSERT_NO_FATAL_FAILURE(connect());
    // A software trigger that never fires and a device that holds a batch request for a minute:
    // every retrieval exhausts its budget and restarts acquisition.
    bench.profilerDevice->parameters().setValue("CallbackRetrievalTimeout", 100);
    bench.profilerDevice->parameters().setValue("BatchRetrievalTimeout", 60000);
    ASSERT_EQ(bench.profiler.registerAcquisitionCallback(&ignoreBatch, nullptr).code, 0);
  }
  void TearDown() override {
    seam.reset();
    if (bench.isConnected()) {
      Watchdog watchdog("the last stop", kRoundLimit);
      auto stop = watchdog.run([&]() { return bench.profiler.stopAcquisition(); });
      EXPECT_EQ(stop.get().code, 0);
    }
  }
  void connect() {
    ASSERT_EQ(bench.connect().code, 0);
    // No heartbeat between the exchanges whose order is checked.
    ASSERT_EQ(bench.profiler.setHeartbeatInterval(kNoHeartbeatMs).code, 0);
    seam = std::make_unique<ConnectionSeam>(*bench.impl()->client);
  }
  Bench bench;
  std::unique_ptr<ConnectionSeam> seam;
};

struct OrderCase {
  const char* name;
  // The callback thread's exchange that keeps the connection while the call waits.
  const char* heldCmd;
  bool heldTimedOut;
  // A batch request answered with "more lines to come" (reply code 2) is the one held.
  bool moreLinesReply;
  // The waiting call: a stop (else a status query).
  bool stop;
  // What the device receives right after the held exchange, up to the waiting call's request.
  std::vector<std::string> next;
};

TEST_F(ConnectionOrderTest, AWaitingCallGoesBeforeTheCallbackThreadsNextRequest) {
  const OrderCase cases[] = {
      {"a batch request whose budget ran out, then the restart",
       "CaptureImage",
       true,
       false,
       false,
       {"GetAcquisitionStatus"}},
      {"a batch request with more lines to come, then the next pass",
       "CaptureImage",
       false,
       true,
       false,
       {"GetAcquisitionStatus"}},
      {"the restart's stop and start, then the next cycle",
       "AcquisitionStart",
       false,
       false,
       false,
       {"GetAcquisitionStatus"}},
      {"a stop that waited for the restart, before the next cycle",
       "AcquisitionStop",
       false,
       false,
       true,
       {"AcquisitionStart", "AcquisitionStop"}},
  };
  for (const OrderCase& c : cases) {
    ASSERT_EQ(bench.profiler.startAcquisition().code, 0) << c.name;
    for (int round = 0; round < 6; ++round) {
      const std::string label = std::string(c.name) + ", round " + std::to_string(round);
      Watchdog watchdog(label, kRoundLimit);
      // The hold is set before the reply it waits for is queued: the callback thread may send
      // its next batch request at once, and that exchange must not pass unheld.
      seam->holdNext(c.heldCmd, c.heldTimedOut);
      if (c.moreLinesReply) {
        orbisk_emulator::ScriptedReply more;
        more.replyCode = 2;
        bench.profilerDevice->queueReply(more);
      }
      ASSERT_TRUE(watchdog.waitUntil([&]() { return seam->holding(); })) << label;
      auto waiting = watchdog.run([&]() {
        seam->watchThisThread();
        if (c.stop) return bench.profiler.stopAcquisition();
        AcquisitionStatus status = ACQUISITION_STOPPED;
        return bench.profiler.getAcquisitionStatus(status);
      });
      ASSERT_TRUE(watchdog.waitUntil([&]() { return seam->watchedQueued(); })) << label;
      seam->release();
      const ErrorStatus result = waiting.get();
      ASSERT_EQ(result.code, 0) << label << " " << result.message;

      std::vector<std::string> after = seam->sinceHeld();
      after.resize(std::min(after.size(), c.next.size()));
      EXPECT_EQ(after, c.next) << label;
      if (c.stop) {
        EXPECT_FALSE(bench.profilerDevice->acquiring()) << label;
        EXPECT_EQ(bench.impl()->getCallbackState(), CallbackBlock::kPaused) << label;
        ASSERT_EQ(bench.profiler.startAcquisition().code, 0) << label;
      }
    }
    Watchdog watchdog(std::string(c.name) + ", stop", kRoundLimit);
    auto stop = watchdog.run([&]() { return bench.profiler.stopAcquisition(); });
    ASSERT_EQ(stop.get().code, 0) << c.name;
  }
}

// disconnect() during callback acquisition: when it first takes a place for the connection, the
// callback thread has been asked to pause already (and has paused), so no further request of
// that thread can get in ahead of it. The stop that follows is answered, and the connection
// closes.
TEST_F(ConnectionOrderTest, DisconnectAsksForThePauseBeforeItWaitsForTheConnection) {
  for (int round = 0; round < 6; ++round) {
    const std::string label = "round " + std::to_string(round);
    Watchdog watchdog("disconnect, " + label, kRoundLimit);
    ASSERT_EQ(bench.profiler.startAcquisition().code, 0) << label;
    // Asked during a batch request, or during the restart that follows an exhausted budget.
    if (round % 2 == 0) {
      seam->holdNext("CaptureImage", true);
    } else {
      seam->holdNext("AcquisitionStart", false);
    }
    ASSERT_TRUE(watchdog.waitUntil([&]() { return seam->holding(); })) << label;
    std::atomic<int> stateAtPlace{-1};
    auto disconnected = watchdog.run([&]() {
      seam->watchThisThread([&]() { stateAtPlace.store(bench.impl()->getCallbackState()); });
      return bench.profiler.disconnect();
    });
    // Either it asked for the pause (and waits for it), or it queued without asking.
    ASSERT_TRUE(watchdog.waitUntil([&]() {
      return seam->watchedQueued() ||
             bench.impl()->getCallbackState() == CallbackBlock::kPauseRequested;
    })) << label;
    seam->release();
    const ErrorStatus result = disconnected.get();
    ASSERT_EQ(result.code, 0) << label << " " << result.message;
    EXPECT_NE(stateAtPlace.load(), CallbackBlock::kRunning) << label;
    EXPECT_FALSE(bench.isConnected()) << label;
    EXPECT_FALSE(bench.profilerDevice->acquiring()) << label;
    seam.reset();
    ASSERT_NO_FATAL_FAILURE(connect()) << label;
  }
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
