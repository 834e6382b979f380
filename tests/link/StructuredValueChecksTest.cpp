// The emulator's checks of values that are more than a number, at their borders: what a device
// takes must pass (regions that end at the border, times the library writes, names of 32
// bytes), what it refuses must not, each with the reason of its kind.

#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <memory>
#include <string>

#include "emulator/StructuredValueChecks.h"
#include "emulator/UserSetStore.h"

namespace {

using orbisk_emulator::kOutOfRange;
using orbisk_emulator::kWrongType;

// Text that does not parse is recorded as a failure and the test goes on with whatever value was
// left, so a mistyped row shows up with its own text.
Json::Value parse(const std::string& text) {
  Json::Value value;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
  return value;
}

// Each row's text is parsed and handed to the check named in the row, and the reason returned must
// equal the last column. The lambdas bind the limits beforehand, so that all checks take just the
// value.
TEST(StructuredValueChecks, RegionsListsAndTimesAreTakenWholeWithinTheirLimits) {
  // Width first, then height, as the rows on the whole image and one pixel beyond it show.
  const Json::Value image = parse("[1280, 1024]");
  const Json::Value profileMax = parse(R"({"maxWidth": 102.4, "maxHeight": 60})");
  const Json::Value profileMin = parse(R"({"minWidth": 5, "minHeight": 5})");
  const auto imageRegion = [&](const Json::Value& v) {
    return orbisk_emulator::refusalOfImageRegion(v, image);
  };
  // A null in place of the image size lifts the border, so X 5000 with width 5000 passes, but
  // numbers beyond 32 or 64 bits are still refused.
  const auto anyRegion = [](const Json::Value& v) {
    return orbisk_emulator::refusalOfImageRegion(v, Json::Value());
  };
  const auto profileRegion = [&](const Json::Value& v) {
    return orbisk_emulator::refusalOfProfileRegion(v, profileMax, profileMin);
  };
  const auto regionList = orbisk_emulator::refusalOfRegionList;
  // At most five times, each from 0.1 to 999 ms.
  const auto times = [](const Json::Value& v) {
    return orbisk_emulator::refusalOfExposureList(v, 5, 0.1, 999);
  };
  struct Case {
    const char* label;
    // A std::function, so that capturing lambdas and the plain function regionList fit in one
    // column.
    std::function<std::string(const Json::Value&)> check;
    std::string value;
    // Empty when the value is to be accepted.
    std::string refusal;
  };
  // A wrong shape, such as a missing or extra member or a text for a number, gives kWrongType; a
  // well-formed value beyond its limits gives kOutOfRange. X is the left edge: 1 + 1280 = 1281
  // passes the image's 1280. For profiles 97.4 + 5 = 102.4 just fits, an excess of 0.0000005 is
  // tolerated, and 97.4 + 5.1 = 102.5 is refused. Among the times, an empty text counts as out of
  // range and not as malformed, and so does a 1 with 400 zeros, which no double can hold.
  const Case cases[] = {
      {"region of the whole image", imageRegion,
       R"({"X": 0, "Y": 0, "Width": 1280, "Height": 1024})", ""},
      {"region of no size at the border", imageRegion,
       R"({"X": 1280, "Y": 1024, "Width": 0, "Height": 0})", ""},
      {"region one pixel too wide", imageRegion, R"({"X": 1, "Y": 0, "Width": 1280, "Height": 1})",
       kOutOfRange},
      {"region one pixel too high", imageRegion, R"({"X": 0, "Y": 1, "Width": 1, "Height": 1024})",
       kOutOfRange},
      {"region with a fifth member", imageRegion,
       R"({"X": 0, "Y": 0, "Width": 8, "Height": 8, "Z": 0})", kWrongType},
      {"region of a text", imageRegion, R"({"X": "0", "Y": 0, "Width": 8, "Height": 8})",
       kWrongType},
      {"region that is a list", imageRegion, "[0, 0, 8, 8]", kWrongType},
      {"region without an image", anyRegion, R"({"X": 5000, "Y": 0, "Width": 5000, "Height": 5})",
       ""},
      {"region beyond 64 bits", anyRegion,
       R"({"X": 1e19, "Y": 18446744073709551615, "Width": 5, "Height": 5})", kOutOfRange},
      {"region beyond 32 bits", anyRegion, R"({"X": 0, "Y": 0, "Width": 3000000000, "Height": 1})",
       kOutOfRange},
      {"profile region of the whole range", profileRegion,
       R"({"X": 0, "Width": 102.4, "Height": 60})", ""},
      {"profile region of the least size at the right end", profileRegion,
       R"({"X": 97.4, "Width": 5, "Height": 5})", ""},
      {"profile region within the tolerance", profileRegion,
       R"({"X": 97.4, "Width": 5.0000005, "Height": 5})", ""},
      {"profile region beyond the right end", profileRegion,
       R"({"X": 97.4, "Width": 5.1, "Height": 5})", kOutOfRange},
      {"profile region left of 0", profileRegion, R"({"X": -0.1, "Width": 10, "Height": 5})",
       kOutOfRange},
      {"profile region too narrow", profileRegion, R"({"X": 0, "Width": 4.9, "Height": 5})",
       kOutOfRange},
      {"profile region too high", profileRegion, R"({"X": 0, "Width": 10, "Height": 60.1})",
       kOutOfRange},
      {"profile region of a text", profileRegion, R"({"X": 0, "Width": "10", "Height": 5})",
       kWrongType},
      {"no areas", regionList, "[]", ""},
      {"one area", regionList, R"([{"X": 0, "Y": 0, "Width": 5, "Height": 5}])", ""},
      {"an area without a height", regionList, R"([{"X": 0, "Y": 0, "Width": 5}])", kWrongType},
      {"an area of negative width", regionList,
       R"([{"X": 0, "Y": 0, "Width": 5, "Height": 5}, {"X": 0, "Y": 0, "Width": -1, "Height": 5}])",
       kOutOfRange},
      {"areas that are an object", regionList, R"({"X": 0, "Y": 0, "Width": 5, "Height": 5})",
       kWrongType},
      {"times as the library writes them", times, R"("0.1ms,12.5ms,999ms")", ""},
      {"a time with a point and no decimals", times, R"("1.ms")", ""},
      {"five times", times, R"("1ms,2ms,3ms,4ms,5ms")", ""},
      {"times as numbers", times, "[5, 10.5]", ""},
      {"six times", times, R"("1ms,2ms,3ms,4ms,5ms,6ms")", kOutOfRange},
      {"a time too short", times, R"("0.05ms")", kOutOfRange},
      {"no time", times, R"("")", kOutOfRange},
      {"a time too long to read", times, R"("1)" + std::string(400, '0') + R"(ms")", kOutOfRange},
      {"a comma at the end", times, R"("5ms,")", kWrongType},
      {"a time without digits before the point", times, R"(".5ms")", kWrongType},
      {"a blank between", times, R"("5ms, 10ms")", kWrongType},
      {"another unit", times, R"("5MS")", kWrongType},
      {"a text among numbers", times, R"([5, "10"])", kWrongType},
      {"a number", times, "5", kWrongType},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.check(parse(c.value)), c.refusal) << c.label;
  }
}

