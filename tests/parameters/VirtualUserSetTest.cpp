/*
 * These tests build a virtual user set from a JSON recording and check what can be read back from
 * it. The JSON is loaded straight into the set's implementation, and the checks then go through
 * the public getters and the parameter objects the set hands out. Failed lookups and wrong types
 * are compared by both code and message, since the two share code -5. Output variables often start
 * with a value the call must replace or must leave alone, so an accidental match can't pass.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>

#include "orbisk/VirtualUserSet.h"
#include "parameters/UserSetFactory.h"
#include "parameters/UserSetTestSupport.h"
#include "parameters/VirtualUserSetImpl.h"

using vantrel::orbisk::ErrorStatus;
using vantrel::orbisk::Parameter;
using vantrel::orbisk::ProfileROI;
using vantrel::orbisk::UserSetFactory;
using vantrel::orbisk::VirtualUserSet;

namespace {

using usersettest::kNotFound;
using usersettest::parse;

// Recorded information of a profiler, with the values at recording time.
const char* kRecorded = R"({
  "ExposureTime": {"Type": "Int", "AccessMode": "RW", "Min": 10, "Max": 500, "Value": 120},
  "XAxisWidth": {"Type": "Float", "AccessMode": "RW", "Value": 40.0},
  "XAxisCenterPosition": {"Type": "Float", "AccessMode": "RW", "Value": 25.0},
  "ZAxisHeight": {"Type": "Float", "AccessMode": "RW", "Value": 30.0},
  "ROI": {"Type": "ProfilerROI", "AccessMode": "RW", "Value": {"X": 0, "Width": 1, "Height": 1}},
  "EnableXAxisAlignment": {"Type": "Bool", "AccessMode": "RO", "Value": true},
  "XAxisAlignROIList": {"Type": "ROIArray", "AccessMode": "RO",
                        "Value": [{"X": 1, "Y": 2, "Width": 3, "Height": 4}]},
  "ExposureMode": {"Type": "Enum", "AccessMode": "RW", "Value": 1,
                   "EnumValueList": {"Timed": 0, "HDR": 1}},
  "SoftwareTriggerRate": {"Type": "Float", "AccessMode": "RW", "Min": 1, "Max": 100},
  "NotRegistered": {"Type": "Int", "Value": 3},
  "NoType": {"Value": 3},
  "XAxisAlignEdgeLevel": {"Type": {}}
})";

// Fills the implementation behind a new set and returns the handle. The text is parsed again on
// each call, so no two tests share a JSON tree.
VirtualUserSet recordedSet(int model, const std::string& text = kRecorded,
                           const std::string& name = "Recorded") {
  VirtualUserSet set = UserSetFactory::createVirtualUserSet();
  auto& impl = UserSetFactory::implOf(set);
  impl.name = name;
  impl.loadParameters(model, std::make_shared<Json::Value>(parse(text)));
  return set;
}

TEST(VirtualUserSet, HoldsOnlyWhatTheRecordedInformationListsAndKnows) {
  const VirtualUserSet set = recordedSet(16);
  // The "stale" entry shows that the call replaces the vector's contents instead of appending to
  // them.
  std::vector<std::string> names{"stale"};
  ASSERT_EQ(set.getAvailableParameterNames(names).code, 0);
  // Nine of the twelve recorded entries remain, in alphabetical order. NotRegistered, NoType and
  // XAxisAlignEdgeLevel, whose "Type" is an object instead of a string, are dropped without
  // failing the load.
  EXPECT_EQ(names, (std::vector<std::string>{"EnableXAxisAlignment", "ExposureMode", "ExposureTime",
                                             "ROI", "SoftwareTriggerRate", "XAxisAlignROIList",
                                             "XAxisCenterPosition", "XAxisWidth", "ZAxisHeight"}));
  // Nothing is composed: no transformation unless recorded.
  EXPECT_EQ(set.getParameter("CoordinateTransformation"), nullptr);
  const auto parameters = set.getAvailableParameters();
  ASSERT_EQ(parameters.size(), names.size());
  // Compares pointers: the list follows the order of the names, and indexing by name gives the
  // same parameter object. The size assertion above keeps parameters[i] in range.
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(parameters[i], set[names[i]]);
  std::string name;
  EXPECT_EQ(set.getName(name).code, 0);
  EXPECT_EQ(name, "Recorded");

  const VirtualUserSet withTransformation = recordedSet(
      16, R"({"CoordinateTransformation": {"Type": "FloatArray", "Value": [1, 0, 0]}})");
  EXPECT_NE(withTransformation.getParameter("CoordinateTransformation"), nullptr);
  // An empty set is fine as well.
  VirtualUserSet empty = UserSetFactory::createVirtualUserSet();
  // names still holds the nine entries from the first set, so finding it empty afterwards proves
  // that the call cleared it.
  EXPECT_EQ(empty.getAvailableParameterNames(names).code, 0);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(empty.getName(name).code, 0);
  EXPECT_EQ(name, "");
}

TEST(VirtualUserSet, TypedGettersReadTheRecordedValuesWithTheClassChecks) {
  const VirtualUserSet set = recordedSet(16);
  int exposure = 0;
  ASSERT_EQ(set.getIntValue("ExposureTime", exposure).code, 0);
  EXPECT_EQ(exposure, 120);
  bool aligned = false;
  ASSERT_EQ(set.getBoolValue("EnableXAxisAlignment", aligned).code, 0);
  EXPECT_TRUE(aligned);
  std::string mode;
  // The recorded Value 1 is looked up in EnumValueList, where HDR is 1. The overload taking an int
  // returns the number itself.
  ASSERT_EQ(set.getEnumValue("ExposureMode", mode).code, 0);
  EXPECT_EQ(mode, "HDR");
  int modeValue = 0;
  ASSERT_EQ(set.getEnumValue("ExposureMode", modeValue).code, 0);
  EXPECT_EQ(modeValue, 1);
  // Starting at -1 shows that 0 is really written. That 0 lies below the recorded Min of 1, so a
  // missing value is not raised to the limit.
  double rate = -1;
  ASSERT_EQ(set.getFloatValue("SoftwareTriggerRate", rate).code, 0);  // no "Value": 0
  EXPECT_EQ(rate, 0.0);

  struct Case {
    const char* label;
    ErrorStatus status;
    std::string message;
  };
  double d = 0;
  int i = 0;
  vantrel::orbisk::ROI roi;
  std::vector<double> doubles;
  vantrel::orbisk::Range<int> range;
  // The getters run while this array is being initialised, so each status is captured before the
  // loop. Type mismatches and unknown names both give -5, and only the message tells them apart.
  const Case cases[] = {
      {"int getter on a float", set.getIntValue("XAxisWidth", i),
       usersettest::typeMismatch("XAxisWidth")},
      {"float getter on an int", set.getFloatValue("ExposureTime", d),
       usersettest::typeMismatch("ExposureTime")},
      {"ROI getter on a ROI list", set.getRoiValue("XAxisAlignROIList", roi),
       usersettest::typeMismatch("XAxisAlignROIList")},
      {"unknown", set.getFloatArrayValue("Nothing", doubles), kNotFound},
      {"unregistered", set.getIntValue("NotRegistered", i), kNotFound},
      {"no type", set.getRangeValue("NoType", range), kNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status.code, -5) << c.label;
    EXPECT_EQ(c.status.message, c.message) << c.label;
  }
}

TEST(VirtualUserSet, IsReadOnlyThroughItsParameters) {
  const VirtualUserSet set = recordedSet(16);
  // Covers entries recorded as "RW" too: the recorded access mode does not make a parameter
  // writable here.
  for (Parameter* parameter : set.getAvailableParameters()) {
    EXPECT_FALSE(parameter->isWritable()) << parameter->name();
  }
  auto* exposure = dynamic_cast<vantrel::orbisk::IntParameter*>(set["ExposureTime"]);
  ASSERT_NE(exposure, nullptr);
  // 200 lies inside the recorded range of 10 to 500, so the refusal can't come from a limit check.
  const ErrorStatus status = exposure->setValue(200);
  EXPECT_EQ(status.code, -3);
  EXPECT_EQ(status.message, "Operation is not supported on a virtual device.");
  int value = 0;
  ASSERT_EQ(set.getIntValue("ExposureTime", value).code, 0);
  EXPECT_EQ(value, 120);
}

TEST(VirtualUserSet, ProfileRegionIsComposedFromItsThreeRecordedParts) {
  const VirtualUserSet set = recordedSet(16);
  ProfileROI roi;
  // The recorded ROI entry holds X 0, Width 1 and Height 1, yet the result is 25, 40 and 30, taken
  // from XAxisCenterPosition, XAxisWidth and ZAxisHeight.
  ASSERT_EQ(set.getProfileRoiValue("ROI", roi).code, 0);
  EXPECT_DOUBLE_EQ(roi.xAxisCenter, 25.0);
  EXPECT_DOUBLE_EQ(roi.width, 40.0);
  EXPECT_DOUBLE_EQ(roi.height, 30.0);

  // The name must match "ROI" exactly, including case. XAxisWidth does exist, but asking for it as
  // a profile region reports not found, not a type mismatch.
  for (const char* other : {"roi", "Roi", "XAxisWidth", ""}) {
    ProfileROI untouched(1, 2, 3);
    const ErrorStatus status = set.getProfileRoiValue(other, untouched);
    EXPECT_EQ(status.code, -5) << other;
    EXPECT_EQ(status.message, kNotFound) << other;
    EXPECT_EQ(untouched, ProfileROI(1, 2, 3)) << other;
  }

  // A part missing from the recording: its lookup failure, output unchanged.
  for (const char* missing : {"XAxisWidth", "XAxisCenterPosition", "ZAxisHeight"}) {
    Json::Value recorded = parse(kRecorded);
    // Each round parses a fresh copy, so exactly one part is missing while the ROI entry itself
    // stays.
    recorded.removeMember(missing);
    VirtualUserSet partial = UserSetFactory::createVirtualUserSet();
    UserSetFactory::implOf(partial).loadParameters(16, std::make_shared<Json::Value>(recorded));
    // With ZAxisHeight missing, for example, the centre 25 and width 40 can still be found, but
    // neither may reach the output.
    ProfileROI untouched(1, 2, 3);
    const ErrorStatus status = partial.getProfileRoiValue("ROI", untouched);
    EXPECT_EQ(status.code, -5) << missing;
    EXPECT_EQ(status.message, kNotFound) << missing;
    EXPECT_EQ(untouched, ProfileROI(1, 2, 3)) << missing;
  }
}

TEST(VirtualUserSet, LimitsComeFromTheRecordingForProfilersAndCamerasAlike) {
  // The same recording is loaded under two model codes, and both must report 10 and 500, so the
  // limits don't depend on the model.
  for (const int model : {16, 13}) {
    const VirtualUserSet set = recordedSet(model);
    auto* exposure = dynamic_cast<vantrel::orbisk::IntParameter*>(set["ExposureTime"]);
    ASSERT_NE(exposure, nullptr) << model;
    int min = 0, max = 0;
    EXPECT_EQ(exposure->getMin(min).code, 0) << model;
    EXPECT_EQ(exposure->getMax(max).code, 0) << model;
    EXPECT_EQ(min, 10) << model;
    EXPECT_EQ(max, 500) << model;
  }
}

TEST(VirtualUserSet, CopiesShareTheSetAndOddDocumentsGiveAnEmptySet) {
  const VirtualUserSet set = recordedSet(16);
  VirtualUserSet copy = set;
  // Equal pointers mean that copying the set does not clone its parameters.
  EXPECT_EQ(copy.getParameter("ExposureTime"), set.getParameter("ExposureTime"));
  // Each text is valid JSON whose root is not an object, so it has no named entries to load.
  for (const char* text : {"[1, 2]", "null", "\"text\""}) {
    const VirtualUserSet odd = recordedSet(16, text);
    EXPECT_TRUE(odd.getAvailableParameters().empty()) << text;
  }
}

}  // namespace
