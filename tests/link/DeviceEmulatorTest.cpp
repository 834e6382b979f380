#include <gtest/gtest.h>
#include <json/json.h>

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
