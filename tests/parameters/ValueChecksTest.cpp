/*
 * Tests the checks that judge a value against its limits, using plain arguments and no device.
 * Each test is a table or short list of inputs, and expectStatus compares both the code and the
 * full message. Where a function makes several checks, some rows break more than one rule, so that
 * the message shows which check ran first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "parameters/ValueChecks.h"

namespace vantrel {
namespace orbisk {
namespace {

constexpr int kOk = ErrorStatus::STATUS_SUCCESS;
constexpr int kOut = ErrorStatus::STATUS_OUT_OF_RANGE;

struct Expected {
  int code;
  std::string message;
};

// The label names the failing row, which the line number alone cannot do for checks made in a
// loop.
void expectStatus(const ErrorStatus& status, const Expected& expected, const std::string& label) {
  EXPECT_EQ(status.code, expected.code) << label;
  EXPECT_EQ(status.message, expected.message) << label;
}

TEST(CheckValueRange, BoundsAndText) {
  struct Case {
    const char* label;
    int value, min, max;
    Expected expected;
  };
  // Both limits are inclusive. Inverted limits get no message of their own here: 5 is below the
  // minimum of 10, so the ordinary range text appears with the limits as given.
  const Case cases[] = {
      {"inside", 5, 0, 10, {kOk, ""}},
      {"at min", 0, 0, 10, {kOk, ""}},
      {"at max", 10, 0, 10, {kOk, ""}},
      {"below",
       -1,
       0,
       10,
       {kOut, "The valid range of parameter is from 0 to 10. Please check the input value."}},
      {"above",
       11,
       0,
       10,
       {kOut, "The valid range of parameter is from 0 to 10. Please check the input value."}},
      {"inverted limits",
       5,
       10,
       0,
       {kOut, "The valid range of parameter is from 10 to 0. Please check the input value."}},
      {"negative limits",
       -3,
       -2,
       7,
       {kOut, "The valid range of parameter is from -2 to 7. Please check the input value."}},
  };
  for (const Case& c : cases)
    expectStatus(checkValueRange(c.value, c.min, c.max), c.expected, c.label);
}

TEST(CheckFloatValueRange, ToleranceOrderAndText) {
  const std::string range0to10 =
      "The valid range of parameter is from 0.000000 to 10.000000. Please check the input value.";
  struct Case {
    const char* label;
    double value, min, max;
    Expected expected;
  };
  // A value 0.0000005 past a limit is accepted and one 0.00001 past it is refused. The limits are
  // compared with a tolerance too: a minimum of 10.0000005 over a maximum of 10 does not count as
  // inverted, so 5 fails on the range, and the text shows the minimum rounded to six decimals.
  // Comparisons with nan are false, so a test for "below or above" alone would let it through.
  const Case cases[] = {
      {"inside", 5, 0, 10, {kOk, ""}},
      {"within tolerance above", 10.0000005, 0, 10, {kOk, ""}},
      {"within tolerance below", -0.0000005, 0, 10, {kOk, ""}},
      {"beyond tolerance above", 10.00001, 0, 10, {kOut, range0to10}},
      {"beyond tolerance below", -0.00001, 0, 10, {kOut, range0to10}},
      {"inverted limits", 5, 10, 0, {kOut, "Invalid parameter input."}},
      {"limits equal within tolerance, value outside",
       5,
       10.0000005,
       10,
       {kOut,
        "The valid range of parameter is from 10.000001 to 10.000000. Please check the input "
        "value."}},
      {"nan", std::nan(""), 0, 10, {kOut, range0to10}},
  };
  for (const Case& c : cases) {
    expectStatus(checkFloatValueRange(c.value, c.min, c.max), c.expected, c.label);
  }
}

TEST(CheckEnum, ByValueAndByExactName) {
  // The values have a gap at 2, so a check between the lowest and the highest would wrongly accept
  // it. The value has to be in the map.
  const std::map<std::string, int> options{{"Off", 0}, {"Weak", 1}, {"Strong", 3}};
  const Expected bad{kOut, "Invalid enum input."};
  expectStatus(checkEnumValue(3, options), {kOk, ""}, "value 3");
  expectStatus(checkEnumValue(2, options), bad, "value 2");
  expectStatus(checkEnumValue(0, {}), bad, "empty map");
  expectStatus(checkEnumName("Weak", options), {kOk, ""}, "Weak");
  expectStatus(checkEnumName("weak", options), bad, "weak");
  expectStatus(checkEnumName("", options), bad, "empty name");
}

TEST(CheckRoi, ImageBorderAndOverflow) {
  const Size max{1920, 1200};
  const std::string text =
      "The maximum image size is width : 1920, height : 1200. Please check the input roi value.";
  // In the wrapping rows 2 + (2^64 - 1) comes out as 1 and 5 + (2^64 - 3) as 2. Both would look
  // well inside the image if the sums were simply compared with the maximum.
  const uint64_t huge = std::numeric_limits<uint64_t>::max();
  struct Case {
    const char* label;
    ROI roi;
    Expected expected;
  };
  // Touching the border is allowed: 20 + 1900 = 1920 and 100 + 1100 = 1200. An empty region may
  // even start at the far corner, but an origin of 1921 is refused although its width is 0.
  const Case cases[] = {
      {"whole image", {0, 0, 1920, 1200}, {kOk, ""}},
      {"ends at border", {20, 100, 1900, 1100}, {kOk, ""}},
      {"zero size", {1920, 1200, 0, 0}, {kOk, ""}},
      {"one too wide", {1, 0, 1920, 1200}, {kOut, text}},
      {"one too high", {0, 1, 1920, 1200}, {kOut, text}},
      {"origin outside", {1921, 0, 0, 0}, {kOut, text}},
      // x + width wraps around in 64 bits; it must not pass as a small sum.
      {"width wraps", {2, 0, huge, 10}, {kOut, text}},
      {"height wraps", {0, 5, 10, huge - 2}, {kOut, text}},
  };
  for (const Case& c : cases) expectStatus(checkRoi(c.roi, max), c.expected, c.label);
}

TEST(CheckProfileRoi, EdgesAndText) {
  const SizeF max(100, 50);
  const SizeF min(5, 10);
  const std::string text =
      "The maximum profiler size is width : 100.000000, height : 50.000000. The minimum profiler "
      "size is width : 5.000000, height : 10.000000. Please check the input roi value.";
  struct Case {
    const char* label;
    ProfileROI roi;
    Expected expected;
  };
  // The first number is the centre, so half the width lies on each side. Centre 10 with width 30
  // starts at 10 - 15 = -5, and centre 90 with width 30 ends at 90 + 15 = 105, past 100. Height is
  // held to both 10 and 50, each inclusive.
  const Case cases[] = {
      {"whole range", {50, 100, 50}, {kOk, ""}},
      {"minimum height", {50, 10, 10}, {kOk, ""}},
      {"width below minimum is not tested", {50, 1, 20}, {kOk, ""}},
      {"left edge below zero", {10, 30, 20}, {kOut, text}},
      {"right edge beyond max", {90, 30, 20}, {kOut, text}},
      {"too high", {50, 10, 51}, {kOut, text}},
      {"too low", {50, 10, 9}, {kOut, text}},
      {"nan centre", {std::nan(""), 10, 20}, {kOut, text}},
  };
  for (const Case& c : cases) expectStatus(checkProfileRoi(c.roi, max, min), c.expected, c.label);
}

TEST(CheckRangeInput, OrderOfChecks) {
  const std::string range =
      "The valid range of parameter is from 0 to 100. Please check the "
      "input value.";
  const int intMax = std::numeric_limits<int>::max();
  const int intMin = std::numeric_limits<int>::min();
  struct Case {
    const char* label;
    Range<int> value;
    int minRange;
    Expected expected;
  };
  // The order is: minimum below maximum, then the width, then the limits. So {200, 150} is
  // reported as invalid although it also lies outside 0 to 100, and {-10, -8} as too narrow. A
  // width equal to the minimum passes: 15 - 10 = 5. The widest range spans 2^32 - 1, which would
  // wrap to -1 in a 32-bit int and look too narrow.
  const Case cases[] = {
      {"valid", {10, 15}, 5, {kOk, ""}},
      {"empty range", {10, 10}, 0, {kOut, "Invalid parameter input."}},
      {"inverted beats limits", {200, 150}, 0, {kOut, "Invalid parameter input."}},
      {"too narrow",
       {10, 14},
       5,
       {kOut, "Invalid parameter input. Input range should be greater than 5."}},
      {"narrow beats limits",
       {-10, -8},
       5,
       {kOut, "Invalid parameter input. Input range should be greater than 5."}},
      {"min below limit", {-1, 50}, 1, {kOut, range}},
      {"max above limit", {50, 101}, 1, {kOut, range}},
      // The width of this range does not fit in an int; it is wide, not negative.
      {"widest ints", {intMin, intMax}, 5, {kOut, range}},
  };
  for (const Case& c : cases) {
    expectStatus(checkRangeInput(c.value, 0, 100, c.minRange), c.expected, c.label);
  }
}

TEST(CheckArraySize, SizeThenElements) {
  struct Case {
    const char* label;
    std::vector<double> values;
    int maxSize;
    Expected expected;
  };
  // The size is settled before any element is looked at. With a maximum of 0 even one element is
  // too many, and the text then reads "from 1 to 0". In the last row the size 3 fits, and 11
  // breaks the element limits of 0 to 10.
  const Case cases[] = {
      {"valid", {1, 2, 3}, 5, {kOk, ""}},
      {"empty",
       {},
       5,
       {kOut,
        "The valid array size of the parameter is from 1 to 5. Please check the size of the "
        "input array."}},
      {"too long",
       {1, 2, 3},
       2,
       {kOut,
        "The valid array size of the parameter is from 1 to 2. Please check the size of the "
        "input array."}},
      {"no maximum known",
       {1},
       0,
       {kOut,
        "The valid array size of the parameter is from 1 to 0. Please check the size of the "
        "input array."}},
      {"first bad element",
       {1, 11, -1},
       5,
       {kOut,
        "The valid range of parameter is from 0.000000 to 10.000000. Please check the input "
        "value."}},
  };
  for (const Case& c : cases) {
    expectStatus(checkArraySize(c.values, 1, c.maxSize, 0, 10), c.expected, c.label);
  }
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
