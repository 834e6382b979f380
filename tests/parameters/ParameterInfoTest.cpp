/*
 * Checks where a parameter's properties come from: the information document shared by the
 * parameters, a live device query, or the registry. The first tests use a client that never
 * connected. Virtual parameters then answer from the document alone, while ordinary ones refuse
 * most queries and treat an unknown availability as available. The LiveInformation tests give the
 * emulated device limits that differ from the document, so the value and the recorded requests
 * show which source was used.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "orbisk/CameraParameters.h"
#include "orbisk/ProfilerParameters.h"
#include "parameters/ParameterImpl.h"
#include "parameters/ParameterTestSupport.h"

namespace vantrel {
namespace orbisk {
namespace {

using orbisk_emulator::Reply;
using paramtest::DeviceTest;

// This is compared in full, so a change of wording in the library has to be repeated here.
const char kInvalidDevice[] = "Invalid device. Please use connect() to connect to a device.";

// Parses the text into a document behind a shared pointer, the form in which parameters take it.
// The text must be valid JSON, since the stream operator of JsonCpp reports a parse error by
// throwing.
std::shared_ptr<Json::Value> document(const std::string& text) {
  auto value = std::make_shared<Json::Value>();
  std::istringstream stream(text);
  stream >> *value;
  return value;
}

// A parameter on a client that never connected, so every live query fails.
ParameterImpl offline(const std::string& name, const std::shared_ptr<Json::Value>& info,
                      bool isVirtual = false) {
  return ParameterImpl(name, std::make_shared<ZmqClientImpl>(), info, false, isVirtual);
}

TEST(ParameterAccess, AccessModeDecidesReadAndWrite) {
  struct Case {
    const char* entry;
    bool readable;
    bool writable;
  };
  // The mode must match "RO", "RW" or "WO" exactly. Lower case, a part of a mode, a number or no
  // mode at all gives neither right, so an unknown mode closes the parameter instead of opening
  // it.
  const Case cases[] = {
      {R"({"AccessMode": "RO"})", true, false},
      {R"({"AccessMode": "RW"})", true, true},
      {R"({"AccessMode": "WO"})", false, true},
      {R"({"AccessMode": "rw"})", false, false},
      {R"({"AccessMode": "R"})", false, false},
      {R"({"AccessMode": 3})", false, false},
      {R"({})", false, false},
      {R"({"AccessMode": "RW", "IsAvailable": false})", true, true},  // cached flag is ignored
  };
  for (const Case& c : cases) {
    const ParameterImpl parameter =
        offline("ExposureTime", document(std::string(R"({"ExposureTime": )") + c.entry + "}"));
    EXPECT_EQ(parameter.isReadable(), c.readable) << c.entry;
    EXPECT_EQ(parameter.hasWriteAccess(), c.writable) << c.entry;
    // The live availability query fails on this client, which counts as available.
    EXPECT_EQ(parameter.isWritable(), c.writable) << c.entry;
  }
  // Being virtual takes away the write access that "RW" would grant, but leaves reading allowed.
  const ParameterImpl virtualParameter =
      offline("ExposureTime", document(R"({"ExposureTime": {"AccessMode": "RW"}})"), true);
  EXPECT_TRUE(virtualParameter.isReadable());
  EXPECT_FALSE(virtualParameter.hasWriteAccess());
  EXPECT_FALSE(virtualParameter.isWritable());
}

// Virtual parameters read their information from the document only, so they show the
// property texts without a device.
TEST(ParameterInformation, MissingOrOddPropertiesGiveTheirTexts) {
  struct Case {
    const char* label;
    const char* entry;
    // One signature for all queries lets a single loop run them. Each lambda below supplies the
    // output variable, and its type selects the overload: int or double for limits, Size or SizeF
    // for the ROI sizes.
    std::function<ErrorStatus(const ParameterImpl&)> query;
    const char* message;
  };
  const auto minInt = [](const ParameterImpl& p) {
    int v = 0;
    return p.getMin(v);
  };
  const auto maxDouble = [](const ParameterImpl& p) {
    double v = 0;
    return p.getMax(v);
  };
  const auto stepInt = [](const ParameterImpl& p) {
    int v = 0;
    return p.getStep(v);
  };
  const auto unit = [](const ParameterImpl& p) {
    std::string v;
    return p.getUnit(v);
  };
  const auto arraySize = [](const ParameterImpl& p) {
    int v = 0;
    return p.getMaxArraySize("", v);
  };
  const auto roiMax = [](const ParameterImpl& p) {
    Size v;
    return p.getMaxRoiSize(v);
  };
  const auto profileMax = [](const ParameterImpl& p) {
    SizeF v;
    return p.getMaxRoiSize(v);
  };
  const auto profileMin = [](const ParameterImpl& p) {
    SizeF v;
    return p.getMinRoiSize(v);
  };
  const auto options = [](const ParameterImpl& p) {
    std::map<std::string, int> v;
    return p.getValues(v);
  };
  const char* minText = "The minimum value can not be obtained from the device.";
  const char* maxText = "The maximum value can not be obtained from the device.";
  const char* roiMaxText = "The maximum size of ROI can not be obtained from the device.";
  // Null, empty and non-numeric values count as missing. The check has to come before the
  // conversion, because JsonCpp turns null into 0 and throws on text such as "ten". A single
  // option with a text value makes the whole option list fail.
  const Case cases[] = {
      {"no Min", R"({})", minInt, minText},
      {"null Min", R"({"Min": null})", minInt, minText},
      {"empty array Min", R"({"Min": []})", minInt, minText},
      {"empty object Min", R"({"Min": {}})", minInt, minText},
      {"text Min", R"({"Min": "ten"})", minInt, minText},
      {"no Max", R"({})", maxDouble, maxText},
      {"no Inc", R"({})", stepInt, "The step can not be obtained from the device."},
      {"no Unit", R"({})", unit, "The unit can not be obtained from the device."},
      {"no MaxSize", R"({})", arraySize,
       "The maximum size of array can not be obtained from the device."},
      {"no ROI Max", R"({})", roiMax, roiMaxText},
      {"ROI Max a number", R"({"Max": 5})", roiMax, roiMaxText},
      {"no profile Max", R"({})", profileMax, roiMaxText},
      {"no profile Min", R"({})", profileMin,
       "The minimum size of ROI can not be obtained from the device."},
      {"no options", R"({})", options,
       "The value list of enumeration can not be obtained from the device."},
      {"option of text value", R"({"EnumValueList": {"On": "yes"}})", options,
       "The value list of enumeration can not be obtained from the device."},
  };
  for (const Case& c : cases) {
    // The same key serves every query, so the texts depend on the property asked for and not on
    // the kind of the parameter.
    const ParameterImpl parameter =
        offline("Scan2DROI", document(std::string(R"({"Scan2DROI": )") + c.entry + "}"), true);
    const ErrorStatus status = c.query(parameter);
    EXPECT_EQ(status.code, ErrorStatus::STATUS_PARAMETER_ERROR) << c.label;
    EXPECT_EQ(status.message, c.message) << c.label;
  }
}

TEST(ParameterInformation, ValuesConvertAndOddShapesStayDefined) {
  // None of these three keys is in the parameter registry, so document lookups must work without a
  // registry entry.
  const auto info = document(R"({"P": {
      "Min": 2.9, "Max": 1e300, "Inc": 0.5, "Unit": "", "MaxSize": 5,
      "EnumValueList": {"B": 2, "A": 1}}, "R": {"Max": [1920]}, "Q": {"Max": [-1, 7]}})");
  const ParameterImpl p = offline("P", info, true);
  int i = 0;
  double d = 0;
  std::string text = "x";
  EXPECT_EQ(p.getMin(i).code, 0);
  EXPECT_EQ(i, 2);  // truncated like an integer conversion
  EXPECT_EQ(p.getMax(i).code, 0);
  EXPECT_EQ(i, std::numeric_limits<int>::max());  // clamped, not undefined
  EXPECT_EQ(p.getMax(d).code, 0);
  EXPECT_EQ(d, 1e300);
  EXPECT_EQ(p.getStep(d).code, 0);
  EXPECT_EQ(d, 0.5);
  // An empty unit that is present is a valid answer; only an absent one is an error.
  EXPECT_EQ(p.getUnit(text).code, 0);
  EXPECT_EQ(text, "");
  // The stale entry shows that the map is replaced, not merged: after the call it holds just the
  // two options of the document.
  std::map<std::string, int> options{{"stale", 9}};
  EXPECT_EQ(p.getValues(options).code, 0);
  EXPECT_EQ(options, (std::map<std::string, int>{{"A", 1}, {"B", 2}}));

  Size size;
  EXPECT_EQ(offline("R", info, true).getMaxRoiSize(size).code, 0);
  EXPECT_EQ(size.width, 1920u);
  EXPECT_EQ(size.height, 0u);  // a short array reads its missing element as 0
  EXPECT_EQ(offline("Q", info, true).getMaxRoiSize(size).code, 0);
  // -1 becomes 2^64 - 1 when it is converted to the unsigned 64-bit width.
  EXPECT_EQ(size.width, std::numeric_limits<uint64_t>::max());  // widened with its sign
  EXPECT_EQ(size.height, 7u);
}

// The non-const operator[] of JsonCpp inserts a null member for a key it does not find. Used on
// the shared document, it would change what other parameters see and would race between threads,
// so lookups must not add anything.
TEST(ParameterInformation, LookupsNeverGrowTheSharedDocument) {
  const auto info = document(R"({"ExposureTime": {"AccessMode": "RW"}})");
  // This is a deep copy; a second pointer to the same document would compare equal whatever
  // happened.
  const Json::Value before = *info;
  // The first key exists but lacks "Min" and "Unit", and the other two are absent, so both levels
  // of lookup meet missing members.
  for (const char* name : {"ExposureTime", "DepthRange", "ROI"}) {
    const ParameterImpl p = offline(name, info, true);
    int i = 0;
    std::string text;
    std::vector<double> values;
    ProfileROI roi;
    p.getMin(i);
    p.getUnit(text);
    p.isReadable();
    p.description();
    p.getValue(i);
    p.getValue(values);
    p.getValue(roi);
  }
  EXPECT_EQ(*info, before);
}

TEST(ParameterInformation, DescriptionFromRegistryOrDevice) {
  // The registry text comes first and the device text is used when the registry has none.
  // "DataPointsPerProfile" has both and shows the registry's, the sigma setting falls back to the
  // document, and the filtering level has neither and gives an empty string.
  const auto info = document(R"({
      "NoiseRemovalSigmaCutOff": {"Description": "Sigma of the noise removal."},
      "DataPointsPerProfile": {"Description": "Device text."}})");
  EXPECT_EQ(offline(filters::NoiseRemovalSigmaCutOff::name, info).description(),
            "Sigma of the noise removal.");
  EXPECT_EQ(offline(filters::BlindSpotFilteringLevel::name, info).description(), "");
  EXPECT_EQ(offline(scan_settings::DataPointsPerProfile::name, info).description(),
            "The number of data points in a profile.");
  EXPECT_EQ(offline(scan_settings::DataPointsPerProfile::name, info).type(), 0);
  EXPECT_EQ(offline(roi::ROI::name, info).type(), 8);
}

TEST(ParameterInformation, QueriesRefuseADisconnectedDevice) {
  // The document holds a usable "Min" of 1, yet getMin() must report the missing connection
  // instead of the cached value.
  const ParameterImpl p = offline("ExposureTime", document(R"({"ExposureTime": {"Min": 1}})"));
  int i = 0;
  double d = 0;
  std::string text;
  std::map<std::string, int> options;
  Size size;
  // The calls mix overloads and output types on purpose: each has to return the same code and
  // message.
  for (const ErrorStatus& status :
       {p.getMin(i), p.getMax(d), p.getStep(i), p.getUnit(text), p.getMaxArraySize("", i),
        p.getMaxRoiSize(size), p.getValues(options), p.getValue(i)}) {
    EXPECT_EQ(status.code, ErrorStatus::STATUS_INVALID_DEVICE);
    EXPECT_EQ(status.message, kInvalidDevice);
  }
}

// Adds nothing to the fixture; the name groups the tests that need a running emulated device.
class LiveInformation : public DeviceTest {};

TEST_F(LiveInformation, DynamicLimitsAreLiveOtherPropertiesCached) {
  startDevice();
  // These values go to the device side only. The cached document keeps 10, 1000 and 1, which tells
  // the two sources apart.
  store.setLive("ExposureTime", "Min", 20);
  store.setLive("ExposureTime", "Max", 500);
  store.setLive("ExposureTime", "Inc", 7);
  const auto cached = make<IntParameter>("ExposureTime", false);
  const auto live = make<IntParameter>("ExposureTime", true);
  int min = 0, max = 0, step = 0;
  std::string unit;
  ASSERT_EQ(cached->getMin(min).code, 0);
  ASSERT_EQ(cached->getMax(max).code, 0);
  EXPECT_EQ(min, 10);
  EXPECT_EQ(max, 1000);
  EXPECT_TRUE(takeRequests().empty());

  ASSERT_EQ(live->getMin(min).code, 0);
  ASSERT_EQ(live->getMax(max).code, 0);
  ASSERT_EQ(live->getStep(step).code, 0);
  ASSERT_EQ(live->getUnit(unit).code, 0);
  EXPECT_EQ(min, 20);
  EXPECT_EQ(max, 500);
  EXPECT_EQ(step, 1);  // "Inc" always comes from the cached document
  EXPECT_EQ(unit, "us");
  // Two requests for four calls: Min and Max each ask the device, while the step and the unit do
  // not.
  EXPECT_EQ(takeRequests(), (std::vector<std::string>{"GetCameraParamInfo ExposureTime",
                                                      "GetCameraParamInfo ExposureTime"}));
}

TEST_F(LiveInformation, AvailabilityIsAlwaysLive) {
  startDevice();
  const auto partitions = make<IntParameter>("LaserFramePartitionCount");
  const auto exposure = make<IntParameter>("ExposureTime");
  // The emulated device starts with this setting unavailable.
  EXPECT_FALSE(partitions->isWritable());
  EXPECT_TRUE(exposure->isWritable());  // no "IsAvailable" at all counts as available
  store.setLive("LaserFramePartitionCount", "IsAvailable", true);
  EXPECT_TRUE(partitions->isWritable());
  store.setLive("ExposureTime", "IsAvailable", false);
  EXPECT_FALSE(exposure->isWritable());
  // Four isWritable() calls made four requests, so the answer is not kept from one call to the
  // next.
  EXPECT_EQ(takeRequests().size(), 4u);

  // A failed live query counts as available.
  device->injectNext("GetCameraParamInfo", Reply::error("busy"));
  // The store still says that the setting is unavailable, so true can only come from the failed
  // query.
  EXPECT_TRUE(exposure->isWritable());
}

TEST_F(LiveInformation, LiveArraySizeComesFromTheFirstDeviceKey) {
  startDevice();
  store.setLive("Scan3DExposureCount", "Max", 6);
  const ParameterImpl p("Scan3DExposureSequence", client, info, false, false);
  int size = 0;
  // An empty device key selects the cached maximum, which is 3 here; naming a key asks the device
  // for that key's "Max" and gives 6.
  ASSERT_EQ(p.getMaxArraySize("", size).code, 0);
  EXPECT_EQ(size, 3);
  ASSERT_EQ(p.getMaxArraySize("Scan3DExposureCount", size).code, 0);
  EXPECT_EQ(size, 6);
  EXPECT_EQ(takeRequests(), std::vector<std::string>{"GetCameraParamInfo Scan3DExposureCount"});

  device->injectNext("GetCameraParamInfo", Reply::error("no such key", 4098));
  // Unlike the availability query, this one passes the failure on. The device's message is kept,
  // its code 4098 is replaced by STATUS_DEVICE_ERROR, and the output stays at 6.
  const ErrorStatus status = p.getMaxArraySize("Scan3DExposureCount", size);
  EXPECT_EQ(status.code, ErrorStatus::STATUS_DEVICE_ERROR);
  EXPECT_EQ(status.message, "no such key");
  EXPECT_EQ(size, 6);
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
