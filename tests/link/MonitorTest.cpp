#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "ThreadRefusal.h"
#include "emulator/DeviceEmulator.h"
#include "link/LinkTestSupport.h"
#include "link/Monitor.h"

using orbisk_emulator::DeviceEmulator;
using testsupport::RefusedBackgroundThreads;
using vantrel::BackgroundThread;
using vantrel::Monitor;
using vantrel::ZmqClientImpl;

namespace {

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A client of the device that has made one exchange, so that ZeroMQ has connected and a loss of
// the device is reported; null when either failed.
std::shared_ptr<ZmqClientImpl> clientAfterOneExchange(const DeviceEmulator& device) {
  auto client = linktest::connectedClient(device.address());
  if (!client || client->requestReplyString("{\"cmd\":\"GetCameraInfo\"}", false, 1000).empty()) {
    return nullptr;
  }
  return client;
}

// Records lost-connection notifications.
struct Recorder {
  std::mutex mutex;
  std::vector<Monitor::EventData> events;
  void add(const Monitor::EventData* data) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(*data);
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return events.size();
  }
};

TEST(MonitorCallbacks, OneCallbackPerEventId) {
  Monitor monitor;
  int calls = 0;
  EXPECT_FALSE(monitor.addCallback(1, Monitor::Callback()));
  EXPECT_TRUE(monitor.addCallback(1, [&](const Monitor::EventData*) { calls = 1; }));
  EXPECT_FALSE(monitor.addCallback(1, [&](const Monitor::EventData*) { calls = 2; }));
  monitor.removeCallback(1);
  EXPECT_TRUE(monitor.addCallback(1, [&](const Monitor::EventData*) { calls = 3; }));
  EXPECT_FALSE(monitor.isDisconnected());
}

TEST(MonitorOnClient, LostConnectionIsReportedOnceAsEventOne) {
  auto deviceHolder = linktest::startDevice();
  ASSERT_TRUE(deviceHolder) << "no free loopback address";
  DeviceEmulator& device = *deviceHolder;
  auto client = clientAfterOneExchange(device);
  ASSERT_TRUE(client);
  Recorder recorder;
  ASSERT_TRUE(client->monitor.addCallback(
      1, [&recorder](const Monitor::EventData* data) { recorder.add(data); }));

  const int64_t before = nowMs();
  device.stop();
  ASSERT_TRUE(linktest::waitUntil([&]() { return recorder.count() >= 1; }));
  const int64_t after = nowMs();
  EXPECT_TRUE(client->monitor.isDisconnected());
  {
    std::lock_guard<std::mutex> lock(recorder.mutex);
    EXPECT_EQ(recorder.events[0].eventId, 1);
    EXPECT_EQ(recorder.events[0].frameId, 0);
    EXPECT_GE(recorder.events[0].timestamp, before);
    EXPECT_LE(recorder.events[0].timestamp, after);
  }
  // The client stays connected; ZeroMQ reconnects once the device is back.
  EXPECT_EQ(client->currentState(), ZmqClientImpl::kConnected);
  ASSERT_TRUE(device.start());
  ASSERT_TRUE(linktest::waitUntil([&]() { return !client->monitor.isDisconnected(); }));
  EXPECT_EQ(recorder.count(), 1u) << "one loss, one notification";
  // A request goes through again (the first after the loss may still time out).
  EXPECT_TRUE(linktest::waitUntil([&]() {
    return !client->requestReplyString("{\"cmd\":\"GetCameraInfo\"}", false, 1000).empty();
  }));
}

TEST(MonitorOnClient, CallbackMayDisconnectItsClient) {
  auto deviceHolder = linktest::startDevice();
  ASSERT_TRUE(deviceHolder) << "no free loopback address";
  DeviceEmulator& device = *deviceHolder;
  auto client = clientAfterOneExchange(device);
  ASSERT_TRUE(client);
  std::atomic<bool> done{false};
  ZmqClientImpl* raw = client.get();
  ASSERT_TRUE(client->monitor.addCallback(1, [raw, &done](const Monitor::EventData*) {
    raw->disconnect();
    done = true;
  }));
  device.stop();
  ASSERT_TRUE(linktest::waitUntil([&]() { return done.load(); }));
  EXPECT_EQ(client->currentState(), ZmqClientImpl::kIdle);
}

TEST(MonitorOnClient, CallbackMayDestroyItsClient) {
  auto deviceHolder = linktest::startDevice();
  ASSERT_TRUE(deviceHolder) << "no free loopback address";
  DeviceEmulator& device = *deviceHolder;
  auto holder = std::make_shared<std::shared_ptr<ZmqClientImpl>>(clientAfterOneExchange(device));
  ASSERT_TRUE(*holder);
  auto holderMutex = std::make_shared<std::mutex>();
  auto done = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(
      (*holder)->monitor.addCallback(1, [holder, holderMutex, done](const Monitor::EventData*) {
        std::shared_ptr<ZmqClientImpl> last;
        {
          std::lock_guard<std::mutex> lock(*holderMutex);
          last = std::move(*holder);
        }
        last.reset();  // the client's destructor runs on this notification thread
        done->store(true);
      }));
  // Only the callback keeps the client alive now... apart from the holder it owns; the
  // holder is captured by the callback, so drop the test's reference to the object itself.
  device.stop();
  ASSERT_TRUE(linktest::waitUntil([&]() { return done->load(); }));
  std::lock_guard<std::mutex> lock(*holderMutex);
  EXPECT_FALSE(*holder);
}

