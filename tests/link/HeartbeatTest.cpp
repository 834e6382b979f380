// The heartbeat: a beat whenever a whole interval passes without a touch (a successful request,
// or the beat itself). The loop runs on a clock that moves only when a test says so, so each
// step asserts exactly what the loop did at that moment, however busy the machine; the one test
// on the steady clock asserts lower limits only.

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ThreadRefusal.h"
#include "Watchdog.h"
#include "emulator/DeviceEmulator.h"
#include "link/Heartbeat.h"
#include "link/LinkTestSupport.h"

using orbisk_emulator::DeviceEmulator;
using orbisk_emulator::LoggedRequest;
using orbisk_emulator::Reply;
using vantrel::Heartbeat;
using vantrel::HeartbeatClock;
using vantrel::ZmqClientImpl;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

const char kHeartbeatText[] = "{\n\t\"cmd\" : \"GetCameraInfo\"\n}";
constexpr auto kLimit = std::chrono::seconds(20);

std::vector<LoggedRequest> requestsOf(const DeviceEmulator& device, const std::string& cmd) {
  std::vector<LoggedRequest> out;
  for (const auto& entry : device.requests()) {
    if (entry.cmd == cmd) out.push_back(entry);
  }
  return out;
}

long long msBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<milliseconds>(to - from).count();
}

// A clock that moves only when the test advances it. The loop waits on it without a time limit
// of its own, and the test can tell when the loop has looked at the clock's present moment and
// gone back to waiting (settled): everything the loop does at that moment is done by then.
class ManualClock : public HeartbeatClock {
 public:
  TimePoint now() override {
    std::lock_guard<std::mutex> lock(mutex);
    return present;
  }
  void waitUntil(std::condition_variable& wakeup, std::unique_lock<std::mutex>& heartbeatLock,
                 TimePoint) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      waiting = true;
      waitingAt = present;
    }
    wakeup.wait(heartbeatLock);
    std::lock_guard<std::mutex> lock(mutex);
    waiting = false;
  }

  // Moves the clock on and makes the heartbeat look at it.
  void advance(Heartbeat& heartbeat, int ms) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      present += milliseconds(ms);
    }
    heartbeat.recheck();
  }
  // Whether the loop waits, having looked at the clock's present moment.
  bool settled() {
    std::lock_guard<std::mutex> lock(mutex);
    return waiting && waitingAt == present;
  }

 private:
  std::mutex mutex;
  TimePoint present{milliseconds(1000000)};
  bool waiting = false;
  TimePoint waitingAt;
};

TEST(HeartbeatInterval, AcceptsOnlyOneSecondToOneHour) {
  Heartbeat heartbeat([]() {});
  EXPECT_EQ(heartbeat.interval(), 10000);
  struct Case {
    unsigned ms;
    bool accepted;
  };
  const Case cases[] = {{0, false},      {999, false},     {1000, true},
                        {3600000, true}, {3600001, false}, {4294967295u, false}};
  for (const auto& c : cases) {
    ASSERT_TRUE(heartbeat.setInterval(2000));
    EXPECT_EQ(heartbeat.setInterval(c.ms), c.accepted) << c.ms;
    EXPECT_EQ(heartbeat.interval(), c.accepted ? static_cast<int>(c.ms) : 2000) << c.ms;
  }
}

