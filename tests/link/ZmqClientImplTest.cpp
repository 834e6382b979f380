#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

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
