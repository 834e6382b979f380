/*
 * Checks parameters that the API shows as one range or array while the device keeps them under
 * several keys or as one text. Most tests start an emulated device through the fixture, write or
 * read a composite parameter, and compare the exact series of requests with the expected one,
 * because the order of the writes is part of the behaviour. The store plays the device's side: its
 * values and live limits are changed directly to provoke refusals and odd readings. takeRequests
 * hands over the requests logged since its last call, so each call also marks where the next check
 * begins. The last test reads stored values with a client that is not connected.
 */
#include <gtest/gtest.h>
#include <json/json.h>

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

// Turns a range into text such as "{20, 80}", so a failed comparison prints both limits.
std::string text(const Range<int>& r) {
  return "{" + std::to_string(r.min) + ", " + std::to_string(r.max) + "}";
}

class CompositeParameters : public DeviceTest {};

// The device holds a width and a shift from the centre 50 instead of two limits. {20, 80} becomes
// amplitude 80 - 20 = 60 and offset (20 + 80) / 2 - 50 = 0. Amplitude 100 with offset 0, sent
// first, is the full span 0 to 100.
TEST_F(CompositeParameters, LaserFrameRangePassesThroughTheFullSpan) {
  startDevice();
  const auto range = make<RangeParameter>("LaserFrameRange");
  ASSERT_EQ(range->setValue({20, 80}).code, 0);
  EXPECT_EQ(
      takeRequests(),
      (Requests{"GetCameraParamInfo LaserFrameRange", "SetCameraParams LaserFrameAmplitude 100",
                "SetCameraParams LaserFrameOffset 0", "SetCameraParams LaserFrameAmplitude 60",
                "SetCameraParams LaserFrameOffset 0"}));
  Range<int> value;
  ASSERT_EQ(range->getValue(value).code, 0);
  EXPECT_EQ(text(value), text({20, 80}));
  EXPECT_EQ(takeRequests(),
            (Requests{"GetCameraParams LaserFrameAmplitude", "GetCameraParams LaserFrameOffset"}));

  // An odd amplitude gives half steps: the centre is 50 - 15 = 35, and 35 minus and plus 5.5 is
  // 29.5 and 40.5. The range comes back as {29, 40}, which keeps the width of 11.
  store.setValue("LaserFrameAmplitude", 11);
  store.setValue("LaserFrameOffset", -15);
  ASSERT_EQ(range->getValue(value).code, 0);
  EXPECT_EQ(text(value), text({29, 40}));
}

// Opening both limits to 1 and 3000 before writing the target keeps the lower limit below the
// upper one at each step. With an old range of {10, 50}, writing 100 as the lower limit straight
// away would put it above the upper limit of 50.
TEST_F(CompositeParameters, DepthRangeWritesLimitsThenValue) {
  startDevice();
  ASSERT_EQ(make<RangeParameter>("DepthRange")->setValue({100, 200}).code, 0);
  EXPECT_EQ(takeRequests(),
            (Requests{"GetCameraParamInfo DepthRange", "SetCameraParams DepthLowerLimit 1",
                      "SetCameraParams DepthUpperLimit 3000", "SetCameraParams DepthLowerLimit 100",
                      "SetCameraParams DepthUpperLimit 200"}));
}

