/*
 * Checks the text form of exposure lists, written as numbers with an "ms" suffix and separated by
 * commas. Formatting keeps four significant digits, while parsing picks out each piece that
 * matches and skips the rest without an error. The last test compares the parser with the regular
 * expression that defines the format; the ones before it cover magnitudes and lengths that short
 * random texts do not reach.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "parameters/ExposureListText.h"

namespace vantrel {
namespace orbisk {
namespace {

TEST(FormatMsList, FourSignificantDigits) {
  struct Case {
    std::vector<double> values;
    const char* text;
  };
  const Case cases[] = {
      {{}, ""},
      {{5.0, 10.0}, "5ms,10ms"},
      {{0.1, 12.5}, "0.1ms,12.5ms"},
      {{1234.56}, "1235ms"},
      {{20000}, "2e+04ms"},
      {{0.00005}, "5e-05ms"},
      {{5, 10.5}, "5ms,10.5ms"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatMsList(c.values), c.text) << c.text;
}

TEST(ParseMsList, Matches) {
  struct Case {
    const char* text;
    std::vector<double> values;
  };
  // A number must start with a digit and touch its "ms". In "1.2.3ms" the attempt from 1 fails at
  // the second dot, so the match starts at 2. "2e+04ms" yields only "04ms", so formatted text with
  // an exponent does not read back as its value.
  const Case cases[] = {
      {"", {}},
      {"abc", {}},
      {"1ms,2ms", {1, 2}},
      {"5ms,10.5ms", {5, 10.5}},
      {"12.ms", {12}},
      {"1.2.3ms", {2.3}},
      {"x5 ms,7ms", {7}},
      {"2e+04ms", {4}},
      {".5ms", {5}},
      {"10msms3ms", {10, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseMsList(c.text), c.values) << c.text;
}

TEST(ParseMsList, HugeNumberReadsAsInfinity) {
  const std::vector<double> values = parseMsList(std::string(400, '9') + "ms,1ms");
  ASSERT_EQ(values.size(), 2u);
  EXPECT_TRUE(std::isinf(values[0]));
  EXPECT_EQ(values[1], 1);
}

// A number below the smallest double is nearest to zero, not to infinity.
TEST(ParseMsList, TinyNumberReadsAsZero) {
  // The first two numbers are 1e-401 and 5e-331, both below the smallest double of about 4.9e-324.
  const std::vector<double> values =
      parseMsList("0." + std::string(400, '0') + "1ms,00." + std::string(330, '0') + "5ms,2ms");
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0], 0.0);
  EXPECT_EQ(values[1], 0.0);
  EXPECT_EQ(values[2], 2);
}

TEST(ParseMsList, LongDeviceTextDoesNotExhaustTheStack) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "1.5ms,";
  // Restarting the scan at each digit of this tail would cost about 2 * 10^12 steps.
  text += std::string(2000000, '7');  // a run of digits without "ms"
  const std::vector<double> values = parseMsList(text);
  ASSERT_EQ(values.size(), 200000u);
  EXPECT_EQ(values.back(), 1.5);
}

// The scanner must find exactly the matches of the regular expression that defines the format.
TEST(ParseMsList, AgreesWithTheDefiningExpressionOnRandomTexts) {
  const std::regex pattern("(([0-9]\\d*ms)|([0-9]\\d*\\.\\d*ms))", std::regex::ECMAScript);
  const std::string alphabet = "0123.ms,x";
  std::mt19937 random(12345);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  // At most 40 characters keeps each number within the range of double, so std::stod does not
  // throw out_of_range.
  std::uniform_int_distribution<int> length(0, 40);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int n = length(random);
    for (int i = 0; i < n; ++i) text += alphabet[pick(random)];
    std::vector<double> expected;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
         it != std::sregex_iterator(); ++it) {
      expected.push_back(std::stod(it->str()));
    }
    EXPECT_EQ(parseMsList(text), expected) << "text \"" << text << "\"";
  }
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
