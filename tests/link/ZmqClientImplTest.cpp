#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "ThreadState.h"
#include "Watchdog.h"
#include "emulator/DeviceEmulator.h"
#include "link/LinkTestSupport.h"
#include "link/ZmqClientImpl.h"

using orbisk_emulator::DeviceEmulator;
using orbisk_emulator::Reply;
using vantrel::RequestOutcome;
using vantrel::ZmqClientImpl;

namespace {

Reply rawReply(const std::string& bytes) { return Reply::raw(bytes); }

TEST(RequestClient, RawRequestSendsAndReturnsBytesUnchanged) {
  auto deviceHolder = linktest::startDevice();
  ASSERT_TRUE(deviceHolder) << "no free loopback address";
  DeviceEmulator& device = *deviceHolder;
  const std::string binary("\x00\x01\xff\x00payload\x00", 12);
  device.setHandler("Binary",
                    [&](const Json::Value&, const std::string&) { return rawReply(binary); });
  auto client = linktest::connectedClient(device.address());
  ASSERT_TRUE(client);

  const std::string request = "{\"cmd\":\"Binary\",\"x\":\"\\u0000\"}";
  RequestOutcome outcome;
  const std::string reply = client->requestReplyString(request, false, 1000, outcome);
  EXPECT_EQ(reply, binary);
  EXPECT_EQ(outcome.errorKind, RequestOutcome::kNone);
  EXPECT_EQ(client->errorState(), RequestOutcome::kNone);
  ASSERT_TRUE(device.waitForRequests(1, linktest::kGenerous));
  EXPECT_EQ(device.requests()[0].bytes, request);
}

// A reply of megabytes is not waited for with the client's default time-out, which a busy
// machine running the sanitizer build can exceed.
constexpr int kMegabyteReplyTimeoutMs = 60000;

TEST(RequestClient, ReplyMessageKeepsItsBytesAfterTheClientIsGone) {
  auto deviceHolder = linktest::startDevice();
  ASSERT_TRUE(deviceHolder) << "no free loopback address";
  DeviceEmulator& device = *deviceHolder;
  // A small reply may share the transport's receive buffer; a large one has its own.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"small", std::string("\x00\x01\xff\x00small\x00", 11)},
               {"large", std::string(6u << 20, '\x5a')}};
  auto client = linktest::connectedClient(device.address());
  ASSERT_TRUE(client);
  std::vector<std::shared_ptr<const vantrel::ReceivedMessage>> replies;
  for (const Case& c : cases) {
    device.setHandler("Binary",
                      [&](const Json::Value&, const std::string&) { return rawReply(c.bytes); });
    RequestOutcome outcome;
    // Megabytes take their time on a loaded machine: a generous time-out of its own.
    replies.push_back(client->requestReplyMessage("{\"cmd\":\"Binary\"}", true,
                                                  kMegabyteReplyTimeoutMs, outcome));
    EXPECT_EQ(outcome.errorKind, RequestOutcome::kNone) << c.name;
  }
  client.reset();
  for (size_t i = 0; i < replies.size(); ++i) {
    ASSERT_TRUE(replies[i]) << cases[i].name;
    EXPECT_TRUE(replies[i]->bytes() == cases[i].bytes) << cases[i].name;
  }

  ZmqClientImpl idle;
  RequestOutcome outcome;
  const auto none = idle.requestReplyMessage("{}", false, 1000, outcome);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(outcome.errorKind, RequestOutcome::kTransport);
}

TEST(RequestClient, ConnectToSilentAddressSucceedsAndFirstRequestTimesOut) {
  linktest::SilentAddress silent;  // nothing listens here
  ASSERT_FALSE(silent.address.empty());
  auto client = linktest::connectedClient(silent.address);
  ASSERT_TRUE(client);
  RequestOutcome outcome;
  EXPECT_EQ(client->requestReplyString("{}", false, 1000, outcome), "");
  EXPECT_EQ(outcome.errorKind, RequestOutcome::kTimeout);
  EXPECT_TRUE(outcome.errorText == "Receiving timed out." ||
              outcome.errorText == "Sending timed out.")
      << outcome.errorText;
  EXPECT_EQ(client->errorState(), RequestOutcome::kTimeout);
  EXPECT_EQ(client->errorText(), outcome.errorText);
}