TEST_F(CompositeParameters, RangeRefusalsAndFailures) {
  startDevice();
  const auto range = make<RangeParameter>("DepthRange");
  // 0 lies below the minimum of 1, which gives the out-of-range code and a message naming the
  // limits.
  ErrorStatus status = range->setValue({0, 200});
  EXPECT_EQ(status.code, ErrorStatus::STATUS_OUT_OF_RANGE);
  EXPECT_EQ(status.message,
            "The valid range of parameter is from 1 to 3000. Please check the input value.");
  // Both limits are within 1 to 3000 here, but an empty range is refused too, with a different
  // message.
  status = range->setValue({200, 200});
  EXPECT_EQ(status.message, "Invalid parameter input.");
  EXPECT_EQ(takeRequests().size(), 2u);  // only the availability queries

  // A failing write stops the series; nothing is rolled back.
  store.setLive("DepthUpperLimit", "Max", 2500);
  // The target 200 would fit under the live maximum of 2500. It is the opening write of 3000,
  // taken from the parameter's own limits, that the device refuses.
  status = range->setValue({100, 200});
  EXPECT_EQ(status.code, ErrorStatus::STATUS_COMMAND_FAILED);
  EXPECT_EQ(
      status.message,
      "Failed to set the value to 3000 for the parameter DepthUpperLimit.\nValue out of range");
  EXPECT_EQ(takeRequests(),
            (Requests{"GetCameraParamInfo DepthRange", "SetCameraParams DepthLowerLimit 1",
                      "SetCameraParams DepthUpperLimit 3000"}));
  // The lower limit stays at the opening value 1, since the write of 100 came later in the series
  // and was not reached.
  EXPECT_EQ(store.value("DepthLowerLimit"), 1);

  // A read whose first key fails still reads the second and reports the first failure.
  device->injectNext("GetCameraParams", Reply::error("busy"));
  // Starting from -1 shows that the read overwrites both limits even though it reports a failure.
  Range<int> value{-1, -1};
  status = range->getValue(value);
  EXPECT_EQ(status.code, ErrorStatus::STATUS_COMMAND_FAILED);
  EXPECT_EQ(status.message, "Failed to get the value for the parameter DepthLowerLimit.\nbusy");
  // The failed lower limit reads as 0. The upper one is the 2000 still in the store, because the
  // write of 3000 was refused.
  EXPECT_EQ(text(value), text({0, 2000}));
  EXPECT_EQ(takeRequests(),
            (Requests{"GetCameraParams DepthLowerLimit", "GetCameraParams DepthUpperLimit"}));
}

// Reading a range needs a pair of device keys. A key without such a pair ends in a parameter
// error, not in a range of zeros reported as success.
TEST_F(CompositeParameters, RangeWithoutTwoDeviceKeysIsRefused) {
  startDevice();
  // A range read on a key that has no composite definition.
  const ParameterImpl parameter("Scan2DROI", client, info, false, false);
  Range<int> value;
  const ErrorStatus read = parameter.getValue(value);
  EXPECT_EQ(read.code, ErrorStatus::STATUS_PARAMETER_ERROR);
  EXPECT_EQ(read.message, "The information of parameter can not be obtained from the device.");
}

// The array length goes out first as the count, then each time goes to its own key, the first of
// which carries no number. The count's information is queried beforehand because its maximum
// bounds the length of the array.
TEST_F(CompositeParameters, ExposureSequenceWritesCountAndTimes) {
  startDevice();
  const auto sequence = make<FloatArrayParameter>("Scan3DExposureSequence");
  ASSERT_EQ(sequence->setValue({5, 10}).code, 0);
  EXPECT_EQ(takeRequests(), (Requests{"GetCameraParamInfo Scan3DExposureSequence",
                                      "GetCameraParamInfo Scan3DExposureCount",
                                      "SetCameraParams Scan3DExposureCount 2.0",
                                      "SetCameraParams Scan3DExposureTime 5.0",
                                      "SetCameraParams Scan3DExposureTime2 10.0"}));

  // Each device row holds the count followed by the three times, in the order of the keys below.
  // The count decides how many times are returned: 2 gives two, 9 is held to the three that exist,
  // and -1 gives an empty array.
  struct Case {
    std::vector<double> device;
    std::vector<double> read;
  };
  const Case cases[] = {
      {{2, 5, 10, 7}, {5, 10}},
      {{9, 5, 10, 7}, {5, 10, 7}},
      {{-1, 5, 10, 7}, {}},
  };
  const char* keys[] = {"Scan3DExposureCount", "Scan3DExposureTime", "Scan3DExposureTime2",
                        "Scan3DExposureTime3"};
  for (const Case& c : cases) {
    for (size_t i = 0; i < 4; ++i) store.setValue(keys[i], c.device[i]);
    // The 99 must be gone after the read, also when the count yields no elements: a read replaces
    // the caller's array and does not append to it.
    std::vector<double> values{99};
    ASSERT_EQ(sequence->getValue(values).code, 0);
    EXPECT_EQ(values, c.read) << "count " << c.device[0];
  }
}

