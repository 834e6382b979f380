/*
 * Runs parameter reads and writes against an emulated device and checks four things: the returned
 * status, the caller's output variable, the device's store and the requests the device recorded.
 * Apart from the last test, each one calls startDevice first, since the store, the client and the
 * info document are only usable afterwards. The info document is the client's own copy, taken at
 * start, so a test can change it or the store separately to decide which side refuses a value.
 * takeRequests empties the record, so each comparison covers only the calls since the previous
 * one. The last test has no device and answers everything from a hand-built document.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "parameters/ParameterImpl.h"
#include "parameters/ParameterTestSupport.h"

namespace vantrel {
namespace orbisk {
namespace {

using orbisk_emulator::Reply;
using paramtest::DeviceTest;
using Requests = std::vector<std::string>;

// Adds nothing to the fixture; it only gives the suite its name. The test without a device uses
// another suite name because googletest does not let TEST and TEST_F share one.
class ParameterValues : public DeviceTest {};

TEST_F(ParameterValues, ReadsEveryKindFromTheDevice) {
  startDevice();
  // The starting values differ from the expected ones (0 against 100, true against false), so a
  // read that returned success without filling its output would still fail.
  int exposure = 0, smoothing = 0;
  double time = 0;
  bool toneMapping = true;
  std::string option;
  ROI roi;
  ProfileROI profileRoi;
  std::vector<ROI> rois;
  EXPECT_EQ(make<IntParameter>("ExposureTime")->getValue(exposure).code, 0);
  EXPECT_EQ(make<FloatParameter>("Scan2DExposureTime")->getValue(time).code, 0);
  EXPECT_EQ(make<BoolParameter>("Scan2DToneMappingEnable")->getValue(toneMapping).code, 0);
  const auto enumParameter = make<EnumParameter>("PointCloudSurfaceSmoothing");
  EXPECT_EQ(enumParameter->getValue(smoothing).code, 0);
  EXPECT_EQ(enumParameter->getValue(option).code, 0);
  EXPECT_EQ(make<RoiParameter>("Scan2DROI")->getValue(roi).code, 0);
  EXPECT_EQ(make<ProfileRoiParameter>("ROI")->getValue(profileRoi).code, 0);
  EXPECT_EQ(make<RoiArrayParameter>("ZAxisAlignROIList")->getValue(rois).code, 0);

  EXPECT_EQ(exposure, 100);
  EXPECT_EQ(time, 20.0);
  EXPECT_FALSE(toneMapping);
  EXPECT_EQ(smoothing, 2);
  EXPECT_EQ(option, "Normal");
  EXPECT_EQ(roi.width, 1920u);
  EXPECT_EQ(roi.height, 1200u);
  // With the sample's centre of 50 and width of 50, the device's X is 25: 25 + 50 / 2 = 50.
  EXPECT_EQ(profileRoi, ProfileROI(50.0, 50.0, 30.0));  // centre = X + width / 2
  ASSERT_EQ(rois.size(), 2u);
  EXPECT_EQ(rois[0].x, 10u);
  EXPECT_EQ(rois[0].y, 20u);
  EXPECT_EQ(rois[0].width, 640u);
  EXPECT_EQ(rois[0].height, 480u);
  // Each getValue costs exactly one GetCameraParams, with no availability query before it. The
  // smoothing parameter appears twice because reading the number and reading the option name are
  // separate round trips.
  EXPECT_EQ(takeRequests(),
            (Requests{"GetCameraParams ExposureTime", "GetCameraParams Scan2DExposureTime",
                      "GetCameraParams Scan2DToneMappingEnable",
                      "GetCameraParams PointCloudSurfaceSmoothing",
                      "GetCameraParams PointCloudSurfaceSmoothing", "GetCameraParams Scan2DROI",
                      "GetCameraParams ROI", "GetCameraParams ZAxisAlignROIList"}));
}

TEST_F(ParameterValues, RegionConversions) {
  startDevice();
  store.setValue("ROI", Json::Value());
  Json::Value profile;
  profile["X"] = -5.0;
  profile["Width"] = 10.0;
  profile["Height"] = 30.0;
  store.setValue("ROI", profile);
  ProfileROI profileRoi;
  ASSERT_EQ(make<ProfileRoiParameter>("ROI")->getValue(profileRoi).code, 0);
  // The left edge of -5 and the width of 10 give the centre -5 + 10 / 2 = 0; width and height pass
  // through unchanged.
  EXPECT_EQ(profileRoi, ProfileROI(0.0, 10.0, 30.0));

  // The raw write of a profile region sends its left edge, not its centre.
  const ParameterImpl raw("ROI", client, info, false, false);
  // The inverse conversion: centre 30 and width 10 are sent as X = 30 - 10 / 2 = 25. The expected
  // text lists Height before Width and X because jsoncpp keeps object members sorted by key.
  ASSERT_EQ(raw.writeValue("ROI", ProfileROI(30.0, 10.0, 30.0)).code, 0);
  EXPECT_EQ(paramtest::compact(store.value("ROI")), R"({"Height":30.0,"Width":10.0,"X":25.0})");

  // An image region already holds its corner, so X and Y go out as given, and the numbers stay
  // integers without a decimal part. The same object writes another parameter here, as the name
  // passed to writeValue decides the target.
  ASSERT_EQ(raw.writeValue("Scan2DROI", ROI{10, 20, 640, 480}).code, 0);
  EXPECT_EQ(paramtest::compact(store.value("Scan2DROI")),
            R"({"Height":480,"Width":640,"X":10,"Y":20})");
}

TEST_F(ParameterValues, EnumNameWithoutMatchingOptionLeavesOutputAlone) {
  startDevice();
  // 7 has no matching option name. The number is still readable, so only the overload that returns
  // a name is affected.
  store.setValue("PointCloudSurfaceSmoothing", 7);
  std::string option = "unchanged";
  int number = 0;
  const auto parameter = make<EnumParameter>("PointCloudSurfaceSmoothing");
  // Success does not prove that the string was filled: callers that need to notice an unknown
  // option must preset the output, as done here, or read the number.
  EXPECT_EQ(parameter->getValue(option).code, 0);
  EXPECT_EQ(option, "unchanged");
  // The same read as an integer parameter's.
  EXPECT_EQ(parameter->getValue(number).code, 0);
  EXPECT_EQ(number, 7);
}

TEST_F(ParameterValues, ReadFailuresCarryTheGetFailureText) {
  startDevice();
  // The injected error answers only the next GetCameraParams; the later reads in this test get
  // their replies from the store again.
  device->injectNext("GetCameraParams", Reply::error("Parameter busy", 4098));
  int value = 42;
  ErrorStatus status = make<IntParameter>("ExposureTime")->getValue(value);
  EXPECT_EQ(status.code, ErrorStatus::STATUS_DEVICE_ERROR);
  EXPECT_EQ(status.message,
            "Failed to get the value for the parameter ExposureTime.\nParameter busy");
  // A failed read must leave the caller's variable as it was. The same variable is reused in the
  // loop below, so 42 has to survive the conversion failures too.
  EXPECT_EQ(value, 42);

  // A reply whose value has a kind that does not convert: a status, never an exception.
  struct Case {
    const char* label;
    Json::Value stored;
  };
  // A one-element array rather than an empty one, holding a number that would convert by itself.
  // It must be rejected both as an integer and as a region.
  Json::Value array(Json::arrayValue);
  array.append(1);
  const Case cases[] = {{"text", "abc"}, {"array", array}};
  for (const Case& c : cases) {
    store.setValue("ExposureTime", c.stored);
    store.setValue("Scan2DROI", c.stored);
    status = make<IntParameter>("ExposureTime")->getValue(value);
    EXPECT_EQ(status.code, ErrorStatus::STATUS_MESSAGE_PARSE_ERROR) << c.label;
    // rfind with position 0 is a "starts with" test. The rest of the message is left open, so only
    // the fixed prefix is pinned.
    EXPECT_EQ(status.message.rfind("Failed to get the value for the parameter ExposureTime.\n"
                                   "The following error was encountered when parsing the "
                                   "message from the device: ",
                                   0),
              0u)
        << c.label;
    EXPECT_EQ(value, 42) << c.label;
    ROI roi;
    EXPECT_EQ(make<RoiParameter>("Scan2DROI")->getValue(roi).code,
              ErrorStatus::STATUS_MESSAGE_PARSE_ERROR)
        << c.label;
  }
}

TEST_F(ParameterValues, WritesSendAvailabilityThenLimitsThenValue) {
  startDevice();
  ASSERT_EQ(make<IntParameter>("ExposureTime")->setValue(120).code, 0);
  EXPECT_EQ(takeRequests(),
            (Requests{"GetCameraParamInfo ExposureTime", "SetCameraParams ExposureTime 120"}));
  // With dynamic limits, two more info requests follow the availability query before the value is
  // sent. The default parameter above takes its limits from the info document and needs just one.
  ASSERT_EQ(make<IntParameter>("ExposureTime", true)->setValue(130).code, 0);
  EXPECT_EQ(takeRequests(),
            (Requests{"GetCameraParamInfo ExposureTime", "GetCameraParamInfo ExposureTime",
                      "GetCameraParamInfo ExposureTime", "SetCameraParams ExposureTime 130"}));
  ASSERT_EQ(make<FloatParameter>("Scan2DExposureTime")->setValue(0.5).code, 0);
  ASSERT_EQ(make<BoolParameter>("Scan2DToneMappingEnable")->setValue(true).code, 0);
  ASSERT_EQ(make<EnumParameter>("PointCloudSurfaceSmoothing")->setValue(3).code, 0);
  // The option name is sent as text, not translated to its number by the client; the device does
  // that, which is why the store holds 1 at the end.
  ASSERT_EQ(make<EnumParameter>("PointCloudSurfaceSmoothing")->setValue(std::string("Weak")).code,
            0);
  // The largest region that fits: 0 + 1920 and 0 + 1200 just reach the image size, so the limit
  // itself is allowed.
  ASSERT_EQ(make<RoiParameter>("Scan2DROI")->setValue(ROI{0, 0, 1920, 1200}).code, 0);
  // Sent with X = 50 - 100 / 2 = 0, the left edge.
  ASSERT_EQ(make<ProfileRoiParameter>("ROI")->setValue(ProfileROI(50, 100, 20)).code, 0);
  EXPECT_EQ(
      takeRequests(),
      (Requests{"GetCameraParamInfo Scan2DExposureTime", "SetCameraParams Scan2DExposureTime 0.5",
                "GetCameraParamInfo Scan2DToneMappingEnable",
                "SetCameraParams Scan2DToneMappingEnable true",
                "GetCameraParamInfo PointCloudSurfaceSmoothing",
                "SetCameraParams PointCloudSurfaceSmoothing 3",
                "GetCameraParamInfo PointCloudSurfaceSmoothing",
                "SetCameraParams PointCloudSurfaceSmoothing \"Weak\"",
                "GetCameraParamInfo Scan2DROI",
                "SetCameraParams Scan2DROI {\"Height\":1200,\"Width\":1920,\"X\":0,\"Y\":0}",
                "GetCameraParamInfo ROI",
                "SetCameraParams ROI {\"Height\":20.0,\"Width\":100.0,\"X\":0.0}"}));
  EXPECT_EQ(store.value("ExposureTime"), 130);
  EXPECT_EQ(store.value("PointCloudSurfaceSmoothing"), 1);  // the device stores the option value
}

TEST_F(ParameterValues, WriteRequestIsTheDefaultJsonText) {
  startDevice();
  ASSERT_EQ(make<IntParameter>("ExposureTime")->setValue(120).code, 0);
  const auto requests = device->requests();
  ASSERT_EQ(requests.size(), 2u);
  // Compares raw bytes, where the other tests compare parsed fields, so a change of indentation,
  // spacing or trailing newline shows up here. Index 1 is the write; index 0 is the availability
  // query.
  EXPECT_EQ(requests[1].bytes,
            "{\n\t\"cmd\" : \"SetCameraParams\",\n\t\"property_name\" : \"ExposureTime\",\n\t"
            "\"property_value\" : 120\n}");
}

TEST_F(ParameterValues, WritePreconditionsInOrderAndNothingSentAfterARefusal) {
  startDevice();
  struct Case {
    const char* label;
    // Held as a callable so that building the table sends nothing. Each write runs in the loop,
    // and the requests taken right after it belong to that case alone.
    std::function<ErrorStatus()> write;
    int code;
    std::string message;
    Requests requests;
  };
  // The entries follow the order of the checks. Read-only is decided without any request,
  // availability costs one info request, the value check comes after that, and only the last case
  // gets as far as SetCameraParams.
  const Case cases[] = {
      {"read only",
       [&] { return make<FloatParameter>("MaxScanRate")->setValue(1.0); },
       ErrorStatus::STATUS_PARAMETER_ERROR,
       "The parameter MaxScanRate is read only",
       {}},
      {"unavailable",
       [&] { return make<IntParameter>("LaserFramePartitionCount")->setValue(2); },
       ErrorStatus::STATUS_PARAMETER_ERROR,
       "This parameter LaserFramePartitionCount is unavailable under the current parameter "
       "settings. Please refer to the parameter description in the API reference documentation "
       "for more information.",
       {"GetCameraParamInfo LaserFramePartitionCount"}},
      {"int out of range",
       [&] { return make<IntParameter>("ExposureTime")->setValue(1001); },
       ErrorStatus::STATUS_OUT_OF_RANGE,
       "The valid range of parameter is from 10 to 1000. Please check the input value.",
       {"GetCameraParamInfo ExposureTime"}},
      {"bad option",
       [&] { return make<EnumParameter>("PointCloudSurfaceSmoothing")->setValue(9); },
       ErrorStatus::STATUS_OUT_OF_RANGE,
       "Invalid enum input.",
       {"GetCameraParamInfo PointCloudSurfaceSmoothing"}},
      {"bad option name",
       [&] {
         // Option names are case sensitive: "Weak" is accepted in the write test above, "weak" is
         // not.
         return make<EnumParameter>("PointCloudSurfaceSmoothing")->setValue(std::string("weak"));
       },
       ErrorStatus::STATUS_OUT_OF_RANGE,
       "Invalid enum input.",
       {"GetCameraParamInfo PointCloudSurfaceSmoothing"}},
      {"roi too large",
       [&] {
         // The width alone fits, but the right edge is 1 + 1920 = 1921, one past 1920, so the
         // offset counts towards the limit.
         return make<RoiParameter>("Scan2DROI")->setValue(ROI{1, 0, 1920, 10});
       },
       ErrorStatus::STATUS_OUT_OF_RANGE,
       "The maximum image size is width : 1920, height : 1200. Please check the input roi value.",
       {"GetCameraParamInfo Scan2DROI"}},
      {"device refuses",
       [&] {
         (*info)["ExposureTime"]["Min"] = 1;        // the client's cached limit lets 7 pass
         store.setLive("ExposureTime", "Min", 50);  // the device's own limit refuses it
         // This case must stay last. It lowers the cached minimum to 1, while the earlier range
         // case expects the message to say "from 10 to 1000".
         return make<IntParameter>("ExposureTime")->setValue(7);
       },
       ErrorStatus::STATUS_COMMAND_FAILED,
       "Failed to set the value to 7 for the parameter ExposureTime.\nValue out of range",
       {"GetCameraParamInfo ExposureTime", "SetCameraParams ExposureTime 7"}},
  };
  for (const Case& c : cases) {
    const ErrorStatus status = c.write();
    EXPECT_EQ(status.code, c.code) << c.label;
    EXPECT_EQ(status.message, c.message) << c.label;
    EXPECT_EQ(takeRequests(), c.requests) << c.label;
  }
}

TEST_F(ParameterValues, MissingLimitStopsTheWrite) {
  startDevice();
  (*info)["ExposureTime"].removeMember("Min");
  // 100 lies inside the normal range, so the refusal can only come from the missing limit. A limit
  // that cannot be read blocks the write instead of being treated as no limit.
  const ErrorStatus status = make<IntParameter>("ExposureTime")->setValue(100);
  EXPECT_EQ(status.code, ErrorStatus::STATUS_PARAMETER_ERROR);
  EXPECT_EQ(status.message, "The minimum value can not be obtained from the device.");
  EXPECT_EQ(takeRequests(), Requests{"GetCameraParamInfo ExposureTime"});
}

TEST_F(ParameterValues, SetFailureTextShowsTheValueSent) {
  startDevice();
  // The object is built for one parameter but writes "K": both the request and the failure text
  // use the name given to writeValue.
  const ParameterImpl raw("Scan2DExposureTime", client, info, false, false);
  struct Case {
    std::function<ErrorStatus()> write;
    std::string text;
  };
  // The device does not know K, so each write is refused and its value ends up in the message.
  // Doubles keep a decimal part (2.0) and print with 17 significant digits, which turns 0.1 into
  // 0.10000000000000001. Text appears without the quotes it has in the request, and regions appear
  // as compact JSON.
  const Case cases[] = {
      {[&] { return raw.writeValue("K", 7); }, "7"},
      {[&] { return raw.writeValue("K", 2.0); }, "2.0"},
      {[&] { return raw.writeValue("K", 0.5); }, "0.5"},
      {[&] { return raw.writeValue("K", 0.1); }, "0.10000000000000001"},
      {[&] { return raw.writeValue("K", false); }, "false"},
      {[&] { return raw.writeValue("K", std::string("5ms")); }, "5ms"},
      {[&] {
         return raw.writeValue("K", ROI{1, 2, 3, 4});
       },
       R"({"Height":4,"Width":3,"X":1,"Y":2})"},
  };
  for (const Case& c : cases) {
    const ErrorStatus status = c.write();
    EXPECT_EQ(status.code, ErrorStatus::STATUS_COMMAND_FAILED) << c.text;
    EXPECT_EQ(status.message, "Failed to set the value to " + c.text +
                                  " for the parameter K.\nUnknown parameter K");
  }
}

TEST(VirtualParameterValues, ReadStoredValuesAndRefuseWrites) {
  auto info = std::make_shared<Json::Value>();
  (*info)["ExposureTime"]["AccessMode"] = "RO";
  (*info)["ExposureTime"]["Value"] = 321;
  (*info)["ZAxisAlignROIList"]["Value"][0]["X"] = 3;
  (*info)["ZAxisAlignROIList"]["Value"][0]["Width"] = 9;
  (*info)["XAxisCenterPosition"]["Value"] = 12.5;
  (*info)["XAxisWidth"]["Value"] = 5.0;
  (*info)["ZAxisHeight"]["Value"] = 8.0;
  (*info)["Scan2DToneMappingEnable"]["AccessMode"] = "RW";
  // A deep copy for the comparison further down. Looking up a missing key through jsoncpp's
  // non-const operator[] inserts a null member, so a careless read would change the shared
  // document.
  const Json::Value before = *info;
  const auto client = std::make_shared<ZmqClientImpl>();  // never connected
  const auto make = [&](const char* name) {
    return ParameterFactory::create(name, client, info, false, true);
  };

  int exposure = 0;
  // The temporary parameter lives until the end of the full expression, long enough for the call.
  // A wrong class makes the reference cast throw, which fails the test.
  EXPECT_EQ(dynamic_cast<IntParameter&>(*make("ExposureTime")).getValue(exposure).code, 0);
  EXPECT_EQ(exposure, 321);
  std::vector<ROI> rois;
  EXPECT_EQ(dynamic_cast<RoiArrayParameter&>(*make("ZAxisAlignROIList")).getValue(rois).code, 0);
  ASSERT_EQ(rois.size(), 1u);
  EXPECT_EQ(rois[0].x, 3u);
  EXPECT_EQ(rois[0].width, 9u);
  ProfileROI roi;
  EXPECT_EQ(dynamic_cast<ProfileRoiParameter&>(*make("ROI")).getValue(roi).code, 0);
  // The document has no ROI entry; the region is assembled from three separate entries. The first
  // one is already the centre, so 12.5 is taken as it is, without adding half the width.
  EXPECT_EQ(roi, ProfileROI(12.5, 5.0, 8.0));
  // Entries without a value read as zero, with success.
  bool flag = true;
  // Both outputs start non-zero, so the zero results must have been written. The flag's entry
  // exists without a value, while the gain has no entry at all.
  double gain = 1;
  EXPECT_EQ(dynamic_cast<BoolParameter&>(*make("Scan2DToneMappingEnable")).getValue(flag).code, 0);
  EXPECT_FALSE(flag);
  EXPECT_EQ(dynamic_cast<FloatParameter&>(*make("Scan3DGain")).getValue(gain).code, 0);
  EXPECT_EQ(gain, 0.0);

  // Writes are refused before any other check, also on a read-only parameter.
  for (const ErrorStatus& status :
       {dynamic_cast<IntParameter&>(*make("ExposureTime")).setValue(5),
        dynamic_cast<BoolParameter&>(*make("Scan2DToneMappingEnable")).setValue(true),
        dynamic_cast<RangeParameter&>(*make("DepthRange")).setValue({1, 2}),
        dynamic_cast<FloatArrayParameter&>(*make("CoordinateTransformation")).setValue({1})}) {
    EXPECT_EQ(status.code, ErrorStatus::STATUS_NOT_SUPPORTED);
    EXPECT_EQ(status.message, "Operation is not supported on a virtual device.");
  }
  // Neither the reads of absent entries nor the refused writes may have altered the document. This
  // has to come before the maximum is added below.
  EXPECT_EQ(*info, before);

  // Limits of a virtual parameter come from the document even where a device's would be live.
  (*info)["ExposureTime"]["Max"] = 900;
  int max = 0;
  // Both flags are set, and the virtual one wins: the client was never connected, so 900 can only
  // come from the document.
  const ParameterImpl dynamicVirtual("ExposureTime", client, info, true, true);
  EXPECT_EQ(dynamicVirtual.getMax(max).code, 0);
  EXPECT_EQ(max, 900);
  EXPECT_TRUE(dynamicVirtual.isAvailable());
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
