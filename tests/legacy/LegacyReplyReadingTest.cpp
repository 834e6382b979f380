// How the older interface reads an ordinary reply frame: only a non-empty err_msg is a failure,
// an empty frame is "Empty response!", and a frame it cannot read fails with an empty text and
// one parse line on standard output.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "legacy/LegacyReplyReading.h"
#include "legacy/LegacyTestSupport.h"
#include "legacy/OrbiskDeviceImpl.h"

namespace vantrel {
namespace api {
namespace {

// Feeds the two reading steps hand-built input without any device: readLegacyReply gets raw
// frames, mostly these four bytes plus a body, and readCurrentConfigValue gets documents that are
// already parsed. The tests are mostly tables whose rows carry their own expected result, with the
// row name added to the checks so that a failing row can be found. Standard output is captured
// where the parse line is part of the expected behaviour.
const std::string kPrefix("\x5a\x01\x02\x7e", 4);

TEST(LegacyReplyReadingTest, FramesAreReadByTheErrMsgRuleAlone) {
  struct Case {
    const char* name;
    std::string frame;
    bool ok;
    std::string text;
    // Needed beside text, because an empty text alone does not tell success from an unreadable
    // frame. "one byte" expects ok false, no text and a parse line, while "device error" expects
    // its text "busy" and no line.
    bool parseLine;
  };
  const Case cases[] = {
      {"empty frame", "", false, "Empty response!", false},
      {"one byte", "x", false, "", true},
      {"three bytes", "{}}", false, "", true},
      {"prefix only", kPrefix, false, "", true},
      {"not JSON", kPrefix + "hello", false, "", true},
      {"array", kPrefix + "[1,2]", false, "", true},
      {"number", kPrefix + "5", false, "", true},
      {"empty err_msg", kPrefix + R"({"err_msg":""})", true, "", false},
      {"no err_msg", kPrefix + R"({"a":1})", true, "", false},
      {"err_code and err_status ignored",
       kPrefix + R"({"err_msg":"","err_code":4098,"err_status":false})", true, "", false},
      {"device error", kPrefix + R"({"err_msg":"busy","err_code":0})", false, "busy", false},
      {"err_msg of the wrong type", kPrefix + R"({"err_msg":{"a":1}})", false, "", true},
      {"text after the value", kPrefix + R"({"err_msg":""} trailing)", true, "", false},
  };
  for (const Case& c : cases) {
    Json::Value document;
    std::string text;
    legacy_test::StdoutCapture out;
    const bool ok = readLegacyReply(c.frame, document, text);
    // Taking the text ends the capture before the first check, so gtest's own failure messages go
    // to the real standard output and not into printed.
    const std::string printed = out.text();
    EXPECT_EQ(ok, c.ok) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    if (c.parseLine) {
      EXPECT_EQ(printed.rfind("Parse Json error with exception: ", 0), 0u) << c.name << printed;
      EXPECT_EQ(printed.back(), '\n') << c.name;
    } else {
      EXPECT_EQ(printed, "") << c.name;
    }
  }
}

TEST(LegacyReplyReadingTest, DeviceErrorKeepsTheParsedReply) {
  Json::Value document;
  std::string text;
  EXPECT_FALSE(readLegacyReply(kPrefix + R"({"err_msg":"no","x":3})", document, text));
  EXPECT_EQ(document["x"].asInt(), 3);
}

TEST(LegacyReplyReadingTest, CurrentConfigValueIsReadWithoutChangingTheReply) {
  Json::Value reply;
  reply["camera_config"]["current_idx"] = 1;
  reply["camera_config"]["configs"][0]["ScanExposureTime"] = 10;
  reply["camera_config"]["configs"][1]["ScanExposureTime"] = 20;
  const Json::Value before = reply;

  struct Case {
    const char* name;
    Json::Value index;
    std::string key;
    Json::Value expected;
  };
  const Case cases[] = {
      {"current group", 1, "ScanExposureTime", 20},
      {"first group", 0, "ScanExposureTime", 10},
      {"index beyond the groups", 2, "ScanExposureTime", Json::Value()},
      {"negative index", -1, "ScanExposureTime", Json::Value()},
      {"key the group lacks", 1, "Missing", Json::Value()},
  };
  for (const Case& c : cases) {
    Json::Value document = before;
    document["camera_config"]["current_idx"] = c.index;
    // Copied after the index is set, so the comparison below sees only what the read did. The
    // non-const operator[] of Json::Value adds a null member for a missing key, which this would
    // reveal.
    const Json::Value frozen = document;
    // Starts at 7 so that a read which left the output untouched would show. With index 2 and two
    // groups the result must be null, which asInt() turns into 0, and the status is still 0.
    Json::Value value(7);
    const ErrorStatus status = OrbiskDeviceImpl::readCurrentConfigValue(document, c.key, value);
    EXPECT_EQ(status.code, 0) << c.name;
    EXPECT_EQ(value, c.expected) << c.name;
    EXPECT_EQ(value.asInt(), c.expected.asInt()) << c.name;
    EXPECT_EQ(document, frozen) << c.name << ": a read must not insert members";
  }
}

TEST(LegacyReplyReadingTest, CurrentConfigOfTheWrongShapeFailsAsAnUnreadableReply) {
  struct Case {
    const char* name;
    const char* reply;
  };
  // Absent data reads as null with code 0 in the test above, but data of the wrong type is a
  // failure. Even the text "0" is not accepted as an index.
  const Case cases[] = {
      {"configs an object", R"({"camera_config":{"current_idx":0,"configs":{"a":1}}})"},
      {"camera_config a text", R"({"camera_config":"x"})"},
      {"index a text", R"({"camera_config":{"current_idx":"0","configs":[{}]}})"},
      {"group a number", R"({"camera_config":{"current_idx":0,"configs":[5]}})"},
  };
  for (const Case& c : cases) {
    Json::Value reply;
    ASSERT_TRUE(parseLegacyJson(c.reply, c.reply + std::strlen(c.reply), reply)) << c.name;
    Json::Value value;
    legacy_test::StdoutCapture out;
    const ErrorStatus status = OrbiskDeviceImpl::readCurrentConfigValue(reply, "k", value);
    EXPECT_EQ(status.code, ErrorStatus::STATUS_READ_FAILED) << c.name;
    EXPECT_EQ(status.message, "") << c.name;
    EXPECT_EQ(out.text().rfind("Parse Json error with exception: ", 0), 0u) << c.name;
  }
}

}  // namespace
}  // namespace api
}  // namespace vantrel