TEST_F(CompositeParameters, ExposureSequenceSizeFollowsTheLiveCount) {
  startDevice();
  const auto sequence = make<FloatArrayParameter>("Scan3DExposureSequence");
  ErrorStatus status = sequence->setValue({1, 2, 3, 4});
  EXPECT_EQ(status.code, ErrorStatus::STATUS_OUT_OF_RANGE);
  EXPECT_EQ(status.message,
            "The valid array size of the parameter is from 1 to 3. Please check the size of the "
            "input array.");
  // The size reported to callers is 3, the same limit that refused the four values above.
  int cachedSize = 0;
  ASSERT_EQ(sequence->getMaxArraySize(cachedSize).code, 0);
  EXPECT_EQ(cachedSize, 3);

  // Raising the maximum on the device alone is enough for four values to pass, so the length check
  // follows the count's live information and not a limit remembered from the start.
  store.setLive("Scan3DExposureCount", "Max", 4);
  // Drops the requests of the refused write, so the list below covers the second write only.
  takeRequests();
  ASSERT_EQ(sequence->setValue({1, 2, 3, 4}).code, 0);
  EXPECT_EQ(
      takeRequests(),
      (Requests{"GetCameraParamInfo Scan3DExposureSequence",
                "GetCameraParamInfo Scan3DExposureCount", "SetCameraParams Scan3DExposureCount 4.0",
                "SetCameraParams Scan3DExposureTime 1.0", "SetCameraParams Scan3DExposureTime2 2.0",
                "SetCameraParams Scan3DExposureTime3 3.0"}));
}

// Unlike the 3D sequence, this one has no count and no key per time: the whole array is one text
// under one key. Each time carries the unit, and whole numbers are written without decimals, so
// {5, 10.5} becomes "5ms,10.5ms" and is parsed back to the same numbers.
TEST_F(CompositeParameters, HdrSequenceTravelsAsText) {
  startDevice();
  const auto sequence = make<FloatArrayParameter>("Scan2DHDRExposureSequence");
  std::vector<double> values;
  ASSERT_EQ(sequence->getValue(values).code, 0);
  EXPECT_EQ(values, (std::vector<double>{5, 10}));
  ASSERT_EQ(sequence->setValue({5, 10.5}).code, 0);
  EXPECT_EQ(store.value("Scan2DHDRExposureSequence"), "5ms,10.5ms");
  ASSERT_EQ(sequence->getValue(values).code, 0);
  EXPECT_EQ(values, (std::vector<double>{5, 10.5}));
  EXPECT_EQ(takeRequests(), (Requests{"GetCameraParams Scan2DHDRExposureSequence",
                                      "GetCameraParamInfo Scan2DHDRExposureSequence",
                                      "SetCameraParams Scan2DHDRExposureSequence \"5ms,10.5ms\"",
                                      "GetCameraParams Scan2DHDRExposureSequence"}));
}

// The six elements are the rotations about X, Y and Z followed by the translations along X, Y and
// Z. That puts the rotation 90 at index 2 and the translation -12.5 at index 3.
TEST_F(CompositeParameters, CoordinateTransformationReadsSixKeysAndRefusesWrites) {
  startDevice();
  store.setValue("GenicamScan3dTransformValueRotationZ", 90.0);
  store.setValue("GenicamScan3dTransformValueTranslationX", -12.5);
  const auto transformation = make<FloatArrayParameter>("CoordinateTransformation");
  std::vector<double> values;
  ASSERT_EQ(transformation->getValue(values).code, 0);
  EXPECT_EQ(values, (std::vector<double>{0, 0, 90, -12.5, 0, 0}));
  EXPECT_EQ(takeRequests().size(), 6u);
  // Its entry carries no size or limits, so every array is refused.
  const ErrorStatus status = transformation->setValue({0, 0, 0, 0, 0, 0});
  // The missing size counts as 0, which is why the message gives the range as 1 to 0.
  EXPECT_EQ(status.code, ErrorStatus::STATUS_OUT_OF_RANGE);
  EXPECT_EQ(status.message,
            "The valid array size of the parameter is from 1 to 0. Please check the size of the "
            "input array.");
}