TEST(RequestClient, LateReplyIsNeverHandedToTheNextRequest) {
  auto deviceHolder = linktest::startDevice();
  ASSERT_TRUE(deviceHolder) << "no free loopback address";
  DeviceEmulator& device = *deviceHolder;
  // The first reply comes 1500 ms late, while the second request (sent at ~1000 ms) still
  // waits for its own reply, which comes at ~1800 ms.
  device.injectNext("", Reply::raw("late").delayedBy(1500));
  device.injectNext("", Reply::raw("second").delayedBy(800));
  auto client = linktest::connectedClient(device.address());
  ASSERT_TRUE(client);

  RequestOutcome first;
  EXPECT_EQ(client->requestReplyString("one", false, 1000, first), "");
  EXPECT_EQ(first.errorKind, RequestOutcome::kTimeout);
  RequestOutcome second;
  EXPECT_EQ(client->requestReplyString("two", false, 1000, second), "second");
  EXPECT_EQ(second.errorKind, RequestOutcome::kNone);
  // A reply sent twice is consumed once; the copy never reaches the next request.
  device.injectNext("", Reply::raw("doubled").sentTwice());
  EXPECT_EQ(client->requestReplyString("three", false, 1000), "doubled");
  device.injectNext("", Reply::raw("fourth").delayedBy(100));
  EXPECT_EQ(client->requestReplyString("four", false, 1000), "fourth");
}

TEST(RequestClient, ReceiveTimeoutOverrideIsRestoredOnEveryWayOut) {
  auto deviceHolder = linktest::startDevice();
  ASSERT_TRUE(deviceHolder) << "no free loopback address";
  DeviceEmulator& device = *deviceHolder;
  device.setHandler("", [](const Json::Value&, const std::string&) { return Reply::raw("ok"); });
  auto client = linktest::connectedClient(device.address());
  ASSERT_TRUE(client);
  int timeout = 0;
  ASSERT_TRUE(client->receiveTimeout(timeout));
  EXPECT_EQ(timeout, 1000);

  EXPECT_EQ(client->requestReplyString("x", true, 5000), "ok");
  ASSERT_TRUE(client->receiveTimeout(timeout));
  EXPECT_EQ(timeout, 1000);

  ASSERT_TRUE(client->setReceiveTimeout(3000));
  device.injectNext("", Reply::none());
  RequestOutcome outcome;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client->requestReplyString("y", true, 200, outcome), "");
  EXPECT_EQ(outcome.errorKind, RequestOutcome::kTimeout);
  EXPECT_EQ(outcome.errorText, "Receiving timed out.");
  // The override, not the socket's 3000 ms, bounded the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  ASSERT_TRUE(client->receiveTimeout(timeout));
  EXPECT_EQ(timeout, 3000);
}

TEST(RequestClient, RequestWhileNotConnectedSendsNothingAndKeepsRecordedError) {
  ZmqClientImpl client;
  client.setError(RequestOutcome::kTimeout, "Receiving timed out.");
  RequestOutcome outcome;
  EXPECT_EQ(client.requestReplyString("{}", false, 1000, outcome), "");
  EXPECT_EQ(outcome.errorKind, RequestOutcome::kTransport);
  EXPECT_EQ(client.errorState(), RequestOutcome::kTimeout);
  EXPECT_FALSE(client.setReceiveTimeout(2000));
  EXPECT_EQ(client.errorState(), RequestOutcome::kTimeout);
  EXPECT_EQ(client.errorText(), "Receiving timed out.");
}