// A connection whose loss could not be seen (no thread for the monitor's loop) or not reported
// (no thread for its notifications) is not set up: connect fails with the reason and leaves
// nothing open, and the next connect is monitored whole.
TEST(MonitorOnClient, NoThreadForTheLoopOrTheNotificationFailsTheConnect) {
  const BackgroundThread roles[] = {BackgroundThread::kConnectionMonitor,
                                    BackgroundThread::kMonitorNotification};
  for (const BackgroundThread role : roles) {
    const std::string name = "role " + std::to_string(static_cast<int>(role));
    auto deviceHolder = linktest::startDevice();
    ASSERT_TRUE(deviceHolder) << "no free loopback address";
    DeviceEmulator& device = *deviceHolder;
    auto client = std::make_shared<ZmqClientImpl>();
    client->setHostAddressLookup([]() { return std::string(); });
    Recorder recorder;
    ASSERT_TRUE(client->monitor.addCallback(
        1, [&recorder](const Monitor::EventData* data) { recorder.add(data); }));
    std::string message;
    {
      RefusedBackgroundThreads refused(role);
      EXPECT_THROW(client->connect(device.address(), 1000, message, linktest::kCommandPort),
                   vantrel::ThreadStartFailure)
          << name;
      EXPECT_EQ(refused.refusals(), 1) << name;
    }
    EXPECT_FALSE(client->isConnected()) << name;
    EXPECT_EQ(client->currentEndpoint(), "") << name;

    ASSERT_TRUE(client->connect(device.address(), 1000, message, linktest::kCommandPort)) << name;
    EXPECT_FALSE(client->requestReplyString("{\"cmd\":\"GetCameraInfo\"}", false, 1000).empty())
        << name;
    device.stop();
    EXPECT_TRUE(linktest::waitUntil([&]() { return recorder.count() >= 1; })) << name;
    client->disconnect();
  }
}

// Losses of one connection reach the callback one after the other, on the connection's
// notification thread: a second loss while the callback of the first still runs is delivered
// when it returns, not dropped.
TEST(MonitorOnClient, ALossDuringTheCallbackOfTheLastIsDeliveredAfterIt) {
  auto deviceHolder = linktest::startDevice();
  ASSERT_TRUE(deviceHolder) << "no free loopback address";
  DeviceEmulator& device = *deviceHolder;
  Recorder recorder;
  std::mutex gateMutex;
  std::condition_variable gateChanged;
  bool open = false;
  auto openGate = [&]() {
    {
      std::lock_guard<std::mutex> lock(gateMutex);
      open = true;
    }
    gateChanged.notify_all();
  };
  auto client = clientAfterOneExchange(device);
  ASSERT_TRUE(client);
  // On every way out the callback is let go before the client waits for it.
  const std::shared_ptr<void> openOnExit(nullptr, [&](void*) { openGate(); });
  ASSERT_TRUE(client->monitor.addCallback(1, [&](const Monitor::EventData* data) {
    recorder.add(data);
    std::unique_lock<std::mutex> lock(gateMutex);
    gateChanged.wait(lock, [&]() { return open; });
  }));
  device.stop();
  ASSERT_TRUE(linktest::waitUntil([&]() { return recorder.count() == 1; }));
  ASSERT_TRUE(device.start());
  ASSERT_TRUE(linktest::waitUntil([&]() { return !client->monitor.isDisconnected(); }));
  device.stop();
  ASSERT_TRUE(linktest::waitUntil([&]() { return client->monitor.lostConnectionCount() >= 2; }));
  EXPECT_EQ(recorder.count(), 1u);
  openGate();
  EXPECT_TRUE(linktest::waitUntil([&]() { return recorder.count() == 2; }));
  client->disconnect();
}

TEST(MonitorOnClient, DisconnectIsPromptAndCallbacksSurviveReconnect) {
  auto deviceHolder = linktest::startDevice();
  ASSERT_TRUE(deviceHolder) << "no free loopback address";
  DeviceEmulator& device = *deviceHolder;
  auto client = linktest::connectedClient(device.address());
  ASSERT_TRUE(client);
  Recorder recorder;
  ASSERT_TRUE(client->monitor.addCallback(
      1, [&recorder](const Monitor::EventData* data) { recorder.add(data); }));
  const auto start = std::chrono::steady_clock::now();
  client->disconnect();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  std::string message;
  ASSERT_TRUE(client->connect(device.address(), 1000, message, linktest::kCommandPort));
  ASSERT_FALSE(client->requestReplyString("{\"cmd\":\"GetCameraInfo\"}", false, 1000).empty());
  device.stop();
  ASSERT_TRUE(linktest::waitUntil([&]() { return recorder.count() >= 1; }));
}

}  // namespace
