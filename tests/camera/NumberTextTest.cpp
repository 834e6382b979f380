/*
 * Compares the text written by appendFixed6 and appendUnsigned with that of snprintf for %f and
 * %u, character by character. Both functions write into a buffer of the caller and return the
 * number of characters, from which the tests build their strings. The float tests go through
 * fixed6 and printfFixed, first on chosen edge values and then on random ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "camera/NumberText.h"

namespace vantrel {
namespace orbisk {
namespace {

// The string is built from the returned length, so no terminating zero is needed. The buffer has
// exactly the promised maximum size, which must cover 47 characters for the lowest float: a sign,
// 39 digits, the point and 6 decimals.
std::string fixed6(float value) {
  char buffer[kMaxFixed6Length];
  return std::string(buffer, appendFixed6(buffer, value));
}

std::string printfFixed(float value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%f", value);
  return buffer;
}

// The two ties round in opposite directions: 7812.5 goes down to the even 7812 and 23437.5 up to
// the even 23438. Comparing text also checks the sign of negative zero and of tiny negative
// values, which print as -0.000000.
TEST(NumberText, Fixed6MatchesPrintfOnSpecialValues) {
  const float cases[] = {0.0f,
                         -0.0f,
                         1.5f,
                         -2.25f,
                         0.0078125f,  // 7812.5 millionths: a tie, rounded to even
                         0.0234375f,  // 23437.5 millionths
                         1e-7f,
                         -4e-7f,
                         5e-7f,
                         999999.9999f,
                         0.0000005f,
                         0.0000015f,
                         8796093022207.0f,  // largest exact path
                         8796093022208.0f,  // 2^43: general formatter
                         -1e-30f,
                         16777216.0f,
                         std::numeric_limits<float>::max(),
                         -std::numeric_limits<float>::max(),
                         std::numeric_limits<float>::min(),
                         std::numeric_limits<float>::denorm_min(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(),
                         -std::numeric_limits<float>::quiet_NaN()};
  for (float value : cases) {
    EXPECT_EQ(printfFixed(value), fixed6(value)) << "value " << printfFixed(value);
  }
}

TEST(NumberText, Fixed6MatchesPrintfOnRandomValues) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinates(-5000.0f, 5000.0f);
  std::uniform_int_distribution<uint32_t> bits;
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  // The exponents reach from values that print as zero to values above 2^43.
  std::uniform_int_distribution<int> exponent(-40, 50);
  for (int i = 0; i < 100000; ++i) {
    const float scaled = std::ldexp(unit(random), exponent(random));
    ASSERT_EQ(printfFixed(scaled), fixed6(scaled)) << "value " << printfFixed(scaled);
    float any;
    const uint32_t pattern = bits(random);
    // Copying raw bits also reaches denormals, infinities and NaNs, which the two ranges above and
    // below do not produce.
    std::memcpy(&any, &pattern, sizeof any);
    const float coordinate = coordinates(random);
    ASSERT_EQ(printfFixed(any), fixed6(any)) << "bit pattern " << pattern;
    ASSERT_EQ(printfFixed(coordinate), fixed6(coordinate)) << "coordinate " << coordinate;
  }
}

TEST(NumberText, UnsignedMatchesPrintf) {
  for (uint64_t value :
       {uint64_t{0}, uint64_t{7}, uint64_t{255}, uint64_t{4278190080u}, uint64_t{4294967295u}}) {
    char buffer[kMaxUnsignedLength];
    char expected[32];
    // The largest value is 2^32 - 1, so the cast to a 32-bit unsigned loses nothing.
    std::snprintf(expected, sizeof expected, "%u", static_cast<unsigned>(value));
    EXPECT_EQ(std::string(expected), std::string(buffer, appendUnsigned(buffer, value)));
  }
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
