/*
 * Checks how one application parameter maps to several device values and back. The laser frame
 * range travels as a width and an offset from 50, and an exposure sequence travels as a count
 * followed by its times. The later tests look such conversions up by key in the composite tables,
 * which the whole process shares, so a refused registration must leave them as they were.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "parameters/CompositeParameters.h"
#include "parameters/ExposureListText.h"

namespace vantrel {
namespace orbisk {
namespace {

// Both ends go into one string, so a failed comparison prints the whole range.
std::string text(const Range<int>& r) {
  return "{" + std::to_string(r.min) + ", " + std::to_string(r.max) + "}";
}

// The width is max - min, and the offset is half the sum minus 50, cut toward zero. {10, 95} gives
// 85 and 52.5 - 50 = 2.5, sent as 2; {30, 41} gives 11 and -14.5, sent as -14.
TEST(LaserFrameRange, WorkedConversionsBothWays) {
  struct Case {
    Range<int> application;
    Range<int> device;
    // Reading back does not always restore the input: {5, 96} is sent as {91, 0}, and 50 - 45.5 =
    // 4.5 and 50 + 45.5 = 95.5 are then floored to {4, 95}.
    Range<int> readBack;
  };
  const Case cases[] = {
      {{20, 80}, {60, 0}, {20, 80}}, {{0, 100}, {100, 0}, {0, 100}},
      {{10, 95}, {85, 2}, {10, 95}}, {{30, 41}, {11, -14}, {30, 41}},
      {{60, 61}, {1, 10}, {60, 61}}, {{5, 96}, {91, 0}, {4, 95}},
      {{50, 51}, {1, 0}, {49, 50}},
  };
  for (const Case& c : cases) {
    const Range<int> device = laserFrameRangeToDevice(c.application);
    EXPECT_EQ(text(device), text(c.device)) << "to device of " << text(c.application);
    const Range<int> back = laserFrameRangeFromDevice(c.device);
    EXPECT_EQ(text(back), text(c.readBack)) << "from device of " << text(c.device);
  }
}

// Only an odd width leaves halves to round. Centre 35 with half width 5.5 gives 29.5 and 40.5,
// which go down; centre 61 with half width 0.5 gives 60.5 and 61.5, which go up.
TEST(LaserFrameRange, ReadRoundsByTheSignOfTheOffset) {
  EXPECT_EQ(text(laserFrameRangeFromDevice({11, -15})), text({29, 40}));  // floor
  EXPECT_EQ(text(laserFrameRangeFromDevice({1, 11})), text({61, 62}));    // ceil
}

TEST(LaserFrameRange, ExtremeDeviceValuesStayDefined) {
  const int big = std::numeric_limits<int>::max();
  const int small = std::numeric_limits<int>::min();
  // 50 plus the offset plus half the width lies beyond int here, so the result must be clamped;
  // signed overflow would be undefined.
  const Range<int> a = laserFrameRangeFromDevice({big, big});
  EXPECT_EQ(a.max, big);
  const Range<int> b = laserFrameRangeFromDevice({big, small});
  EXPECT_EQ(b.min, small);
  const Range<int> c = laserFrameRangeToDevice({small, big});
  EXPECT_EQ(c.min, big);  // the width is clamped
  EXPECT_EQ(c.max, -50);  // sum -1: half rounds up to 0, minus 50
}

// Short lists are not padded. A fourth time still counts, but its value comes out as 0.
TEST(ExposureSequence, ToDevice) {
  struct Case {
    std::vector<double> times;
    std::vector<double> device;
  };
  const Case cases[] = {
      {{5, 10}, {2, 5, 10}},           {{5}, {1, 5}}, {{1, 2, 3}, {3, 1, 2, 3}},
      {{1, 2, 3, 4}, {4, 1, 2, 3, 0}}, {{}, {0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exposureSequenceToDevice(c.times), c.device) << "times of size " << c.times.size();
  }
}

// The count is cut to an integer and limited to the values that follow it; NaN and negative counts
// give an empty list.
TEST(ExposureSequence, FromDeviceClampsTheCount) {
  const double nan = std::nan("");
  struct Case {
    const char* label;
    std::vector<double> device;
    std::vector<double> times;
  };
  const Case cases[] = {
      {"count 2", {2, 5, 10, 7}, {5, 10}},
      {"count beyond values", {9, 5, 10, 7}, {5, 10, 7}},
      {"negative count", {-1, 5, 10, 7}, {}},
      {"fractional count truncates", {2.9, 5, 10, 7}, {5, 10}},
      {"nan count", {nan, 5, 10, 7}, {}},
      {"huge count", {1e300, 5}, {5}},
      {"no values", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(exposureSequenceFromDevice(c.device), c.times) << c.label;
}

TEST(CompositeTables, DefinitionsAndIdentityDefault) {
  struct Case {
    const char* key;
    std::vector<std::string> deviceNames;
  };
  const Case ranges[] = {
      {"LaserFrameRange", {"LaserFrameAmplitude", "LaserFrameOffset"}},
      {"DepthRange", {"DepthLowerLimit", "DepthUpperLimit"}},
      {"Scan2DROI", {}},
  };
  for (const Case& c : ranges) {
    EXPECT_EQ(findRangeComposite(c.key).deviceNames, c.deviceNames) << c.key;
  }
  const Case arrays[] = {
      {"Scan2DHDRExposureSequence", {"Scan2DHDRExposureSequence"}},
      {"Scan3DExposureSequence",
       {"Scan3DExposureCount", "Scan3DExposureTime", "Scan3DExposureTime2", "Scan3DExposureTime3"}},
      {"CoordinateTransformation",
       {"GenicamScan3dTransformValueRotationX", "GenicamScan3dTransformValueRotationY",
        "GenicamScan3dTransformValueRotationZ", "GenicamScan3dTransformValueTranslationX",
        "GenicamScan3dTransformValueTranslationY", "GenicamScan3dTransformValueTranslationZ"}},
      {"DepthRange", {}},
  };
  for (const Case& c : arrays) {
    EXPECT_EQ(findFloatArrayComposite(c.key).deviceNames, c.deviceNames) << c.key;
  }

  // An unknown key yields callable functions that return their input, not an error, so {3, 7}
  // passes through both ways.
  const RangeComposite unknown = findRangeComposite("Scan2DROI");
  EXPECT_EQ(text(unknown.toDevice({3, 7})), text({3, 7}));
  EXPECT_EQ(text(unknown.fromDevice({3, 7})), text({3, 7}));
  const RangeComposite depth = findRangeComposite("DepthRange");
  EXPECT_EQ(text(depth.toDevice({100, 200})), text({100, 200}));
  const FloatArrayComposite sequence = findFloatArrayComposite("Scan3DExposureSequence");
  EXPECT_EQ(sequence.toDevice({5, 10}), (std::vector<double>{2, 5, 10}));
  EXPECT_EQ(sequence.fromDevice({2, 5, 10, 7}), (std::vector<double>{5, 10}));
}

TEST(CompositeTables, FirstDefinitionOfAKeyStays) {
  EXPECT_FALSE(registerRangeComposite(
      "DepthRange", makeCompositeDefinition<Range<int>>({"Other"}, laserFrameRangeToDevice,
                                                        laserFrameRangeFromDevice)));
  EXPECT_EQ(findRangeComposite("DepthRange").deviceNames.front(), "DepthLowerLimit");
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
