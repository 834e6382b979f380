#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>

#include "emulator/DeviceEmulator.h"
#include "link/Heartbeat.h"
#include "link/LinkTestSupport.h"

using orbisk_emulator::DeviceEmulator;
using orbisk_emulator::LoggedRequest;
using orbisk_emulator::Reply;
using vantrel::Heartbeat;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

const char kHeartbeatText[] = "{\n\t\"cmd\" : \"GetCameraInfo\"\n}";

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

TEST(HeartbeatLoop, TouchPostponesTheBeatAndStopEndsTheLoopPromptly) {
  std::atomic<int> beats{0};
  Heartbeat heartbeat([&]() { ++beats; });
  ASSERT_TRUE(heartbeat.setInterval(1000));
  const auto start = Clock::now();
  heartbeat.start();
  // Touching every 100 ms for 1.5 s keeps the beat away.
  while (Clock::now() - start < milliseconds(1500)) {
    heartbeat.touch();
    std::this_thread::sleep_for(milliseconds(100));
  }
  EXPECT_EQ(beats.load(), 0);
  ASSERT_TRUE(linktest::waitUntil([&]() { return beats.load() >= 1; }));

  // An interval of an hour: stop() wakes the loop at once.
  ASSERT_TRUE(heartbeat.setInterval(3600000));
  const int before = beats.load();
  const auto stopStart = Clock::now();
  heartbeat.stop();
  heartbeat.wait();
  EXPECT_LT(Clock::now() - stopStart, std::chrono::seconds(3));
  EXPECT_LE(beats.load(), before + 1);
  // A stopped heartbeat starts again.
  ASSERT_TRUE(heartbeat.setInterval(1000));
  heartbeat.start();
  ASSERT_TRUE(linktest::waitUntil([&]() { return beats.load() >= before + 2; }));
}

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
    const long long gap = msBetween(beats[i - 1].arrival, beats[i].arrival);
    EXPECT_GE(gap, 950) << "beat " << i;
    EXPECT_LE(gap, 2500) << "beat " << i;
  }
}

TEST(HeartbeatOnClient, NoBeatWhileRequestsKeepTheConnectionBusy) {
  auto deviceHolder = linktest::startDevice();
  ASSERT_TRUE(deviceHolder) << "no free loopback address";
  DeviceEmulator& device = *deviceHolder;
  device.setHandler("Work", [](const Json::Value&, const std::string&) { return Reply::ok(); });
  auto client = linktest::connectedClient(device.address(), 1000);
  ASSERT_TRUE(client);
  const auto start = Clock::now();
  while (Clock::now() - start < milliseconds(3000)) {
    ASSERT_FALSE(client->requestReplyString("{\"cmd\":\"Work\"}", false, 1000).empty());
    std::this_thread::sleep_for(milliseconds(300));
  }
  EXPECT_EQ(device.countRequests("GetCameraInfo"), 0u);
  const auto lastWork = requestsOf(device, "Work").back().arrival;
  ASSERT_TRUE(device.waitForRequests(1, std::chrono::seconds(10), "GetCameraInfo"));
  const long long gap = msBetween(lastWork, requestsOf(device, "GetCameraInfo")[0].arrival);
  EXPECT_GE(gap, 900);
  EXPECT_LE(gap, 2500);
}

TEST(HeartbeatOnClient, BeatIsSkippedWhileTheStateLockIsBusy) {
  auto deviceHolder = linktest::startDevice();
  ASSERT_TRUE(deviceHolder) << "no free loopback address";
  DeviceEmulator& device = *deviceHolder;
  auto client = linktest::connectedClient(device.address(), 1000);
  ASSERT_TRUE(client);
  Clock::time_point released;
  {
    // The beat due about 1 s after connect finds the state lock taken and is skipped.
    const auto lock = vantrel::ZmqClientImplTestAccess::lockState(*client);
    std::this_thread::sleep_for(milliseconds(1400));
    released = Clock::now();
  }
  ASSERT_TRUE(device.waitForRequests(1, std::chrono::seconds(10), "GetCameraInfo"));
  const auto beat = requestsOf(device, "GetCameraInfo")[0].arrival;
  EXPECT_GE(beat, released) << "no beat went out while the lock was held";
  // The next attempt comes one interval after the skipped one (~2 s after connect).
  EXPECT_GE(msBetween(released, beat), 400);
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