TEST(RequestClient, ConnectFailures) {
  ZmqClientImpl client;
  client.setHostAddressLookup([]() { return std::string(); });
  std::string message = "untouched";
  EXPECT_FALSE(client.connect("", 1000, message, 5577));
  EXPECT_EQ(message, "untouched");
  EXPECT_EQ(client.errorState(), RequestOutcome::kNone);

  // A host text that ZeroMQ refuses outright.
  EXPECT_FALSE(client.connect("bad host", 1000, message, 5577));
  EXPECT_EQ(message.rfind("tcp://bad host:5577. ZMQ error code: ", 0), 0u) << message;
  EXPECT_NE(message.find(". Error message: "), std::string::npos) << message;
  EXPECT_EQ(client.errorState(), RequestOutcome::kTransport);
  EXPECT_EQ(client.errorText(), message);
  EXPECT_EQ(client.currentState(), ZmqClientImpl::kIdle);
  EXPECT_EQ(client.currentEndpoint(), "");
}

TEST(RequestClient, OwnEthernetAddressIsReachedThroughLoopback) {
  ZmqClientImpl client;
  client.setHostAddressLookup([]() { return std::string("192.168.7.20"); });
  std::string message;
  ASSERT_TRUE(client.connect("192.168.7.20", 1000, message, 5577));
  EXPECT_EQ(client.currentEndpoint(), "tcp://127.0.0.1:5577");
  client.disconnect();
  EXPECT_EQ(client.currentState(), ZmqClientImpl::kIdle);
}