// A group name is valid UTF-8 (a writer lists the bytes of a broken sequence as one replacement
// character, so two such names would be listed alike and neither could be named again). On a
// device of the current interface it is one the library's own check takes as it is, so that the
// library can select, rename and delete every group the device holds; on one of the older
// interface, whose library only checks the length, any name of 1 to 32 bytes.
TEST(StructuredValueChecks, GroupNamesAreThoseTheLibrarySendsAsTheyAre) {
  // The two flags differ only in the rows with ASCII white space at the front, which the older
  // interface takes and the current one refuses.
  struct Case {
    const char* label;
    std::string name;
    bool accepted;        // by the current interface's devices
    bool legacyAccepted;  // by the older interface's
  };
  // Length is counted in bytes, trailing blanks included, so 32 letters and a blank make 33 and
  // are refused. A no-break space at the front is two bytes of UTF-8 and does not count as a
  // leading blank. The literal with two-byte characters is split before its "e" because a hex
  // escape takes in every hex digit that follows it. The highest accepted sequence, f4 8f bf bf,
  // is U+10FFFF; f4 90 80 80 would be 0x110000. Overlong forms are refused although their bits
  // spell an ordinary character: c0 af would be a slash.
  const Case cases[] = {
      {"plain", "Bright", true, true},
      {"32 bytes", std::string(32, 'n'), true, true},
      {"trailing blanks", "Night shift  ", true, true},
      {"an inner blank", "My set", true, true},
      {"a no-break space first", "\xc2\xa0set", true, true},
      {"two-byte characters",
       "Gr\xc3\xb6\xc3\x9f"
       "e",
       true, true},
      {"a four-byte character", "\xf0\x9f\x93\xb7", true, true},
      {"the last character", "\xf4\x8f\xbf\xbf", true, true},
      {"empty", "", false, false},
      {"33 bytes", std::string(33, 'n'), false, false},
      {"32 bytes and a trailing blank", std::string(32, 'n') + " ", false, false},
      {"a leading blank", " Bright", false, true},
      {"two leading blanks", "  lead", false, true},
      {"a leading tab", "\tBright", false, true},
      {"a leading line break", "\nBright", false, true},
      {"blanks only", "  ", false, true},
      {"byte 0xff", "\xff", false, false},
      {"byte 0xfe", "\xfe", false, false},
      {"a lone continuation byte", "\xa0set", false, false},
      {"a character cut short", "Gr\xc3", false, false},
      {"a lead byte before a letter", "\xc3x", false, false},
      {"an overlong slash", "\xc0\xaf", false, false},
      {"an overlong three-byte form", "\xe0\x80\xaf", false, false},
      {"a UTF-16 surrogate half", "\xed\xa0\x80", false, false},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", false, false},
      {"a five-byte form", "\xf8\x88\x80\x80\x80", false, false},
  };
  // Both checks run on every row, and a mismatch does not stop the loop, so one run shows all the
  // rows that differ, by label.
  for (const Case& c : cases) {
    EXPECT_EQ(orbisk_emulator::isAcceptedConfigName(c.name), c.accepted) << c.label;
    EXPECT_EQ(orbisk_emulator::isAcceptedLegacyConfigName(c.name), c.legacyAccepted) << c.label;
  }
}

}  // namespace
