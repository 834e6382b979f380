// The framing every binary reader shares: where the JSON text of a capture-framed reply lies
// under each reader's rule for negative sizes, and the parts of a pattern-image reply.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "camera/ReplyFraming.h"

namespace vantrel {
namespace orbisk {
namespace {

std::string bigEndian(int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  return {static_cast<char>(bits >> 24), static_cast<char>(bits >> 16),
          static_cast<char>(bits >> 8), static_cast<char>(bits)};
}

// 20 unread bytes (the last four holding `early`), S, the section, L, 4 unread bytes, the JSON.
std::string captureFramed(int32_t sectionSize, const std::string& section, int32_t jsonLength,
                          const std::string& json, int32_t early = 0) {
  return std::string(16, '\0') + bigEndian(early) + bigEndian(sectionSize) + section +
         bigEndian(jsonLength) + "pad!" + json;
}

TEST(ReplyFramingTest, CaptureFramedJsonUnderEachRule) {
  using NS = NegativeSectionSize;
  using NL = NegativeJsonLength;
  struct Case {
    const char* name;
    std::string reply;
    NS section;
    NL length;
    bool found;
    std::string json;
  };
  const Case cases[] = {
      {"healthy", captureFramed(3, "abc", 2, "{}"), NS::kRefused, NL::kTakesRest, true, "{}"},
      {"length past the end is cut", captureFramed(0, "", 100, "{}"), NS::kRefused, NL::kTakesRest,
       true, "{}"},
      {"reply of 10 bytes", std::string(10, '\0'), NS::kMovesBack, NL::kTakesRest, false, ""},
      {"reply ending inside L", captureFramed(0, "", 2, "").substr(0, 26), NS::kMovesBack,
       NL::kTakesRest, false, ""},
      {"negative L, rest", captureFramed(0, "", -1, "{}x"), NS::kRefused, NL::kTakesRest, true,
       "{}x"},
      {"negative L, nothing", captureFramed(0, "", -1, "{}x"), NS::kMovesBack, NL::kTakesNothing,
       true, ""},
      // S = -8 moves the length back to byte 16, where `early` says 3: the text is the 3 bytes
      // from 24 on (those of L).
      {"negative S refused", captureFramed(-8, "", 0, "", 3), NS::kRefused, NL::kTakesRest, false,
       ""},
      {"negative S moves back", captureFramed(-8, "", 0, "", 3), NS::kMovesBack, NL::kTakesRest,
       true, std::string("\0\0\0", 3)},
      {"negative S before the reply", captureFramed(-1000, "", 2, "{}"), NS::kMovesBack,
       NL::kTakesRest, false, ""},
      {"S past the end", captureFramed(1000, "", 2, "{}"), NS::kMovesBack, NL::kTakesRest, false,
       ""},
      {"largest S", captureFramed(INT32_MAX, "", 2, "{}"), NS::kRefused, NL::kTakesRest, false, ""},
  };
  for (const Case& c : cases) {
    std::string_view json = "untouched";
    EXPECT_EQ(findCaptureReplyJson(c.reply, c.section, c.length, json), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(std::string(json), c.json) << c.name;
    }
  }
}

TEST(ReplyFramingTest, PatternImagePartsLieWhereTheJsonLengthSays) {
  PatternImageParts parts;
  EXPECT_FALSE(splitPatternImageReply(std::string(3, '\0'), parts)) << "no room for J";

  const std::string reply = bigEndian(2) + "{}" + "block";
  ASSERT_TRUE(splitPatternImageReply(reply, parts));
  EXPECT_EQ(parts.jsonLength, 2);
  EXPECT_EQ(parts.jsonText, "{}block") << "the readers take the first value from byte 4 on";
  EXPECT_EQ(parts.blockStart, 6);

  // The callers decide what a block outside the reply means; the position is only computed.
  ASSERT_TRUE(splitPatternImageReply(bigEndian(-10) + "{}", parts));
  EXPECT_EQ(parts.blockStart, -6);
  ASSERT_TRUE(splitPatternImageReply(bigEndian(INT32_MAX) + "{}", parts));
  EXPECT_EQ(parts.blockStart, int64_t{INT32_MAX} + 4) << "no 32-bit wrap";
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