TEST(RequestClient, DisconnectWakesAThreadBlockedInReceive) {
  auto deviceHolder = linktest::startDevice();
  ASSERT_TRUE(deviceHolder) << "no free loopback address";
  DeviceEmulator& device = *deviceHolder;
  device.injectNext("", Reply::none());
  auto client = linktest::connectedClient(device.address());
  ASSERT_TRUE(client);

  auto blocked = std::async(std::launch::async, [&]() {
    RequestOutcome outcome;
    client->requestReplyString("wait", true, -1, outcome);  // would wait without limit
    return outcome;
  });
  ASSERT_TRUE(device.waitForRequests(1, linktest::kGenerous));
  const auto start = std::chrono::steady_clock::now();
  client->disconnect();
  ASSERT_EQ(blocked.wait_for(linktest::kGenerous), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  const RequestOutcome outcome = blocked.get();
  EXPECT_EQ(outcome.errorKind, RequestOutcome::kTransport);
  EXPECT_FALSE(outcome.errorText.empty());
  EXPECT_EQ(client->currentState(), ZmqClientImpl::kIdle);
}

// A request whose connection is lost while it waits ends at once with the reason, whatever its
// time-out (-1 included); a peer that is only slow keeps the time-out. After the device is back,
// requests go through again.
TEST(RequestClient, ALostConnectionEndsTheWaitingRequestAtOnce) {
  auto deviceHolder = linktest::startDevice();
  ASSERT_TRUE(deviceHolder) << "no free loopback address";
  DeviceEmulator& device = *deviceHolder;
  auto client = linktest::connectedClient(device.address());
  ASSERT_TRUE(client);

  // Slow, not gone: the time-out runs out as before.
  device.injectNext("", Reply::none());
  RequestOutcome slow;
  const auto slowStart = std::chrono::steady_clock::now();
  client->requestReplyString("slow", true, 300, slow);
  EXPECT_EQ(slow.errorKind, RequestOutcome::kTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - slowStart, std::chrono::milliseconds(290));

  for (int timeoutMs : {-1, 60000}) {
    device.clearRequests();
    device.injectNext("", Reply::none());
    // A request that never returned would hang the test: the watchdog ends it instead.
    testsupport::Watchdog watchdog("a request on a lost connection", std::chrono::seconds(20));
    auto waiting = watchdog.run([&]() {
      RequestOutcome outcome;
      const std::string reply = client->requestReplyString("wait", true, timeoutMs, outcome);
      EXPECT_TRUE(reply.empty());
      return outcome;
    });
    ASSERT_TRUE(device.waitForRequests(1, linktest::kGenerous)) << timeoutMs;
    const auto lost = std::chrono::steady_clock::now();
    device.stop();
    const RequestOutcome outcome = waiting.get();
    EXPECT_LT(std::chrono::steady_clock::now() - lost, std::chrono::seconds(1)) << timeoutMs;
    EXPECT_EQ(outcome.errorKind, RequestOutcome::kTransport) << timeoutMs;
    EXPECT_EQ(outcome.errorText, "Device is disconnected, please check the device status.");
    EXPECT_EQ(client->errorState(), RequestOutcome::kTransport);
    EXPECT_EQ(client->currentState(), ZmqClientImpl::kConnected);

    ASSERT_TRUE(device.start()) << timeoutMs;
    EXPECT_TRUE(linktest::waitUntil([&]() {
      return client->requestReplyString("{\"cmd\":\"GetCameraInfo\"}", false, 1000) != "";
    })) << timeoutMs;
  }
}

const char kDisconnectedText[] = "Device is disconnected, please check the device status.";

// How many requests of the log carry exactly this text.
size_t countText(const DeviceEmulator& device, const std::string& text) {
  size_t count = 0;
  for (const auto& entry : device.requests()) count += entry.bytes == text ? 1 : 0;
  return count;
}

// A device that answers every request with "ok", and a client connected to it. One exchange
// has gone through, so the connection is up: a device stopped before ZeroMQ had connected would
// never be reported lost.
struct AnsweringDevice {
  AnsweringDevice() : device(linktest::startDevice()) {
    if (!device) return;
    device->setHandler("", [](const Json::Value&, const std::string&) { return Reply::raw("ok"); });
    client = linktest::connectedClient(device->address());
    connected = client && client->requestReplyString("hello", true, 5000) == "ok";
  }
  bool ready() const { return connected; }

  std::unique_ptr<DeviceEmulator> device;
  std::shared_ptr<ZmqClientImpl> client;
  bool connected = false;
};

// The device goes away and the monitor has said so.
void loseDevice(DeviceEmulator& device, ZmqClientImpl& client) {
  device.stop();
  ASSERT_TRUE(linktest::waitUntil([&]() { return client.monitor.isDisconnected(); }));
}

// The device is back on its address and the client's monitor has seen it connect again.
void bringDeviceBack(DeviceEmulator& device, ZmqClientImpl& client) {
  ASSERT_TRUE(device.start());
  ASSERT_TRUE(linktest::waitUntil([&]() { return !client.monitor.isDisconnected(); }));
}

// While the monitor reports the connection lost, nothing is sent: each request ends at once with
// the reason, whatever its time-out, and the socket stays usable. Once the device is back,
// ZeroMQ delivers nothing that was refused (a request queued in the socket would arrive first,
// before the probe), and the first request goes through: no stale refusal.
TEST(RequestClient, RequestsWhileTheConnectionIsLostSendNothing) {
  AnsweringDevice bench;
  ASSERT_TRUE(bench.ready()) << "no free loopback address, or no answer";
  DeviceEmulator& device = *bench.device;
  const auto& client = bench.client;
  ASSERT_EQ(client->requestReplyString("first", false, 1000), "ok");

  for (int round = 0; round < 3; ++round) {
    ASSERT_NO_FATAL_FAILURE(loseDevice(device, *client)) << round;
    testsupport::Watchdog watchdog("requests on a lost connection", std::chrono::seconds(20));
    struct Case {
      bool overrideTimeout;
      int timeoutMs;
    };
    for (const Case& c : {Case{false, 1000}, Case{true, -1}, Case{true, 60000}}) {
      auto refused = watchdog.run([&]() {
        RequestOutcome outcome;
        const std::string reply =
            client->requestReplyString("refused", c.overrideTimeout, c.timeoutMs, outcome);
        EXPECT_TRUE(reply.empty());
        return outcome;
      });
      const RequestOutcome outcome = refused.get();
      EXPECT_EQ(outcome.errorKind, RequestOutcome::kTransport) << c.timeoutMs;
      EXPECT_EQ(outcome.errorText, kDisconnectedText) << c.timeoutMs;
    }
    std::vector<RequestOutcome> series;
    client->requestSeries({"refused", "refused"}, series);
    ASSERT_EQ(series.size(), 2u);
    for (const RequestOutcome& outcome : series) EXPECT_EQ(outcome.errorText, kDisconnectedText);
    EXPECT_EQ(client->currentState(), ZmqClientImpl::kConnected);

    ASSERT_NO_FATAL_FAILURE(bringDeviceBack(device, *client)) << round;
    RequestOutcome probe;
    EXPECT_EQ(client->requestReplyString("probe", false, 1000, probe), "ok") << round;
    EXPECT_EQ(probe.errorKind, RequestOutcome::kNone) << probe.errorText;
    EXPECT_EQ(countText(device, "refused"), 0u) << round;
  }
}

// Requests of other threads that wait for the socket behind a request in flight when the device
// goes end at once with the reason, whatever their time-outs, and none of them is sent.
TEST(RequestClient, RequestsQueuedForTheSocketEndAtOnceWhenTheDeviceGoes) {
  AnsweringDevice bench;
  ASSERT_TRUE(bench.ready()) << "no free loopback address, or no answer";
  DeviceEmulator& device = *bench.device;
  const auto& client = bench.client;

  for (int round = 0; round < 4; ++round) {
    device.clearRequests();
    device.injectNext("", Reply::none());
    testsupport::Watchdog watchdog("requests queued on a lost connection",
                                   std::chrono::seconds(30));
    auto waiting = watchdog.run([&]() {
      RequestOutcome outcome;
      client->requestReplyString("waiting", true, 20000, outcome);
      return outcome;
    });
    ASSERT_TRUE(device.waitForRequests(1, linktest::kGenerous)) << round;
    constexpr int kQueued = 3;
    const int timeouts[kQueued] = {-1, 60000, 1000};
    std::atomic<pid_t> callers[kQueued] = {};
    std::vector<testsupport::Watchdog::Pending<RequestOutcome>> queued;
    for (int i = 0; i < kQueued; ++i) {
      queued.push_back(watchdog.run([&, i]() {
        callers[i] = testsupport::currentThreadId();
        RequestOutcome outcome;
        client->requestReplyString("queued", true, timeouts[i], outcome);
        return outcome;
      }));
    }
    for (const auto& caller : callers) {
      ASSERT_TRUE(watchdog.waitUntil([&]() { return testsupport::isAsleep(caller); })) << round;
    }
    const auto lost = std::chrono::steady_clock::now();
    device.stop();
    EXPECT_EQ(waiting.get().errorText, kDisconnectedText) << round;
    for (int i = 0; i < kQueued; ++i) {
      const RequestOutcome outcome = queued[i].get();
      EXPECT_EQ(outcome.errorKind, RequestOutcome::kTransport) << round << " " << timeouts[i];
      EXPECT_EQ(outcome.errorText, kDisconnectedText) << round << " " << timeouts[i];
    }
    // Well under the 20 s of the request in flight and the minute of the queued ones; the -1
    // one would never have returned.
    EXPECT_LT(std::chrono::steady_clock::now() - lost, std::chrono::seconds(5)) << round;

    ASSERT_NO_FATAL_FAILURE(bringDeviceBack(device, *client)) << round;
    EXPECT_EQ(client->requestReplyString("probe", false, 1000), "ok") << round;
    EXPECT_EQ(countText(device, "queued"), 0u) << round;
  }
}

// A new connect clears the loss of the connection before it: its first request goes out at once,
// although the monitor of the new socket has not reported it connected yet.
TEST(RequestClient, AConnectClearsTheLossOfTheEarlierConnection) {
  AnsweringDevice bench;
  ASSERT_TRUE(bench.ready()) << "no free loopback address, or no answer";
  DeviceEmulator& device = *bench.device;
  const auto& client = bench.client;
  for (int round = 0; round < 3; ++round) {
    ASSERT_NO_FATAL_FAILURE(loseDevice(device, *client)) << round;
    ASSERT_TRUE(device.start()) << round;
    std::string message;
    ASSERT_TRUE(client->connect(device.address(), 1000, message, linktest::kCommandPort));
    EXPECT_FALSE(client->monitor.isDisconnected()) << round;
    RequestOutcome outcome;
    EXPECT_EQ(client->requestReplyString("after connect", false, 1000, outcome), "ok")
        << round << " " << outcome.errorText;
  }
}

// The exchanges of a series are one step for other threads: a request that another thread makes
// while the first exchange waits for its reply goes out after the last one.
TEST(RequestClient, ASeriesIsOneStepForOtherThreads) {
  auto deviceHolder = linktest::startDevice();
  ASSERT_TRUE(deviceHolder) << "no free loopback address";
  DeviceEmulator& device = *deviceHolder;
  device.setHandler("", [](const Json::Value&, const std::string& text) {
    return text == "stop" ? Reply::raw("stopped").delayedBy(300) : Reply::raw("done " + text);
  });
  auto client = linktest::connectedClient(device.address());
  ASSERT_TRUE(client);
  for (int round = 0; round < 3; ++round) {
    device.clearRequests();
    testsupport::Watchdog watchdog("a series against another request", std::chrono::seconds(20));
    auto series = watchdog.run([&]() {
      std::vector<RequestOutcome> outcomes;
      client->requestSeries({"stop", "start"}, outcomes);
      return outcomes;
    });
    ASSERT_TRUE(device.waitForRequests(1, linktest::kGenerous)) << round;
    auto other = watchdog.run([&]() { return client->requestReplyString("status", false, 1000); });
    EXPECT_EQ(other.get(), "done status") << round;
    const std::vector<RequestOutcome> outcomes = series.get();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].errorKind, RequestOutcome::kNone) << outcomes[0].errorText;
    EXPECT_EQ(outcomes[1].errorKind, RequestOutcome::kNone) << outcomes[1].errorText;
    std::vector<std::string> order;
    for (const auto& entry : device.requests()) order.push_back(entry.bytes);
    EXPECT_EQ(order, (std::vector<std::string>{"stop", "start", "status"})) << round;
  }
}

TEST(RequestClient, ReconnectAndTwoClientsInOneProcess) {
  auto firstHolder = linktest::startDevice();
  ASSERT_TRUE(firstHolder) << "no free loopback address";
  DeviceEmulator& first = *firstHolder;
  auto secondHolder = linktest::startDevice();
  ASSERT_TRUE(secondHolder) << "no free loopback address";
  DeviceEmulator& second = *secondHolder;
  first.setHandler("", [](const Json::Value&, const std::string&) { return Reply::raw("A"); });
  second.setHandler("", [](const Json::Value&, const std::string&) { return Reply::raw("B"); });
  auto a = linktest::connectedClient(first.address());
  auto b = linktest::connectedClient(second.address());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->requestReplyString("x", false, 1000), "A");
  EXPECT_EQ(b->requestReplyString("x", false, 1000), "B");

  // Connect while connected disconnects first and then uses the new address.
  std::string message;
  ASSERT_TRUE(a->connect(second.address(), 1000, message, 5577));
  EXPECT_EQ(a->currentEndpoint(), "tcp://" + second.address() + ":5577");
  EXPECT_EQ(a->requestReplyString("x", false, 1000), "B");
  EXPECT_EQ(b->requestReplyString("x", false, 1000), "B");
}

}  // namespace