// The loop, step by step on the manual clock: beats counted after each step has settled.
TEST(HeartbeatLoop, BeatsOnlyWhenAWholeIntervalPassesWithoutATouch) {
  auto clock = std::make_shared<ManualClock>();
  std::atomic<int> beats{0};
  Heartbeat* self = nullptr;
  // A beat restarts the interval, as the client's beat does.
  Heartbeat heartbeat([&]() {
    ++beats;
    self->touch();
  });
  self = &heartbeat;
  heartbeat.setClock(clock);
  ASSERT_TRUE(heartbeat.setInterval(1000));
  heartbeat.start();
  testsupport::Watchdog watchdog("the heartbeat on a manual clock", kLimit);
  ASSERT_TRUE(watchdog.waitUntil([&]() { return clock->settled(); }));

  enum Action { kAdvance, kTouch, kInterval };
  struct Step {
    const char* what;
    Action action;
    int ms;
    int beats;  // after the step
  };
  const Step steps[] = {
      {"999 ms after the start", kAdvance, 999, 0},
      {"a whole interval", kAdvance, 1, 1},
      {"touched 900 ms after the beat", kAdvance, 900, 1},
      {"touch", kTouch, 0, 1},
      {"one interval after the beat, but not after the touch", kAdvance, 100, 1},
      {"999 ms after the touch", kAdvance, 899, 1},
      {"a whole interval after the touch", kAdvance, 1, 2},
      {"a longer interval", kInterval, 5000, 2},
      {"the old interval has passed", kAdvance, 1000, 2},
      {"4999 ms", kAdvance, 3999, 2},
      {"the new interval has passed", kAdvance, 1, 3},
      {"many intervals at once: one beat", kAdvance, 60000, 4},
  };
  for (const Step& step : steps) {
    switch (step.action) {
      case kAdvance:
        clock->advance(heartbeat, step.ms);
        break;
      case kTouch:
        heartbeat.touch();
        break;
      case kInterval:
        ASSERT_TRUE(heartbeat.setInterval(static_cast<unsigned>(step.ms)));
        heartbeat.recheck();
        break;
    }
    ASSERT_TRUE(watchdog.waitUntil([&]() { return clock->settled(); })) << step.what;
    EXPECT_EQ(beats.load(), step.beats) << step.what;
  }

  // stop() wakes a loop that waits an hour (it would never see the manual clock move again).
  ASSERT_TRUE(heartbeat.setInterval(3600000));
  auto stopped = watchdog.run([&]() {
    heartbeat.stop();
    heartbeat.wait();
    return true;
  });
  EXPECT_TRUE(stopped.get());
  EXPECT_EQ(beats.load(), 4);
  // A stopped heartbeat starts again, its interval counted from the new start.
  ASSERT_TRUE(heartbeat.setInterval(1000));
  heartbeat.start();
  ASSERT_TRUE(watchdog.waitUntil([&]() { return clock->settled(); }));
  clock->advance(heartbeat, 999);
  ASSERT_TRUE(watchdog.waitUntil([&]() { return clock->settled(); }));
  EXPECT_EQ(beats.load(), 4);
  clock->advance(heartbeat, 1);
  ASSERT_TRUE(watchdog.waitUntil([&]() { return clock->settled(); }));
  EXPECT_EQ(beats.load(), 5);
  heartbeat.stop();
  heartbeat.wait();
}

// A client whose heartbeat runs on the manual clock, connected to its own device.
class HeartbeatOnManualClock : public ::testing::Test {
 protected:
  void SetUp() override {
    device = linktest::startDevice();
    ASSERT_TRUE(device) << "no free loopback address";
    device->setHandler("Work", [](const Json::Value&, const std::string&) { return Reply::ok(); });
    client = std::make_shared<ZmqClientImpl>();
    client->setHostAddressLookup([]() { return std::string(); });
    client->heartbeat.setClock(clock);
    ASSERT_TRUE(client->heartbeat.setInterval(1000));
    std::string message;
    ASSERT_TRUE(client->connect(device->address(), 1000, message, linktest::kCommandPort));
    settle("the connect");
  }

  // Moves the clock on and waits until the heartbeat has done what it does at the new moment
  // (a beat's request has its reply by then).
  void advance(int ms) {
    clock->advance(client->heartbeat, ms);
    settle(std::to_string(ms) + " ms on");
  }
  void settle(const std::string& what) {
    ASSERT_TRUE(watchdog.waitUntil([&]() { return clock->settled(); })) << what;
  }
  size_t beats() { return device->countRequests("GetCameraInfo"); }

  testsupport::Watchdog watchdog{"a client's heartbeat on a manual clock", kLimit};
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::unique_ptr<DeviceEmulator> device;
  std::shared_ptr<ZmqClientImpl> client;
};

TEST_F(HeartbeatOnManualClock, SendsTheExactRequestWhenAWholeIntervalPasses) {
  advance(999);
  EXPECT_EQ(beats(), 0u);
  advance(1);
  ASSERT_EQ(beats(), 1u);
  advance(999);
  EXPECT_EQ(beats(), 1u);
  advance(1);
  ASSERT_EQ(beats(), 2u);
  const auto sent = requestsOf(*device, "GetCameraInfo");
  for (const auto& beat : sent) EXPECT_EQ(beat.bytes, kHeartbeatText);
  EXPECT_EQ(device->requests().size(), sent.size()) << "nothing but beats was sent";
}

TEST_F(HeartbeatOnManualClock, RequestsPostponeTheBeat) {
  for (int i = 0; i < 5; ++i) {
    advance(900);
    ASSERT_FALSE(client->requestReplyString("{\"cmd\":\"Work\"}", false, 1000).empty()) << i;
  }
  advance(999);
  EXPECT_EQ(beats(), 0u);
  advance(1);
  EXPECT_EQ(beats(), 1u);
}

