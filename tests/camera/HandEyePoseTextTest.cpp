// The hand-eye pose text sent to and read from the camera, and the quaternion check made before
// a pose is sent.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "camera/HandEyePoseText.h"

namespace vantrel {
namespace orbisk {
namespace {

using Pose = HandEyeCalibration::Transformation;

// The arguments stand in the order of the fields in the text, so a table row can be read beside
// its string.
Pose pose(double x, double y, double z, double q0, double q1, double q2, double q3) {
  Pose p;
  p.x = x;
  p.y = y;
  p.z = z;
  p.q0 = q0;
  p.q1 = q1;
  p.q2 = q2;
  p.q3 = q3;
  return p;
}

// Compares exactly, without tolerance. Infinities match themselves and -0 matches 0, which the
// table row with "-0" relies on. A NaN would not match even itself.
void expectPose(const Pose& actual, const Pose& expected, const std::string& name) {
  EXPECT_EQ(actual.x, expected.x) << name;
  EXPECT_EQ(actual.y, expected.y) << name;
  EXPECT_EQ(actual.z, expected.z) << name;
  EXPECT_EQ(actual.q0, expected.q0) << name;
  EXPECT_EQ(actual.q1, expected.q1) << name;
  EXPECT_EQ(actual.q2, expected.q2) << name;
  EXPECT_EQ(actual.q3, expected.q3) << name;
}

TEST(HandEyePoseTextTest, FormatsSevenFixedPointNumbers) {
  EXPECT_EQ(formatPoseText(pose(1.5, -2, 3, 1, 0, 0, 0)),
            "1.500000,-2.000000,3.000000,1.000000,0.000000,0.000000,0.000000");
  // Shows rounding to six decimals (0.1234567 becomes 0.123457), a tiny negative number that keeps
  // its sign as -0.000000, and 1e6 written without an exponent.
  EXPECT_EQ(formatPoseText(pose(0.1234567, -0.0000004, 1e6, 0.5, 0.5, 0.5, 0.5)),
            "0.123457,-0.000000,1000000.000000,0.500000,0.500000,0.500000,0.500000");
}

TEST(HandEyePoseTextTest, HugeNumbersAreWrittenInFull) {
  // Seven times DBL_MAX in fixed notation is over 2000 characters: nothing may be cut off.
  const double big = std::numeric_limits<double>::max();
  const std::string text = formatPoseText(pose(big, -big, big, big, -big, big, big));
  // One huge number alone gives the reference digits, cut off at the first comma.
  const std::string one = formatPoseText(pose(big, 0, 0, 0, 0, 0, 0));
  const std::string bigText = one.substr(0, one.find(','));
  EXPECT_EQ(bigText.size(), 316u) << bigText;  // 309 digits, point, 6 decimals
  // The whole text is 7 x 316 digits and points, 2 minus signs and 6 commas, 2220 characters.
  EXPECT_EQ(text, bigText + ",-" + bigText + "," + bigText + "," + bigText + ",-" + bigText + "," +
                      bigText + "," + bigText);

  Pose back;
  // DBL_MAX is a whole number, so its fixed notation loses nothing and the way back must be exact.
  ASSERT_TRUE(parsePoseText(text, back));
  expectPose(back, pose(big, -big, big, big, -big, big, big), "round trip");
}

TEST(HandEyePoseTextTest, ParsesOnlySevenCleanNumbers) {
  // -9 in each field shows how far the parser wrote before it gave up.
  const Pose untouched = pose(-9, -9, -9, -9, -9, -9, -9);
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    Pose expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // A wrong number of fields is refused before anything is stored. A bad field stops the parser
  // where it stands: "1,2 ,3,..." stores x = 1, then fails on the blank after the 2 and leaves the
  // other six at -9. One comma at the end is ignored, but two leave an empty eighth field. 1e999
  // overflows to infinity and is refused like "inf".
  const Case cases[] = {
      {"seven numbers", "1,2,3,4,5,6,7", true, pose(1, 2, 3, 4, 5, 6, 7)},
      {"trailing comma adds no field", "1,2,3,4,5,6,7,", true, pose(1, 2, 3, 4, 5, 6, 7)},
      {"leading blanks", " 1, 2,\t3,4,5,6,7", true, pose(1, 2, 3, 4, 5, 6, 7)},
      {"exponents and signs", "-1e3,+2.5,0,1E-2,-0,6,7", true, pose(-1000, 2.5, 0, 0.01, 0, 6, 7)},
      {"minus infinity is a number", "1,2,3,4,5,6,-inf", true, pose(1, 2, 3, 4, 5, 6, -inf)},
      {"six fields", "1,2,3,4,5,6", false, untouched},
      {"eight fields", "1,2,3,4,5,6,7,8", false, untouched},
      {"two trailing commas", "1,2,3,4,5,6,7,,", false, untouched},
      {"empty text", "", false, untouched},
      {"seventh infinite", "1,2,3,4,5,6,inf", false, pose(1, 2, 3, 4, 5, 6, -9)},
      {"overflow is infinite", "1,2,3,1e999,5,6,7", false, pose(1, 2, 3, -9, -9, -9, -9)},
      {"trailing blank", "1,2 ,3,4,5,6,7", false, pose(1, -9, -9, -9, -9, -9, -9)},
      {"word", "1,2,3,x,5,6,7", false, pose(1, 2, 3, -9, -9, -9, -9)},
      {"number then text", "1,2,3,4,5,6,7mm", false, pose(1, 2, 3, 4, 5, 6, -9)},
      {"empty field", ",2,3,4,5,6,7", false, untouched},
  };
  for (const Case& c : cases) {
    Pose result = untouched;
    EXPECT_EQ(parsePoseText(c.text, result), c.ok) << c.name;
    expectPose(result, c.expected, c.name);
  }
}

TEST(HandEyePoseTextTest, OtherSeparator) {
  Pose result;
  EXPECT_TRUE(parsePoseText("1;2;3;4;5;6;7", result, ';'));
  expectPose(result, pose(1, 2, 3, 4, 5, 6, 7), "semicolons");
  // Without a semicolon the whole text is a single field, not seven.
  EXPECT_FALSE(parsePoseText("1,2,3,4,5,6,7", result, ';'));
}

TEST(HandEyePoseTextTest, QuaternionMustBeNearUnitLength) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double q0, q1, q2, q3;
    bool ok;
  };
  // The accepted range begins between 0.85 and 0.9 and ends below 1.1. Signs do not matter, since
  // the components are squared: 0, 0, 0, -1 has length 1. A NaN in one component makes the length
  // NaN, which must be refused even when another component is 1.
  const Case cases[] = {
      {"unit", 1, 0, 0, 0, true},
      {"0.9", 0.9, 0, 0, 0, true},
      {"0.95", 0.95, 0, 0, 0, true},
      {"1.1", 1.1, 0, 0, 0, false},
      {"1.2", 1.2, 0, 0, 0, false},
      {"0.85", 0.85, 0, 0, 0, false},
      {"spread over all four", 0.5, 0.5, 0.5, 0.5, true},
      {"negative unit", 0, 0, 0, -1, true},
      {"zero", 0, 0, 0, 0, false},
      {"NaN", nan, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isNearUnitQuaternion(pose(0, 0, 0, c.q0, c.q1, c.q2, c.q3)), c.ok) << c.name;
  }
}

// Switches the process's numeric locale to one whose decimal separator is a comma, for as long
// as it lives; false from active() when no such locale is installed.
class CommaDecimalLocale {
 public:
  // A null name only asks for the current locale. The answer is copied into a string because a
  // later setlocale call may overwrite the buffer it points to.
  CommaDecimalLocale() : saved_(std::setlocale(LC_NUMERIC, nullptr)) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE"}) {
      // A name that is not installed returns null and changes nothing, so the next one can be
      // tried.
      if (std::setlocale(LC_NUMERIC, name) != nullptr) {
        active_ = true;
        return;
      }
    }
  }
  // The locale belongs to the whole process, so it must be put back before other tests format or
  // read numbers.
  ~CommaDecimalLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
  // A copy would restore the locale a second time, perhaps while the original is still in use.
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;
  bool active() const { return active_; }

 private:
  std::string saved_;
  bool active_ = false;
};

TEST(HandEyePoseTextTest, TextIsTheSameWhateverTheNumericLocale) {
  // An application that switched to its users' locale must still send and read points, not
  // commas, as decimal separators: the comma separates the fields.
  CommaDecimalLocale locale;
  // With a decimal point in force the checks below would pass without showing anything.
  if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma is installed";
  EXPECT_EQ(formatPoseText(pose(1.5, -2, 3, 1, 0, 0, 0)),
            "1.500000,-2.000000,3.000000,1.000000,0.000000,0.000000,0.000000");
  Pose parsed;
  // A reader that followed the locale would stop at the point in "1.5" and refuse the field.
  ASSERT_TRUE(parsePoseText("1.5,-2.25,3,0.5,0.5,0.5,0.5", parsed));
  expectPose(parsed, pose(1.5, -2.25, 3, 0.5, 0.5, 0.5, 0.5), "comma locale");
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
