#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "emulator/DeviceEmulator.h"
#include "link/LinkTestSupport.h"

using orbisk_emulator::DeviceEmulator;
using orbisk_emulator::Reply;

namespace {

// The JSON document of a reply frame (after its 4-byte prefix); null when there is none.
Json::Value replyDocument(const std::string& frame) {
  Json::Value value;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (frame.size() >= 4)
    reader->parse(frame.data() + 4, frame.data() + frame.size(), &value, &errors);
  return value;
}

TEST(DeviceEmulator, DefaultsInjectionsAndUnknownCommands) {
  auto deviceHolder = linktest::startDevice();
  ASSERT_TRUE(deviceHolder) << "no free loopback address";
  DeviceEmulator& device = *deviceHolder;
  auto client = linktest::connectedClient(device.address());
  ASSERT_TRUE(client);
  auto ask = [&](const std::string& cmd) {
    return client->requestReplyString("{\"cmd\":\"" + cmd + "\"}", false, 1000);
  };
  auto json = replyDocument;

  const std::string info = ask("GetCameraInfo");
  ASSERT_GE(info.size(), 4u);
  EXPECT_NE(info.substr(0, 4), std::string(4, '\0')) << "the prefix is not zero";
  EXPECT_EQ(json(info)["camera_info"]["ipAddress"].asString(), device.address());
  EXPECT_EQ(json(info)["err_msg"].asString(), "");

  EXPECT_FALSE(json(ask("NoSuchCommand"))["err_msg"].asString().empty());

  // Injected replies are used once, in order, and only by a matching command.
  device.injectNext("Other", Reply::raw("for other"));
  device.injectNext("", Reply::raw("for any"));
  EXPECT_EQ(ask("GetCameraInfo"), "for any");
  EXPECT_EQ(ask("Other"), "for other");
  EXPECT_EQ(json(ask("Other"))["err_msg"].asString().empty(), false);

  const auto log = device.requests();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].bytes, "{\"cmd\":\"GetCameraInfo\"}");
  EXPECT_EQ(log[0].cmd, "GetCameraInfo");
  EXPECT_EQ(log[0].json["cmd"].asString(), "GetCameraInfo");
  for (size_t i = 1; i < log.size(); ++i) EXPECT_LE(log[i - 1].arrival, log[i].arrival);
  device.clearRequests();
  EXPECT_TRUE(device.requests().empty());
  EXPECT_FALSE(device.waitForRequests(1, std::chrono::milliseconds(50)));
}

// A handler that throws all the same answers as a device would: an error in the device's words,
// never the exception's text; the emulator goes on serving.
TEST(DeviceEmulator, AFailingHandlerIsADeviceErrorWithoutItsExceptionText) {
  auto deviceHolder = linktest::startDevice();
  ASSERT_TRUE(deviceHolder) << "no free loopback address";
  DeviceEmulator& device = *deviceHolder;
  auto client = linktest::connectedClient(device.address());
  ASSERT_TRUE(client);
  // jsoncpp's own failure: a member looked up in an array.
  device.setHandler("Standard", [](const Json::Value& request, const std::string&) {
    return Reply::ok(request["no"]["such"]);
  });
  device.setHandler("Thrown", [](const Json::Value&, const std::string&) -> Reply {
    throw std::runtime_error("secret detail");
  });
  device.setHandler("Other", [](const Json::Value&, const std::string&) -> Reply { throw 7; });
  for (const char* request :
       {R"({"cmd":"Standard","no":[1]})", R"({"cmd":"Thrown"})", R"({"cmd":"Other"})"}) {
    const Json::Value reply = replyDocument(client->requestReplyString(request, false, 1000));
    EXPECT_EQ(reply["err_code"].asInt(), 1) << request;
    EXPECT_EQ(reply["err_msg"].asString(), orbisk_emulator::kHandlerFailed) << request;
  }
  EXPECT_FALSE(client->requestReplyString(R"({"cmd":"GetCameraInfo"})", false, 1000).empty());
}

