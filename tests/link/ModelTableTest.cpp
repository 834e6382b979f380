/*
 * Pins down the mapping between numeric model codes and display names, the model families derived
 * from those names, and the lookups of a maximum SDK version by model and firmware-like version
 * string or by platform number. Most checks start from a code, turn it into a name and pass that
 * name on, so a changed table entry can fail several tests at once.
 */
#include <gtest/gtest.h>

#include "link/ModelTable.h"

namespace vantrel::orbisk {
namespace {

std::string display(const char* model) { return std::string("Orbisk ") + model; }

TEST(ModelTable, HoldsThirtyFourCodesWithTheProductPrefix) {
  EXPECT_EQ(modelNameTable().size(), 34u);
  for (const auto& entry : modelNameTable()) {
    EXPECT_TRUE(startsWith(entry.second, "Orbisk ")) << entry.first;
  }
}

TEST(ModelTable, CodeToNameToCode) {
  struct Case {
    int code;
    const char* model;
    int codeBack;  // what modelCodeFromName gives for the display name
  };
  // The way back matches by prefix and the first hit wins, consistent with trying codes in
  // ascending order. "ZERV-36300" (21) begins with "ZERV-3630" and so gives 19, while "ZERV-36150"
  // gives its own 24 before the shorter 25 is reached. Case matters: "Dovra" is 1 and "DOVRA" is
  // 9.
  const Case cases[] = {
      {0, "Velt M", 0},
      {1, "Dovra", 1},
      {2, "NIMRA", 2},
      {6, "ZERV-4180A", 6},
      {9, "DOVRA", 9},
      {14, "VELT M", 14},
      {16, "ZERV-4180", 16},
      {19, "ZERV-3630", 19},
      {21, "ZERV-36300", 19},
      {23, "KRT XL", 23},
      {24, "ZERV-36150", 24},
      {25, "ZERV-3615", 25},
      {99, "NIMRA ULTRA", 2},
      {104, "Krantel L Enhanced", 4},
      {107, "Mardo S Enhanced", 107},
      {255, "Unknown", 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(modelNameFromCode(c.code), display(c.model)) << c.code;
    EXPECT_EQ(modelCodeFromName(display(c.model)), c.codeBack) << c.code;
  }
}

TEST(ModelTable, NamesOutsideTheTable) {
  // An unlisted code yields the bare prefix, not an empty string, and that prefix converts back to
  // 255, the code of "Unknown".
  EXPECT_EQ(modelNameFromCode(42), "Orbisk ");
  EXPECT_EQ(modelNameFromCode(-1), "Orbisk ");
  EXPECT_EQ(modelCodeFromName("Orbisk "), 255);
  EXPECT_EQ(modelCodeFromName(""), 255);
  EXPECT_EQ(modelCodeFromName("orbisk krt xl"), 255) << "comparison is case-sensitive";
  EXPECT_EQ(modelCodeFromName("Orbisk KRT XL with a suffix"), 23) << "anything may follow";
}

TEST(ModelTable, ProfilerCodes) {
  // The range runs past both 0 and 255, and includes 23, the gap between accepted neighbours 22
  // and 24.
  for (int code = -1; code <= 260; ++code) {
    const bool expected = code == 6 || (code >= 15 && code <= 22) || code == 24 || code == 25;
    EXPECT_EQ(isProfilerModel(code), expected) << code;
  }
}

TEST(ModelTable, FamiliesFollowThePrefixRule) {
  struct Case {
    int code;
    bool krantel, krtDovra, nimraMardo, nimraMardoXs, nimraVeltMardo, zul;
  };
  // In these rows the last three Mardo columns nest: code 2 is in all three, 3 in the wider two
  // and 0 only in the widest.
  const Case cases[] = {
      {10, true, true, false, false, false, false},
      {23, true, true, false, false, false, false},
      {4, true, false, false, false, false, false},
      {104, true, false, false, false, false, false},
      {2, false, false, true, true, true, false},
      {99, false, false, true, true, true, false},  // through code 2
      {3, false, false, false, true, true, false},
      {0, false, false, false, false, true, false},
      {14, false, false, false, false, true, false},
      {8, false, false, false, false, false, true},
      {1, false, false, false, false, false, false},
      {5, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    const std::string name = modelNameFromCode(c.code);
    EXPECT_EQ(isKrantelFamilyModel(name), c.krantel) << c.code;
    EXPECT_EQ(isKrtDovraModel(name), c.krtDovra) << c.code;
    EXPECT_EQ(isNimraMardoModel(name), c.nimraMardo) << c.code;
    EXPECT_EQ(isNimraMardoXsModel(name), c.nimraMardoXs) << c.code;
    EXPECT_EQ(isNimraVeltMardoModel(name), c.nimraVeltMardo) << c.code;
    EXPECT_EQ(isZulModel(name), c.zul) << c.code;
  }
}

TEST(ModelTable, StartsWith) {
  // An empty prefix matches any text.
  EXPECT_TRUE(startsWith("abc", ""));
  EXPECT_TRUE(startsWith("abc", "abc"));
  EXPECT_FALSE(startsWith("ab", "abc"));
  EXPECT_FALSE(startsWith("abc", "b"));
}

TEST(CompatibilityGate, ModelTableRefusesOnlyTheListedHardware) {
  std::string sdk = "untouched";
  EXPECT_TRUE(findMaxSdkVersion(modelNameFromCode(6), "5.0.0", sdk));
  EXPECT_EQ(sdk, "2.2.0");
  // Reset because the successful lookup wrote "2.2.0". The three failing calls then share one
  // string, so the single check at the end shows that none of them wrote to it.
  sdk = "untouched";
  EXPECT_FALSE(findMaxSdkVersion(modelNameFromCode(6), "5.0.1", sdk));
  EXPECT_FALSE(findMaxSdkVersion(modelNameFromCode(16), "5.0.0", sdk));
  EXPECT_FALSE(findMaxSdkVersion("", "5.0.0", sdk));
  EXPECT_EQ(sdk, "untouched");
}

TEST(CompatibilityGate, PlatformTableRefusesPlatformOne) {
  std::string sdk;
  EXPECT_TRUE(findMaxSdkVersionForPlatform(1, sdk));
  EXPECT_EQ(sdk, "2.3.4");
  for (int platform : {0, 2, 3, 4, 6, -1}) {
    // A fresh string per platform ties an unwanted write to the number that caused it.
    std::string other = "untouched";
    EXPECT_FALSE(findMaxSdkVersionForPlatform(platform, other)) << platform;
    EXPECT_EQ(other, "untouched") << platform;
  }
}

}  // namespace
}  // namespace vantrel::orbisk