// A beat that comes while another thread holds the state lock is skipped, and the next attempt
// comes one interval later.
TEST_F(HeartbeatOnManualClock, ABeatIsSkippedWhileTheStateLockIsBusy) {
  {
    const auto lock = vantrel::ZmqClientImplTestAccess::lockState(*client);
    advance(1000);
    EXPECT_EQ(beats(), 0u);
  }
  advance(999);
  EXPECT_EQ(beats(), 0u);
  advance(1);
  EXPECT_EQ(beats(), 1u);
}

// A connect whose heartbeat gets no thread from the system throws the reason and leaves nothing
// open; the heartbeat stays idle, so the next connect starts it and it beats as usual.
TEST(HeartbeatOnClient, AConnectWithoutAThreadForTheBeatLeavesNothingOpen) {
  auto device = linktest::startDevice();
  ASSERT_TRUE(device) << "no free loopback address";
  auto clock = std::make_shared<ManualClock>();
  auto client = std::make_shared<ZmqClientImpl>();
  client->setHostAddressLookup([]() { return std::string(); });
  client->heartbeat.setClock(clock);
  ASSERT_TRUE(client->heartbeat.setInterval(1000));
  std::string message;
  {
    testsupport::RefusedBackgroundThreads refused;
    EXPECT_THROW(client->connect(device->address(), 1000, message, linktest::kCommandPort),
                 vantrel::ThreadStartFailure);
    EXPECT_EQ(refused.refusals(), 1);
  }
  EXPECT_EQ(client->currentState(), ZmqClientImpl::kIdle);
  EXPECT_EQ(client->currentEndpoint(), "");
  EXPECT_EQ(client->errorText(),
            "The library could not start its background thread: the system refused to create a "
            "thread.");
  vantrel::RequestOutcome outcome;
  EXPECT_EQ(client->requestReplyString("{\"cmd\":\"GetCameraInfo\"}", false, 1000, outcome), "");
  EXPECT_EQ(outcome.errorKind, vantrel::RequestOutcome::kTransport);
  EXPECT_TRUE(device->requests().empty());

  ASSERT_TRUE(client->connect(device->address(), 1000, message, linktest::kCommandPort));
  testsupport::Watchdog watchdog("the heartbeat after a refused thread", kLimit);
  ASSERT_TRUE(watchdog.waitUntil([&]() { return clock->settled(); })) << "no heartbeat loop";
  clock->advance(client->heartbeat, 1000);
  ASSERT_TRUE(watchdog.waitUntil([&]() { return clock->settled(); }));
  EXPECT_EQ(device->countRequests("GetCameraInfo"), 1u);
  client->disconnect();
}

// On the steady clock: lower limits only (a loaded machine may delay a beat, never hasten it).
TEST(HeartbeatOnClient, SendsExactRequestAtTheInterval) {
  auto deviceHolder = linktest::startDevice();
  ASSERT_TRUE(deviceHolder) << "no free loopback address";
  DeviceEmulator& device = *deviceHolder;
  auto client = linktest::connectedClient(device.address(), 1000);
  ASSERT_TRUE(client);
  const auto connected = Clock::now();
  ASSERT_TRUE(device.waitForRequests(3, std::chrono::seconds(15), "GetCameraInfo"));
  const auto beats = requestsOf(device, "GetCameraInfo");
  EXPECT_EQ(beats.size(), device.requests().size()) << "nothing but heartbeats was sent";
  for (const auto& beat : beats) EXPECT_EQ(beat.bytes, kHeartbeatText);
  EXPECT_GE(msBetween(connected, beats[0].arrival), 900);
  for (size_t i = 1; i < beats.size(); ++i) {
    EXPECT_GE(msBetween(beats[i - 1].arrival, beats[i].arrival), 950) << "beat " << i;
  }
}

TEST(HeartbeatOnClient, FailedBeatRecordsItsErrorLikeAnyRequest) {
  auto deviceHolder = linktest::startDevice();
  ASSERT_TRUE(deviceHolder) << "no free loopback address";
  DeviceEmulator& device = *deviceHolder;
  device.injectNext("GetCameraInfo", Reply::none());
  auto client = linktest::connectedClient(device.address(), 1000);
  ASSERT_TRUE(client);
  ASSERT_TRUE(device.waitForRequests(1, std::chrono::seconds(10), "GetCameraInfo"));
  // The beat waits 500 ms for its reply, then records the time-out.
  ASSERT_TRUE(linktest::waitUntil([&]() { return client->errorState() == 2; }));
  EXPECT_EQ(client->errorText(), "Receiving timed out.");
  int timeout = 0;
  ASSERT_TRUE(client->receiveTimeout(timeout));
  EXPECT_EQ(timeout, 1000) << "the beat's 500 ms override is undone";
}

}  // namespace
