// The request core under every legacy operation: the connection check that comes first, the
// failure rule (only a non-empty err_msg fails), the -2 of reads against the -4 of writes, the
// "Empty response!" of a request without a reply, and replies whose members cannot be
// converted.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "legacy/LegacyTestSupport.h"
#include "orbisk/legacy.h"

namespace vantrel {
namespace api {
namespace {

using namespace legacy_test;

// Runs the public camera and profiler classes against an emulated device and checks code, text and
// output value of their calls. Two tables of operations serve the test of unconnected objects. The
// other tests connect first, then inject a reply for a named command and make the call that sends
// this command, so the injection has to come before the call. An injected reply answers one
// request, after which the device answers from its own values again.
const char kInvalidDevice[] = "Invalid device. Please use connect() to connect to a Orbisk device.";

// Hides the differing signatures behind one callable, so that a single loop can check every
// operation in a table. The name only identifies the operation in a failure message.
struct Operation {
  const char* name;
  std::function<ErrorStatus()> call;
};

// The callables hold the camera by reference, so it must outlive the returned list. Arguments are
// of little importance because no call gets past the connection check. The empty name given to
// addUserSet is the exception: it would be refused with another code and text if the name were
// checked first.
std::vector<Operation> cameraOperations(OrbiskDevice& camera) {
  // The outputs are static because the callables run after this function has returned, when
  // ordinary locals would be gone. Their values carry over between calls, so nothing should be
  // concluded from them.
  static int i;
  static double d;
  static bool b;
  static ROI roi;
  static DepthRange range;
  static std::vector<double> times;
  static std::vector<std::string> names;
  static std::string text;
  static DeviceResolution resolution;
  static DeviceTemperature temperature;
  static OrbiskDeviceInfo info;
  static DeviceIntri intri;
  static PointCloudProcessingSettings::CloudSmoothMode smooth;
  return {
      {"getDeviceInfo", [&] { return camera.getDeviceInfo(info); }},
      {"getDeviceIntri", [&] { return camera.getDeviceIntri(intri); }},
      {"getDeviceResolution", [&] { return camera.getDeviceResolution(resolution); }},
      {"getDeviceTemperature", [&] { return camera.getDeviceTemperature(temperature); }},
      {"getFringeContrastThreshold", [&] { return camera.getFringeContrastThreshold(i); }},
      {"setFringeContrastThreshold", [&] { return camera.setFringeContrastThreshold(50); }},
      {"getCloudSmoothMode", [&] { return camera.getCloudSmoothMode(smooth); }},
      {"setCloudSmoothMode",
       [&] { return camera.setCloudSmoothMode(PointCloudProcessingSettings::SMOOTH_WEAK); }},
      {"getScan2DExposureTime", [&] { return camera.getScan2DExposureTime(d); }},
      {"setScan2DExposureTime", [&] { return camera.setScan2DExposureTime(10); }},
      {"getScan2DToneMappingEnable", [&] { return camera.getScan2DToneMappingEnable(b); }},
      {"setScan2DToneMappingEnable", [&] { return camera.setScan2DToneMappingEnable(true); }},
      {"getScan2DROI", [&] { return camera.getScan2DROI(roi); }},
      {"getDepthRange", [&] { return camera.getDepthRange(range); }},
      {"setDepthRange",
       [&] {
         return camera.setDepthRange({100, 200});
       }},
      {"getScan3DExposure", [&] { return camera.getScan3DExposure(times); }},
      {"setScan3DExposure", [&] { return camera.setScan3DExposure({5.0}); }},
      {"getScan2DHDRExposureSequence", [&] { return camera.getScan2DHDRExposureSequence(times); }},
      {"getAllUserSets", [&] { return camera.getAllUserSets(names); }},
      {"getCurrentUserSet", [&] { return camera.getCurrentUserSet(text); }},
      {"setCurrentUserSet", [&] { return camera.setCurrentUserSet("a"); }},
      {"addUserSet", [&] { return camera.addUserSet(""); }},
      {"deleteUserSet", [&] { return camera.deleteUserSet("a"); }},
      {"saveAllSettingsToUserSets", [&] { return camera.saveAllSettingsToUserSets(); }},
      {"setBoardType",
       [&] { return camera.setBoardType(HandeyeCalibrationSettings::BOARD_CGB_20); }},
      {"setCalibrateType",
       [&] { return camera.setCalibrateType(HandeyeCalibrationSettings::EYE_IN_HAND); }},
      {"addPoseAndDetect",
       [&] {
         return camera.addPoseAndDetect({1, 2, 3, 1, 0, 0, 0});
       }},
      {"calculateExtrinsics", [&] { return camera.calculateExtrinsics(text); }},
  };
}

// Follows the same pattern as the camera table, and the profiler must likewise outlive the list.
// The HDR getter receives the same variable for its three outputs, which is enough here because
// only the status is checked.
std::vector<Operation> profilerOperations(zervapi::OrbiskDevice& profiler) {
  static int i;
  static double d;
  static unsigned int u;
  static float f;
  static CaptureMode mode;
  static std::vector<std::string> names;
  static std::string text;
  return {
      {"getZervExposure", [&] { return profiler.getZervExposure(i); }},
      {"setZervExposure", [&] { return profiler.setZervExposure(100); }},
      {"getZervCaptureMode", [&] { return profiler.getZervCaptureMode(mode); }},
      {"setZervMaxStripeWidth", [&] { return profiler.setZervMaxStripeWidth(3); }},
      {"getZervLineRate", [&] { return profiler.getZervLineRate(d); }},
      {"setZervLineRate", [&] { return profiler.setZervLineRate(10.5); }},
      {"getZervXScale", [&] { return profiler.getZervXScale(f); }},
      {"getScan3DHDRExposureSequence",
       [&] { return profiler.getScan3DHDRExposureSequence(i, i, i); }},
      {"setScan3DHDRExposureSequence",
       [&] { return profiler.setScan3DHDRExposureSequence(1, 2, 3); }},
      {"getZervEncoderValue", [&] { return profiler.getZervEncoderValue(u); }},
      {"startZervCaptureImage", [&] { return profiler.startZervCaptureImage(); }},
      {"stopZervCaptureImage", [&] { return profiler.stopZervCaptureImage(); }},
      {"getAllUserSets", [&] { return profiler.getAllUserSets(names); }},
      {"getCurrentUserSet", [&] { return profiler.getCurrentUserSet(text); }},
      {"addUserSet", [&] { return profiler.addUserSet("Bright"); }},
      {"saveAllSettingsToUserSets", [&] { return profiler.saveAllSettingsToUserSets(); }},
  };
}

TEST(LegacyRequestCoreTest, EveryOperationOfANeverConnectedObjectSendsNothing) {
  auto device = startDevice();
  ASSERT_TRUE(device);
  // The device is already running, but neither this object nor the profiler below has been told
  // its address when its loop runs.
  OrbiskDevice camera;
  for (const Operation& operation : cameraOperations(camera)) {
    const ErrorStatus status = operation.call();
    EXPECT_EQ(status.code, -1) << operation.name;
    EXPECT_EQ(status.message, kInvalidDevice) << operation.name;
  }
  zervapi::OrbiskDevice profiler;
  for (const Operation& operation : profilerOperations(profiler)) {
    const ErrorStatus status = operation.call();
    EXPECT_EQ(status.code, -1) << operation.name;
    EXPECT_EQ(status.message, kInvalidDevice) << operation.name;
  }
  // After a disconnect the same holds.
  ASSERT_EQ(camera.connect("127.0.0.1", device->port(), kConnectTimeoutMs).code, 0);
  camera.disconnect();
  // Drops whatever connecting and disconnecting sent, so the count of 0 below speaks only for the
  // getter called after the disconnect.
  device->emulator.clearRequests();
  int value = 5;
  EXPECT_EQ(camera.getFringeContrastThreshold(value).code, -1);
  // The getter resets its output even when it is refused for want of a connection: 5 becomes 0.
  // Callers cannot rely on an old number surviving a failed call.
  EXPECT_EQ(value, 0);
  EXPECT_EQ(device->emulator.requests().size(), 0u);
}

TEST(LegacyRequestCoreTest, OnlyANonEmptyErrMsgFailsAndReadsAndWritesGetTheirOwnCodes) {
  auto device = startDevice();
  ASSERT_TRUE(device);
  OrbiskDevice camera;
  ASSERT_EQ(camera.connect("127.0.0.1", device->port(), kConnectTimeoutMs).code, 0);
  device->device.setValue("FringeContrastThreshold", 40);

  struct Case {
    const char* name;
    Reply reply;
    // One reply is played to a read and to a write, so each row holds both codes. For "Parameter
    // locked" the read gives -2 and the write -4, with the same text.
    int readCode;
    int writeCode;
    std::string text;
  };
  Json::Value ignoredStatus(Json::objectValue);
  ignoredStatus["err_msg"] = "";
  ignoredStatus["err_code"] = 4098;
  ignoredStatus["err_status"] = false;
  // Lets the same reply answer the read, which needs a value, as well as the write. Without it the
  // successful row could not expect 40.
  ignoredStatus["property_value"] = 40;
  const Case cases[] = {
      {"err_code and err_status ignored", Reply::json(ignoredStatus), 0, 0, ""},
      {"device error text", Reply::error("Parameter locked", 0), -2, -4, "Parameter locked"},
      {"unreadable reply", Reply::raw("ab"), -2, -4, ""},
      {"not JSON", Reply::raw(std::string("\x5a\x01\x02\x7e", 4) + "<html>"), -2, -4, ""},
  };
  for (const Case& c : cases) {
    device->emulator.injectNext("GetCameraParams", c.reply);
    int value = 7;
    const ErrorStatus read = camera.getFringeContrastThreshold(value);
    EXPECT_EQ(read.code, c.readCode) << c.name;
    EXPECT_EQ(read.message, c.text) << c.name;
    // The starting 7 must not survive in either case: a successful read stores 40 and a failed one
    // leaves 0. A 7 would mean that the getter returned without touching its output.
    EXPECT_EQ(value, c.readCode == 0 ? 40 : 0) << c.name;

    // The first injection was used up by the read and was tied to its command, so the write needs
    // one of its own.
    device->emulator.injectNext("SetCameraParams", c.reply);
    const ErrorStatus write = camera.setFringeContrastThreshold(41);
    EXPECT_EQ(write.code, c.writeCode) << c.name;
    EXPECT_EQ(write.message, c.text) << c.name;
  }
}

TEST(LegacyRequestCoreTest, ARequestWithoutReplyIsAnEmptyResponse) {
  // The profiler keeps 1 s receives, so the missing reply shows quickly.
  auto device = startDevice(LegacyDeviceProfile::profiler());
  ASSERT_TRUE(device);
  zervapi::OrbiskDevice profiler;
  ASSERT_EQ(profiler.connect("127.0.0.1", device->port(), kConnectTimeoutMs).code, 0);

  device->emulator.injectNext("GetCameraConfig", Reply::none());
  // Starts at 9 to show a difference between getters. This one reads from the configuration and
  // keeps the old value on failure, while getFringeContrastThreshold above resets its output to 0.
  int exposure = 9;
  ErrorStatus status = profiler.getZervExposure(exposure);
  EXPECT_EQ(status.code, -2);
  EXPECT_EQ(status.message, "Empty response!");
  EXPECT_EQ(exposure, 9) << "a failed configuration read leaves the value";

  device->emulator.injectNext("SetCameraConfig", Reply::none());
  status = profiler.setZervExposure(12);
  EXPECT_EQ(status.code, -4);
  EXPECT_EQ(status.message, "Empty response!");

  // The relaxed socket lets the next request through.
  device->device.setValue("ScanExposureTime", 33);
  // Both injected silences are used up by now, so this read is answered from the device's value.
  // Getting 33 shows that the connection is still usable after two requests went unanswered, and
  // that no late reply is mistaken for this one.
  EXPECT_EQ(profiler.getZervExposure(exposure).code, 0);
  EXPECT_EQ(exposure, 33);
}

TEST(LegacyRequestCoreTest, MembersThatCannotBeConvertedFailWithTheParseLine) {
  auto device = startDevice(LegacyDeviceProfile::profiler());
  ASSERT_TRUE(device);
  zervapi::OrbiskDevice profiler;
  ASSERT_EQ(profiler.connect("127.0.0.1", device->port(), kConnectTimeoutMs).code, 0);
  // Each frame below starts with these bytes so that it gets through the frame reading. The
  // failure then comes from the members and not from an unreadable frame.
  const std::string prefix("\x5a\x01\x02\x7e", 4);

  struct Case {
    const char* name;
    // Must be the command that call sends. Otherwise the injected frame would stay unused and the
    // call would get an ordinary reply, so the row would no longer test its conversion.
    const char* cmd;
    std::string frame;
    std::function<ErrorStatus()> call;
  };
  // The four outputs start with values that differ from a cleared one, so the checks after the
  // loop can tell "kept" from "reset".
  int exposure = 5;
  unsigned int encoder = 5;
  std::string name = "old";
  std::vector<std::string> names{"old"};
  // Every body here is valid JSON, so parsing succeeds and the failure arises when a member is
  // fetched or converted. For example, 1e12 is above 2147483647, the largest 32-bit int, and -4
  // has no unsigned value. A list has no named members, so looking one up in it fails as well.
  const Case cases[] = {
      {"configuration value a text", "GetCameraConfig",
       prefix + R"({"camera_config":{"current_idx":0,"configs":[{"ScanExposureTime":"fast"}]}})",
       [&] { return profiler.getZervExposure(exposure); }},
      {"configuration value out of int range", "GetCameraConfig",
       prefix + R"({"camera_config":{"current_idx":0,"configs":[{"ScanExposureTime":1e12}]}})",
       [&] { return profiler.getZervExposure(exposure); }},
      {"negative encoder count", "GetEncoderPulseCount",
       prefix + R"({"encoder_pulse_count":{"encoderPulseCount":-4}})",
       [&] { return profiler.getZervEncoderValue(encoder); }},
      {"encoder member a list", "GetEncoderPulseCount", prefix + R"({"encoder_pulse_count":[1]})",
       [&] { return profiler.getZervEncoderValue(encoder); }},
      {"user set name an object", "GetConfigGroup", prefix + R"({"current_config":{"a":1}})",
       [&] { return profiler.getCurrentUserSet(name); }},
      {"user set list a text", "GetConfigGroup", prefix + R"({"available_config_names":"A"})",
       [&] { return profiler.getAllUserSets(names); }},
      {"reply a list", "GetEncoderPulseCount", prefix + "[1,2,3]",
       [&] { return profiler.getZervEncoderValue(encoder); }},
  };
  for (const Case& c : cases) {
    // The order matters: the frame has to be waiting before the call, and the capture has to be
    // open before it, because the parse line is printed while the call runs.
    device->emulator.injectNext(c.cmd, Reply::raw(c.frame));
    StdoutCapture out;
    const ErrorStatus status = c.call();
    const std::string printed = out.text();
    EXPECT_EQ(status.code, -2) << c.name;
    EXPECT_EQ(status.message, "") << c.name;
    EXPECT_EQ(printed.rfind("Parse Json error with exception: ", 0), 0u) << c.name << printed;
  }
  // These checks cover all rows together, since the outputs are shared and not reset between rows.
  // The exposure has been through two failed reads and is still 5.
  EXPECT_EQ(exposure, 5) << "configuration getters keep the value on failure";
  // The encoder, user set name and list getters behave the other way and clear their outputs on
  // failure, so 5 becomes 0 and "old" disappears.
  EXPECT_EQ(encoder, 0u);
  EXPECT_EQ(name, "");
  EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace api
}  // namespace vantrel