TEST_F(CompositeParameters, FloatArrayDeviceFailuresAreReported) {
  startDevice();
  const auto sequence = make<FloatArrayParameter>("Scan3DExposureSequence");
  store.setValue("Scan3DExposureTime", Json::Value());  // null: reads as 0
  // Replaces the reply to reads only: the second time fails while the other keys still answer from
  // the store. Writes keep their normal handling, which the second half of the test relies on.
  device->setHandler("GetCameraParams", [this](const Json::Value& request, const std::string&) {
    if (request["property_name"] == "Scan3DExposureTime2") return Reply::error("sensor busy");
    Json::Value members;
    members["property_value"] = store.value(request["property_name"].asString());
    return Reply::ok(members);
  });
  std::vector<double> values;
  ErrorStatus status = sequence->getValue(values);
  EXPECT_EQ(status.code, ErrorStatus::STATUS_COMMAND_FAILED);
  EXPECT_EQ(status.message,
            "Failed to get the value for the parameter Scan3DExposureTime2.\nsensor busy");
  // The two zeros have different causes: the first time is null in the store, the second is the
  // failed read. Only the status tells them apart.
  EXPECT_EQ(values, (std::vector<double>{0, 0}));  // a failed element reads as 0
  EXPECT_EQ(takeRequests().size(), 4u);            // every key is still read

  // The device refuses the first time; the later keys are still written, as when every write
  // succeeds, and the first failure is what the write reports.
  store.setLive("Scan3DExposureTime", "Max", 4);
  // 5 is above the live maximum of 4, while 6 is accepted for the second time, whose limit is
  // unchanged. A depth range write, in contrast, stops at its first failure.
  status = sequence->setValue({5, 6});
  EXPECT_EQ(status.code, ErrorStatus::STATUS_COMMAND_FAILED);
  EXPECT_EQ(status.message,
            "Failed to set the value to 5.0 for the parameter Scan3DExposureTime.\nValue out of "
            "range");
  EXPECT_EQ(takeRequests(), (Requests{"GetCameraParamInfo Scan3DExposureSequence",
                                      "GetCameraParamInfo Scan3DExposureCount",
                                      "SetCameraParams Scan3DExposureCount 2.0",
                                      "SetCameraParams Scan3DExposureTime 5.0",
                                      "SetCameraParams Scan3DExposureTime2 6.0"}));
  EXPECT_EQ(store.value("Scan3DExposureTime2"), 6.0);
}

// Here the values come from the "Value" entries of the parameter information instead of from
// device keys. The arrays follow the order in which the device keys are read, so the same rules
// for count, centre and text apply to them.
TEST(VirtualCompositeParameters, StoredArraysAreReadElementByElement) {
  auto info = std::make_shared<Json::Value>();
  for (double v : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0})
    (*info)["CoordinateTransformation"]["Value"].append(v);
  // The first element is the count: 2 selects 5 and 10 and leaves out the 7.
  for (double v : {2.0, 5.0, 10.0, 7.0}) (*info)["Scan3DExposureSequence"]["Value"].append(v);
  (*info)["DepthRange"]["Value"].append(100);
  (*info)["DepthRange"]["Value"].append(200);
  (*info)["LaserFrameRange"]["Value"].append(60);  // short: the offset reads as 0
  (*info)["Scan2DHDRExposureSequence"]["Value"] = "1ms,2.5ms";
  // This client is never connected, so a read that tried to ask a device could not succeed.
  const auto client = std::make_shared<ZmqClientImpl>();
  // Both helpers build a fresh parameter by name, require the read to succeed and return the
  // result for comparison.
  const auto array = [&](const char* name) {
    std::vector<double> values;
    const ErrorStatus status =
        paramtest::makeParameter<FloatArrayParameter>(name, client, info, false, true)
            ->getValue(values);
    EXPECT_EQ(status.code, 0) << name;
    return values;
  };
  const auto range = [&](const char* name) {
    Range<int> value;
    const ErrorStatus status =
        paramtest::makeParameter<RangeParameter>(name, client, info, false, true)->getValue(value);
    EXPECT_EQ(status.code, 0) << name;
    return text(value);
  };
  EXPECT_EQ(array("CoordinateTransformation"), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(array("Scan3DExposureSequence"), (std::vector<double>{5, 10}));
  EXPECT_EQ(array("Scan2DHDRExposureSequence"), (std::vector<double>{1, 2.5}));
  EXPECT_EQ(range("DepthRange"), text({100, 200}));
  // Amplitude 60 around the centre 50, with the absent offset taken as 0, gives 50 - 30 = 20 and
  // 50 + 30 = 80.
  EXPECT_EQ(range("LaserFrameRange"), text({20, 80}));
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
