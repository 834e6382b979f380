/*
 * Pins down the plain value types of the API: the default status and its numeric codes, the
 * tolerance used when comparing sizes and regions, and what a move does to its source. No device
 * or client takes part.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "orbisk/Common.h"

namespace vantrel::orbisk {
namespace {

TEST(ErrorStatus, DefaultIsSuccessWithEmptyMessage) {
  ErrorStatus status;
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(status.code, ErrorStatus::STATUS_SUCCESS);
  EXPECT_TRUE(status.message.empty());
}

// The codes are compared with literal numbers, so inserting an entry that shifts the later ones
// fails here.
TEST(ErrorStatus, CodeTableRunsFromZeroToMinusNineteen) {
  EXPECT_EQ(ErrorStatus::STATUS_INVALID_DEVICE, -1);
  EXPECT_EQ(ErrorStatus::STATUS_TIMEOUT, -9);
  EXPECT_EQ(ErrorStatus::STATUS_MESSAGE_PARSE_ERROR, -15);
  EXPECT_EQ(ErrorStatus::STATUS_POSTPROCESSING_ERROR, -16);
  EXPECT_EQ(ErrorStatus::STATUS_CHANNEL_REFUSED, -19);
}

TEST(SizeF, EqualityUsesAnAbsoluteEpsilon) {
  struct Case {
    const char* name;
    SizeF a, b;
    bool equal;
  };
  // A comparison with NaN yields false, so a size holding NaN does not even equal itself.
  const double nan = std::nan("");
  // 1.0 + 1e-15 is stored about 1.1e-15 away from 1.0 and must already count as different.
  const Case cases[] = {
      {"identical", {1.0, 2.0}, {1.0, 2.0}, true},
      {"within epsilon", {1.0, 2.0}, {1.0 + 1e-16, 2.0}, true},
      {"beyond epsilon", {1.0, 2.0}, {1.0 + 1e-15, 2.0}, false},
      {"absolute, not relative", {1e6, 0}, {1e6 + 1e-9, 0}, false},
      {"height differs", {1.0, 2.0}, {1.0, 2.5}, false},
      {"nan width", {nan, 2.0}, {nan, 2.0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.name;
  }
}

TEST(ProfileROI, EqualityComparesAllThreeFields) {
  const double nan = std::nan("");
  ProfileROI roi(1.0, 2.0, 3.0);
  EXPECT_TRUE(roi == ProfileROI(1.0, 2.0, 3.0 + 1e-16));
  EXPECT_FALSE(roi == ProfileROI(1.0, 2.0, 3.0 + 1e-14));
  EXPECT_FALSE(roi == ProfileROI(1.1, 2.0, 3.0));
  EXPECT_FALSE(roi == ProfileROI(1.0, 2.1, 3.0));
  ProfileROI withNan(nan, 2.0, 3.0);
  EXPECT_FALSE(withNan == withNan);
  EXPECT_TRUE(ProfileROI() == ProfileROI(0, 0, 0));
}

TEST(SizeF, MoveLeavesSourceUnchanged) {
  SizeF source(3.5, 4.5);
  SizeF target;
  // Reading the source afterwards is deliberate: moving plain numbers copies them.
  target = std::move(source);
  EXPECT_EQ(target.width, 3.5);
  EXPECT_EQ(source.width, 3.5);
  EXPECT_EQ(source.height, 4.5);
}

}  // namespace
}  // namespace vantrel::orbisk
