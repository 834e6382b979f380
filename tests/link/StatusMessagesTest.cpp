/*
 * Pins the exact wording of the status messages, the rule for acceptable IPv4 addresses, and the
 * version and build date texts. The messages are compared character for character, so a change of
 * wording, line break or full stop in them has to be made here too. The build date is checked by
 * its form, as it changes from build to build.
 */
#include <gtest/gtest.h>

#include <regex>

#include "link/StatusMessages.h"
#include "orbisk/ApiVersion.h"

namespace vantrel::orbisk {
namespace {

TEST(IsValidIPv4, Cases) {
  struct Case {
    const char* text;
    bool valid;
  };
  // The first and last numbers may be neither 0 nor 255, while the middle ones may be both, as in
  // 254.255.0.254. Leading zeros and blanks around the address are refused.
  const Case cases[] = {
      {"192.168.1.1", true}, {"10.0.0.10", true}, {"127.0.0.1", true},   {"254.255.0.254", true},
      {"1.0.0.1", true},     {"0.1.2.3", false},  {"255.1.1.1", false},  {"1.2.3.0", false},
      {"1.2.3.255", false},  {"01.2.3.4", false}, {"10.256.0.1", false}, {"1.2.3", false},
      {" 1.2.3.4", false},   {"1.2.3.4 ", false}, {"1.2.3.4.5", false},  {"", false},
      {"1.02.3.4", false},   {"a.b.c.d", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isValidIPv4(c.text), c.valid) << "[" << c.text << "]";
  }
  // A run of 100000 digits must be answered with false as well; its length alone must not bring
  // the check down.
  EXPECT_FALSE(isValidIPv4(std::string(100000, '1')));
}

TEST(StatusMessages, Texts) {
  EXPECT_EQ(invalidDeviceMessage(kDeviceKindCamera),
            "Invalid device. Please use connect() to connect to a Orbisk Industrial 3D Camera.");
  EXPECT_EQ(invalidDeviceMessage(kDeviceKindDevice),
            "Invalid device. Please use connect() to connect to a device.");
  EXPECT_EQ(connectFailedMessage(kDeviceKindProfiler, "Reason."),
            "Failed to connect to the Orbisk Industrial 3D Laser Profiler. Reason.");
  EXPECT_EQ(invalidIpMessage(kDeviceKindCamera),
            "Failed to connect to the Orbisk Industrial 3D Camera. IP Address is invalid.");
  EXPECT_EQ(firmwareTooOldMessage(Version{2, 2, 0}),
            "This method cannot be used with this device. Only firmware 2.2.0 and above supports "
            "this method. Please upgrade the device firmware.");
  EXPECT_EQ(unsupportedModelMessage("2.3.4"),
            "This model of device is not supported by the current version of Orbisk SDK.\n"
            "Please access Vantrel Download Center and obtain Orbisk SDK 2.3.4 or below.");
  EXPECT_EQ(setValueFailedMessage("5", "Gain"),
            "Failed to set the value to 5 for the parameter Gain.");
  EXPECT_EQ(getValueFailedMessage("Gain"), "Failed to get the value for the parameter Gain.");
  // This text ends without a full stop, unlike the two before it.
  EXPECT_EQ(parameterReadOnlyMessage("Gain"), "The parameter Gain is read only");
  // A negative number keeps its sign.
  EXPECT_EQ(versionText(Version{-1, 20, 3}), "-1.20.3");
}

TEST(ApiVersion, TextStartsWithVersionAndBuildDate) {
  EXPECT_EQ(apiVersion(), "2.4.1");
  const std::string date = buildDate();
  EXPECT_TRUE(std::regex_match(date, std::regex("\\d{4}-\\d{2}-\\d{2}"))) << date;
  EXPECT_EQ(buildDate(), date) << "stable within one build";
  const std::string info = getApiVersionInfo();
  // Searching backwards from position 0 can match only at the very start, so this tests a prefix
  // and leaves open what follows it.
  EXPECT_EQ(info.rfind("Orbisk API V2.4.1 " + date + ". ", 0), 0u) << info;
}

TEST(ApiVersion, DateInStamp) {
  EXPECT_EQ(dateInStamp("abc123 2026-12-17 12:00:00 +0000"), "2026-12-17");
  EXPECT_EQ(dateInStamp("no date here"), "");
  // The date needs no word border around it and the leftmost fit wins: from the "1" the fifth
  // character is a 5 and no dash, so the match starts at the "2" and leaves the last 8 out.
  EXPECT_EQ(dateInStamp("12345-06-078"), "2345-06-07");
}

}  // namespace
}  // namespace vantrel::orbisk
