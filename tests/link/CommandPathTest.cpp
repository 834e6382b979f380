/*
 * Runs executeCommand against a DeviceEmulator on a loopback address and checks the bytes it
 * sends, the document it returns and the status it makes of good, refused, malformed and absent
 * replies. The CommandPath fixture holds the emulated device and a client; a test calls connect()
 * first, then either run(), which sets the device's next reply and sends a command, or
 * executeCommand with handlers of its own. Where the reason for a parse error comes from jsoncpp's
 * report, the expected text is obtained by parsing the same input here. The tests at the end need
 * no device.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include "emulator/DeviceEmulator.h"
#include "link/CommandPath.h"
#include "link/LinkTestSupport.h"
#include "link/StatusMessages.h"

using orbisk_emulator::DeviceEmulator;
using orbisk_emulator::Reply;
using vantrel::ZmqClientImpl;
using vantrel::orbisk::connectionErrorStatus;
using vantrel::orbisk::ErrorStatus;
using vantrel::orbisk::executeCommand;

namespace {

// Ends in a space, so cutting it off a message leaves the bare reason.
const std::string kParsePrefix =
    "The following error was encountered when parsing the message from the device: ";

// What jsoncpp's default reader makes of `text`: the document and its error report.
Json::Value parse(const std::string& text, std::string* report = nullptr) {
  Json::Value value;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  // The result is not checked, since broken text is a wanted input: a failure shows in errors,
  // which jsonReaderReport hands on.
  reader->parse(text.data(), text.data() + text.size(), &value, &errors);
  if (report) *report = errors;
  return value;
}

// Asking the linked jsoncpp for its report keeps the expected texts right even if the library
// words its errors differently.
std::string jsonReaderReport(const std::string& text) {
  std::string report;
  parse(text, &report);
  return report;
}

Json::Value command(const char* name) {
  Json::Value request(Json::objectValue);
  request["cmd"] = name;
  return request;
}

class CommandPath : public ::testing::Test {
 protected:
  void connect() {
    device = linktest::startDevice();
    ASSERT_TRUE(device) << "no free loopback address";
    client = linktest::connectedClient(device->address());
    ASSERT_TRUE(client);
  }
  // The reply is set before the command goes out, because executeCommand waits for the answer. out
  // receives the document on failure too, so a test can check what was left in it.
  ErrorStatus run(const Reply& reply, const std::string& member = "", Json::Value* out = nullptr) {
    device->injectNext("", reply);
    Json::Value document;
    ErrorStatus status = executeCommand(client, command("Probe"), document, member);
    if (out) *out = document;
    return status;
  }

  // Members are destroyed in reverse order, so the fixture lets go of the client before the device
  // it talks to.
  std::unique_ptr<DeviceEmulator> device;
  std::shared_ptr<ZmqClientImpl> client;
};

TEST_F(CommandPath, WritesRequestWithDefaultStreamWriterAndParsesReply) {
  connect();
  Json::Value request = command("GetCameraParams");
  request["property_name"] = "ExposureTime";
  request["a_first"] = 1;
  // Echoing a request member shows both that the device could read the request and that the
  // reply's members reach the caller.
  device->setHandler("GetCameraParams", [](const Json::Value& req, const std::string&) {
    Json::Value members(Json::objectValue);
    members["echo"] = req["property_name"];
    return Reply::ok(members);
  });
  Json::Value reply;
  const ErrorStatus status = executeCommand(client, request, reply, "");
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(status.message, "");
  EXPECT_EQ(reply["echo"].asString(), "ExposureTime");
  // Asserted, because the next check indexes the first request.
  ASSERT_EQ(device->requests().size(), 1u);
  // jsoncpp keeps object members sorted by name, so a_first is written first although it was added
  // last.
  EXPECT_EQ(device->requests()[0].bytes,
            "{\n\t\"a_first\" : 1,\n\t\"cmd\" : \"GetCameraParams\",\n\t\"property_name\" : "
            "\"ExposureTime\"\n}");
}

TEST_F(CommandPath, StatusMapping) {
  connect();
  struct Case {
    const char* name;
    std::string replyJson;
    std::string member;
    int code;
    std::string message;
  };
  // The rules apply in this order. A false err_status in the named member gives -11 and "Failed to
  // execute frame_start.", followed by a space and err_msg if err_msg is present, even when it is
  // empty. Otherwise a non-empty err_msg gives -2 with err_code 4098 and -11 with another code or
  // none. An err_code without a message is no error: {"err_code":4098} gives 0.
  const Case cases[] = {
      {"healthy", R"({"err_code":0,"err_msg":""})", "", 0, ""},
      {"no status members", R"({"data":1})", "", 0, ""},
      {"empty err_msg with 4098", R"({"err_code":4098,"err_msg":""})", "", 0, ""},
      {"err_msg with 4098", R"({"err_code":4098,"err_msg":"T"})", "", -2, "T"},
      {"err_msg with other code", R"({"err_code":7,"err_msg":"T"})", "", -11, "T"},
      {"err_msg without code", R"({"err_msg":"T"})", "", -11, "T"},
      {"err_code alone", R"({"err_code":4098})", "", 0, ""},
      {"member err_status false with err_msg",
       R"({"acquisition_start":{"err_status":false},"err_msg":"T"})", "acquisition_start", -11,
       "Failed to execute acquisition_start. T"},
      {"member err_status false without err_msg", R"({"acquisition_start":{"err_status":false}})",
       "acquisition_start", -11, "Failed to execute acquisition_start."},
      {"member err_status false with empty err_msg",
       R"({"frame_start":{"err_status":false},"err_msg":""})", "frame_start", -11,
       "Failed to execute frame_start. "},
      {"err_status wins over 4098",
       R"({"frame_start":{"err_status":false},"err_msg":"T","err_code":4098})", "frame_start", -11,
       "Failed to execute frame_start. T"},
      {"member err_status true falls through",
       R"({"frame_start":{"err_status":true},"err_msg":"T","err_code":4098})", "frame_start", -2,
       "T"},
      {"member err_status true and no err_msg", R"({"frame_start":{"err_status":true}})",
       "frame_start", 0, ""},
      {"member err_status false ignored without member name",
       R"({"frame_start":{"err_status":false}})", "", 0, ""},
      {"member err_status false ignored without member name, err_msg set",
       R"({"frame_start":{"err_status":false},"err_msg":"T"})", "", -11, "T"},
      {"member named but absent", R"({"err_msg":"T","err_code":4098})", "acquisition_stop", -2,
       "T"},
      {"member not an object", R"({"acquisition_stop":5})", "acquisition_stop", 0, ""},
      {"text after the document is ignored", R"({"err_msg":"T"} trailing words)", "", -11, "T"},
  };
  for (const auto& c : cases) {
    Json::Value reply;
    const ErrorStatus status = run(Reply::raw(linktest::prefixed(c.replyJson)), c.member, &reply);
    EXPECT_EQ(status.code, c.code) << c.name;
    EXPECT_EQ(status.message, c.message) << c.name;
    // A status other than 0 still hands the parsed document to the caller.
    EXPECT_EQ(reply, parse(c.replyJson)) << c.name << ": reply holds the parsed document";
  }
}

TEST_F(CommandPath, MalformedRepliesAreParseErrors) {
  connect();
  // 5000 open brackets exceed jsoncpp's default nesting limit of 1000. The reader signals that by
  // throwing and not through its error text, and executeCommand has to turn it into a status.
  std::string deep(5000, '[');
  struct Case {
    const char* name;
    std::string frame;
    std::string member;
    std::string reasonStart;  // empty: any non-empty reason
  };
  // A frame under four bytes has no complete prefix and gives "invalid string position"; exactly
  // four leave an empty text for jsoncpp to reject. The three-byte case passes its length, as the
  // string would otherwise end at the first zero byte.
  const Case cases[] = {
      {"zero-length frame", "", "", "invalid string position"},
      {"one byte", "\x01", "", "invalid string position"},
      {"three bytes", std::string("\x00\x00\x00", 3), "", "invalid string position"},
      {"prefix only", "\x5a\x01\x02\x7e", "", jsonReaderReport("")},
      {"not JSON", linktest::prefixed("hello"), "", jsonReaderReport("hello")},
      {"truncated JSON", linktest::prefixed("{\"err_msg\":\"T"), "",
       jsonReaderReport("{\"err_msg\":\"T")},
      {"array", linktest::prefixed("[1,2]"), "", "the reply is not a JSON object"},
      {"number", linktest::prefixed("42"), "", "the reply is not a JSON object"},
      {"string", linktest::prefixed("\"x\""), "", "the reply is not a JSON object"},
      {"err_msg is an object", linktest::prefixed(R"({"err_msg":{"a":1}})"), "", ""},
      {"err_code is text", linktest::prefixed(R"({"err_msg":"T","err_code":"4098"})"), "", ""},
      {"err_status is text", linktest::prefixed(R"({"frame_start":{"err_status":"no"}})"),
       "frame_start", ""},
      {"nested too deeply", linktest::prefixed(deep), "", ""},
  };
  for (const auto& c : cases) {
    const ErrorStatus status = run(Reply::raw(c.frame), c.member);
    EXPECT_EQ(status.code, ErrorStatus::STATUS_MESSAGE_PARSE_ERROR) << c.name;
    // rfind from position 0 can match only at the start, so this tests for the prefix. It is
    // asserted because substr below throws on a message shorter than the prefix.
    ASSERT_EQ(status.message.rfind(kParsePrefix, 0), 0u) << c.name << ": " << status.message;
    const std::string reason = status.message.substr(kParsePrefix.size());
    EXPECT_FALSE(reason.empty()) << c.name;
    if (!c.reasonStart.empty()) {
      // Compares the whole reason, not just its beginning.
      EXPECT_EQ(reason, c.reasonStart) << c.name;
    }
  }
}

TEST_F(CommandPath, TransportFailures) {
  connect();
  // Passed to commands that get no answer, to show that they leave the caller's document alone.
  Json::Value untouched(Json::objectValue);
  untouched["keep"] = true;
  Json::Value reply = untouched;
  // The command runs into the timeout, but the client must stay connected, as the next command
  // still has to reach the device.
  device->injectNext("", Reply::none());
  ErrorStatus status = executeCommand(client, command("Probe"), reply, "");
  EXPECT_EQ(status.code, ErrorStatus::STATUS_TIMEOUT);
  EXPECT_EQ(status.message, "Command execution timed out.");
  EXPECT_EQ(reply, untouched);

  // The device's handler disconnects the client while its request waits for the reply.
  device->setHandler("Drop", [this](const Json::Value&, const std::string&) {
    client->disconnect();
    return Reply::none();
  });
  status = executeCommand(client, command("Drop"), reply, "");
  EXPECT_EQ(status.code, ErrorStatus::STATUS_DEVICE_ERROR);
  EXPECT_EQ(status.message, "Device is disconnected, please check the device status.");
  EXPECT_EQ(reply, untouched);

  // The client is already disconnected here, which gives another status than losing the connection
  // during the wait above.
  status = executeCommand(client, command("Probe"), "");
  EXPECT_EQ(status.code, ErrorStatus::STATUS_INVALID_DEVICE);
  EXPECT_EQ(status.message, "Invalid device. Please use connect() to connect to a device.");
  // The one Probe counted is the first, which timed out.
  EXPECT_EQ(device->countRequests("Probe"), 1u) << "nothing is sent while disconnected";
}

TEST(CommandPathStatus, ConnectionErrorStatusTable) {
  struct Case {
    int kind;
    int code;
    const char* message;
  };
  // Kinds 1 and 2 give the disconnect and timeout texts that TransportFailures sees; unknown
  // kinds, here 3 and -1, count as no error.
  const Case cases[] = {
      {0, 0, ""},
      {1, -2, "Device is disconnected, please check the device status."},
      {2, -9, "Command execution timed out."},
      {3, 0, ""},
      {-1, 0, ""},
  };
  for (const auto& c : cases) {
    const ErrorStatus status = connectionErrorStatus(c.kind);
    EXPECT_EQ(status.code, c.code) << "kind " << c.kind;
    EXPECT_EQ(status.message, c.message) << "kind " << c.kind;
  }
}

// A null client must be caught before it is used, and gives the same code as a client that has
// disconnected.
TEST(CommandPathStatus, NullClientIsAnInvalidDevice) {
  const ErrorStatus status = executeCommand(nullptr, command("Probe"), "");
  EXPECT_EQ(status.code, ErrorStatus::STATUS_INVALID_DEVICE);
}

}  // namespace