// A request of exactly `size` bytes (at least about 40) with this cmd and number.
std::string requestOfSize(const std::string& cmd, int number, size_t size) {
  const std::string head =
      "{\"cmd\":\"" + cmd + "\",\"n\":" + std::to_string(number) + ",\"pad\":\"";
  const std::string tail = "\"}";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// The log holds the newest requests within its bound, and the counts take in every request, also
// those it has dropped: a program that serves for days holds none of them.
TEST(DeviceEmulator, TheLogHoldsTheNewestRequestsWithinItsBoundAndCountsThemAll) {
  struct Case {
    const char* name;
    size_t boundRequests;
    size_t boundBytes;
    size_t requestBytes;
    size_t held;
  };
  constexpr size_t kDefaultRequests = DeviceEmulator::kDefaultLogRequests;
  constexpr size_t kDefaultBytes = DeviceEmulator::kDefaultLogBytes;
  const Case cases[] = {
      {"the default bound", kDefaultRequests, kDefaultBytes, 100, 30},
      {"5 requests", 5, kDefaultBytes, 100, 5},
      {"3000 bytes", kDefaultRequests, 3000, 1000, 3},
      {"a request alone above the byte bound", kDefaultRequests, 500, 1000, 1},
      {"the log off", 0, 0, 100, 0},
  };
  constexpr int kSent = 30;
  auto deviceHolder = linktest::startDevice();
  ASSERT_TRUE(deviceHolder) << "no free loopback address";
  DeviceEmulator& device = *deviceHolder;
  auto client = linktest::connectedClient(device.address());
  ASSERT_TRUE(client);
  for (const Case& c : cases) {
    device.setRequestLogBound(c.boundRequests, c.boundBytes);
    device.clearRequests();
    for (int i = 0; i < kSent; ++i) {
      const std::string request = requestOfSize(i % 2 == 0 ? "Even" : "Odd", i, c.requestBytes);
      ASSERT_FALSE(client->requestReplyString(request, false, 1000).empty()) << c.name;
    }
    const auto held = device.requests();
    ASSERT_EQ(held.size(), c.held) << c.name;
    for (size_t i = 0; i < held.size(); ++i) {
      EXPECT_EQ(held[i].json["n"].asInt(), static_cast<int>(kSent - c.held + i)) << c.name;
      EXPECT_EQ(held[i].bytes.size(), c.requestBytes) << c.name;
    }
    EXPECT_EQ(device.countRequests(""), static_cast<size_t>(kSent)) << c.name;
    EXPECT_EQ(device.countRequests("Even"), static_cast<size_t>(kSent / 2)) << c.name;
    EXPECT_EQ(device.countRequests("Odd"), static_cast<size_t>(kSent / 2)) << c.name;
    EXPECT_TRUE(device.waitForRequests(kSent, std::chrono::milliseconds(0))) << c.name;
    EXPECT_TRUE(device.waitForRequests(kSent / 2, std::chrono::milliseconds(0), "Odd")) << c.name;
  }

  // A lower bound applies to what the log holds at once.
  device.setRequestLogBound(kDefaultRequests, kDefaultBytes);
  device.clearRequests();
  for (int i = 0; i < 10; ++i)
    client->requestReplyString(requestOfSize("Even", i, 100), false, 1000);
  device.setRequestLogBound(4, kDefaultBytes);
  const auto held = device.requests();
  ASSERT_EQ(held.size(), 4u);
  EXPECT_EQ(held.front().json["n"].asInt(), 6);
  EXPECT_EQ(device.countRequests("Even"), 10u);
}

// A client that invents a new command name for every request makes the counts no longer: names
// beyond the counted ones are counted among the requests the log holds, while the commands the
// device serves keep their counts.
TEST(DeviceEmulator, InventedCommandNamesDoNotGrowTheCounts) {
  auto deviceHolder = linktest::startDevice();
  ASSERT_TRUE(deviceHolder) << "no free loopback address";
  DeviceEmulator& device = *deviceHolder;
  auto client = linktest::connectedClient(device.address());
  ASSERT_TRUE(client);
  const std::string longName(DeviceEmulator::kCountedCmdBytes + 1, 'L');
  auto send = [&](const std::string& cmd) {
    return !client->requestReplyString("{\"cmd\":\"" + cmd + "\"}", false, 1000).empty();
  };
  for (bool logOn : {true, false}) {
    device.setRequestLogBound(logOn ? DeviceEmulator::kDefaultLogRequests : 0,
                              DeviceEmulator::kDefaultLogBytes);
    device.clearRequests();
    for (size_t i = 0; i < DeviceEmulator::kCountedCmds + 3; ++i) {
      ASSERT_TRUE(send("Invented" + std::to_string(i)));
    }
    ASSERT_TRUE(send(longName));
    ASSERT_TRUE(send("GetCameraInfo"));
    const size_t held = logOn ? 1 : 0;
    const std::string where = logOn ? "log on" : "log off";
    EXPECT_EQ(device.countRequests(""), DeviceEmulator::kCountedCmds + 5) << where;
    EXPECT_EQ(device.countRequests("Invented0"), 1u) << where;
    EXPECT_EQ(device.countRequests("Invented" + std::to_string(DeviceEmulator::kCountedCmds + 2)),
              held)
        << where;
    EXPECT_EQ(device.countRequests(longName), held) << where;
    // A command the device serves is counted by name all the same.
    EXPECT_EQ(device.countRequests("GetCameraInfo"), 1u) << where;
  }
}

TEST(DeviceEmulator, GoesAwayAndComesBackOnTheSameAddress) {
  auto deviceHolder = linktest::startDevice();
  ASSERT_TRUE(deviceHolder) << "no free loopback address";
  DeviceEmulator& device = *deviceHolder;
  EXPECT_TRUE(device.running());
  DeviceEmulator rival(device.address());
  EXPECT_FALSE(rival.start()) << "the address is taken";
  device.stop();
  EXPECT_FALSE(device.running());
  ASSERT_TRUE(device.start());
  auto client = linktest::connectedClient(device.address());
  ASSERT_TRUE(client);
  EXPECT_FALSE(client->requestReplyString("{\"cmd\":\"GetCameraInfo\"}", false, 1000).empty());
}

}  // namespace
