// The user sets that both legacy classes manage on the device, and the camera's JSON steps of
// hand-eye calibration.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "legacy/LegacyHandEye.h"
#include "legacy/LegacyTestSupport.h"
#include "legacy/OrbiskDeviceImpl.h"
#include "orbisk/legacy.h"

namespace vantrel {
namespace api {
namespace {

using namespace legacy_test;

// Exercises user sets and hand-eye calibration through connected objects, checking both what the
// caller gets back and what reached the emulated device. One template body covers user sets for
// camera and profiler, each with its own device. The tests clear the request log after connecting
// and then compare it as a whole, so an extra call, or a different order, before such a comparison
// changes the expected list. Refusals are injected after that comparison for the same reason.
std::string groupCommandText(const std::string& cmd, const std::string& name) {
  return requestText({{"cmd", quoted(cmd)}, {"config_name", quoted(name)}});
}

// The user-set members have one body for both classes; each runs against its own device.
template <typename Device>
void checkUserSets(Device& device, LegacyDevice::Started& emulated) {
  DeviceEmulator& emulator = emulated.emulator;
  LegacyDevice& legacy = emulated.device;
  // Index 0 makes "Default" the current set, which the reads below expect. Setting both groups
  // here gives camera and profiler the same starting point.
  legacy.setGroups({"Default", "Bright"}, 0);
  emulator.clearRequests();

  // The stale entry shows that the getter replaces the list and does not append to it.
  std::vector<std::string> names{"stale"};
  ASSERT_EQ(device.getAllUserSets(names).code, 0);
  EXPECT_EQ(names, (std::vector<std::string>{"Default", "Bright"}));
  std::string current;
  ASSERT_EQ(device.getCurrentUserSet(current).code, 0);
  EXPECT_EQ(current, "Default");

  // 32 characters is the longest name accepted. The name of 33 characters below is refused, and so
  // is an empty one.
  const std::string name32(32, 'n');
  ASSERT_EQ(device.addUserSet(name32).code, 0);
  EXPECT_EQ(legacy.groupNames().back(), name32);
  // "Default" and "Bright" hold indexes 0 and 1, so the added set is at 2.
  EXPECT_EQ(legacy.currentIndex(), 2) << "a new user set becomes the current one";
  const ErrorStatus tooLong = device.addUserSet(std::string(33, 'n'));
  EXPECT_EQ(tooLong.code, -4);
  EXPECT_EQ(tooLong.message, "Input user set name is too long.");
  const ErrorStatus empty = device.addUserSet("");
  EXPECT_EQ(empty.code, -4);
  EXPECT_EQ(empty.message, "Input user set name is empty.");

  // "Bright" has to be selected before the deletion, because adding name32 made it current and the
  // device refuses to delete the selected set.
  ASSERT_EQ(device.setCurrentUserSet("Bright").code, 0);
  ASSERT_EQ(device.deleteUserSet(name32).code, 0);
  ASSERT_EQ(device.saveAllSettingsToUserSets().code, 0);
  EXPECT_EQ(legacy.persistentSaves(), 1);

  // The two reads send the same command and pick different members from its reply. Adding a set
  // takes two requests, AddConfigGroup and then SetConfigGroup. The names that were too long or
  // empty leave no trace here, so they were refused before anything was sent.
  EXPECT_EQ(requestsOf(emulator), (std::vector<std::string>{
                                      commandText("GetConfigGroup"),
                                      commandText("GetConfigGroup"),
                                      groupCommandText("AddConfigGroup", name32),
                                      groupCommandText("SetConfigGroup", name32),
                                      groupCommandText("SetConfigGroup", "Bright"),
                                      groupCommandText("DeleteConfigGroup", name32),
                                      requestText({{"camera_config", "null"},
                                                   {"cmd", quoted("SetCameraConfig")},
                                                   {"persistent", "true"}}),
                                  }));

  // Device refusals: -4 for writes, -2 with an emptied output for reads.
  const ErrorStatus duplicate = device.addUserSet("Default");
  EXPECT_EQ(duplicate.code, -4);
  EXPECT_EQ(duplicate.message, "Config group already exists: Default");
  EXPECT_EQ(device.setCurrentUserSet("Missing").code, -4);
  // "Bright" is still the current set, since the attempt to select "Missing" failed and changed
  // nothing. That is why this deletion is refused.
  EXPECT_EQ(device.deleteUserSet("Bright").message, "The selected config group cannot be deleted.");
  emulator.injectNext("GetConfigGroup", Reply::error("busy"));
  EXPECT_EQ(device.getCurrentUserSet(current).code, -2);
  EXPECT_EQ(current, "");
  emulator.injectNext("GetConfigGroup", Reply::error("busy"));
  EXPECT_EQ(device.getAllUserSets(names).code, -2);
  EXPECT_TRUE(names.empty());

  // A failed selection after a successful add keeps the new set and reports the selection.
  emulator.injectNext("SetConfigGroup", Reply::error("cannot select"));
  const ErrorStatus added = device.addUserSet("Night");
  EXPECT_EQ(added.code, -4);
  EXPECT_EQ(added.message, "cannot select");
  EXPECT_EQ(legacy.groupNames().back(), "Night");
}

TEST(LegacyUserSetsTest, CameraAndProfilerManageTheDeviceUserSets) {
  auto cameraDevice = startDevice();
  ASSERT_TRUE(cameraDevice);
  OrbiskDevice camera;
  ASSERT_EQ(camera.connect("127.0.0.1", cameraDevice->port(), kConnectTimeoutMs).code, 0);
  checkUserSets(camera, *cameraDevice);

  // A failed ASSERT inside checkUserSets leaves only that function, so the profiler part runs even
  // when the camera part stopped early.
  auto profilerDevice = startDevice(LegacyDeviceProfile::profiler());
  ASSERT_TRUE(profilerDevice);
  zervapi::OrbiskDevice profiler;
  ASSERT_EQ(profiler.connect("127.0.0.1", profilerDevice->port(), kConnectTimeoutMs).code, 0);
  checkUserSets(profiler, *profilerDevice);
}

TEST(LegacyUserSetsTest, ListAndNamesAreLeftAloneWhenNotConnected) {
  OrbiskDevice camera;
  // Unlike a device refusal, which empties the list, a missing connection leaves it as it was.
  std::vector<std::string> names{"kept"};
  EXPECT_EQ(camera.getAllUserSets(names).code, -1);
  EXPECT_EQ(names, std::vector<std::string>{"kept"});
  EXPECT_EQ(camera.addUserSet("").code, -1) << "the connection is checked before the name";
}

TEST(LegacyHandEyeTest, StepsSendTheirValuesAndTheDeviceComputes) {
  auto device = startDevice();
  ASSERT_TRUE(device);
  OrbiskDevice camera;
  ASSERT_EQ(camera.connect("127.0.0.1", device->port(), kConnectTimeoutMs).code, 0);
  device->emulator.clearRequests();

  ASSERT_EQ(camera.setBoardType(HandeyeCalibrationSettings::BOARD_OCS_35).code, 0);
  ASSERT_EQ(camera.setCalibrateType(HandeyeCalibrationSettings::EYE_TO_HAND).code, 0);
  ASSERT_EQ(camera.addPoseAndDetect({100, 200, 300, 1, 0, 0, 0}).code, 0);
  EXPECT_EQ(device->device.handEye().boardModel(), 4);
  EXPECT_EQ(device->device.handEye().mountingMode(), 1);
  // The enumerators travel as numbers, here 4 for the board and 1 for the mounting. A pose travels
  // as one quoted text of seven comma-separated numbers with six decimals, so 100 becomes
  // 100.000000.
  EXPECT_EQ(requestsOf(device->emulator),
            (std::vector<std::string>{
                requestText({{"cmd", quoted("SetBoardType")}, {"property_value", "4"}}),
                requestText({{"cmd", quoted("SetCalibrateType")}, {"property_value", "1"}}),
                requestText({{"cmd", quoted("AddPoseAndDetect")},
                             {"property_value",
                              quoted("100.000000,200.000000,300.000000,1.000000,0.000000,0."
                                     "000000,0.000000")}}),
            }));

  std::string extrinsics = "stale";
  // Only one pose has been added so far, and the device refuses to compute from it. The old text
  // is cleared, so a failed call cannot leave earlier extrinsics behind.
  const ErrorStatus tooFew = camera.calculateExtrinsics(extrinsics);
  EXPECT_EQ(tooFew.code, -11);
  EXPECT_EQ(tooFew.message, "Not enough poses for hand-eye calibration.");
  EXPECT_EQ(extrinsics, "");

  // With these two the device holds three poses, which is enough for the calculation below to
  // succeed.
  ASSERT_EQ(camera.addPoseAndDetect({1, 2, 3, 0, 1, 0, 0}).code, 0);
  ASSERT_EQ(camera.addPoseAndDetect({-1.5, 2, 3, 0, 0, 1, 0}).code, 0);
  EXPECT_EQ(device->device.handEye().poses()[2],
            "-1.500000,2.000000,3.000000,0.000000,0.000000,1.000000,0.000000");
  // The emulated device returns this text as its result, and the caller must receive it unchanged.
  device->device.handEye().setExtrinsicsText("1,2,3,1,0,0,0");
  ASSERT_EQ(camera.calculateExtrinsics(extrinsics).code, 0);
  EXPECT_EQ(extrinsics, "1,2,3,1,0,0,0");
  EXPECT_EQ(requestsOf(device->emulator, "CalibrateHandEye").back(),
            commandText("CalibrateHandEye"));

  struct Case {
    const char* cmd;
    std::function<ErrorStatus()> call;
    // The code depends on the step: -4 for the two settings, -10 for adding a pose and -11 for the
    // calculation. The device's text is passed on in each case.
    int code;
  };
  const Case refusals[] = {
      {"SetBoardType",
       [&] { return camera.setBoardType(HandeyeCalibrationSettings::BOARD_CGB_20); }, -4},
      {"SetCalibrateType",
       [&] { return camera.setCalibrateType(HandeyeCalibrationSettings::EYE_IN_HAND); }, -4},
      {"AddPoseAndDetect",
       [&] {
         return camera.addPoseAndDetect({0, 0, 0, 1, 0, 0, 0});
       },
       -10},
      {"CalibrateHandEye", [&] { return camera.calculateExtrinsics(extrinsics); }, -11},
  };
  for (const Case& c : refusals) {
    device->emulator.injectNext(c.cmd, Reply::error("pattern not found"));
    const ErrorStatus status = c.call();
    EXPECT_EQ(status.code, c.code) << c.cmd;
    EXPECT_EQ(status.message, "pattern not found") << c.cmd;
  }
}

TEST(LegacyHandEyeTest, ExtrinsicsPutTheCameraTimeOutBackOnEveryPath) {
  auto device = startDevice();
  ASSERT_TRUE(device);
  // Uses the implementation class and the free functions, because the test needs client() to read
  // and set the receive time-out.
  OrbiskDeviceImpl camera;
  ASSERT_EQ(camera.connectCamera("127.0.0.1", device->port(), kConnectTimeoutMs).code, 0);
  device->emulator.injectNext("CalibrateHandEye", Reply::error("failed"));
  std::string extrinsics = "x";
  EXPECT_EQ(calculateExtrinsics(camera, extrinsics).code, -11);
  // Starts at 0 so that the 10000 checked below must have been written by receiveTimeout.
  int timeoutMs = 0;
  ASSERT_TRUE(camera.client()->receiveTimeout(timeoutMs));
  EXPECT_EQ(timeoutMs, 10000);
  EXPECT_EQ(extrinsics, "");

  // Three poses let the calculation succeed this time, so the second half covers the successful
  // path after the failing one above.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(addPoseAndDetect(camera, {0, 0, 0, 1, 0, 0, 0}).code, 0);
  // 2500 differs from the expected 10000 on purpose. Code that saved the time-out before the
  // calculation and restored it afterwards would end at 2500 and fail the last check.
  ASSERT_TRUE(camera.client()->setReceiveTimeout(2500));
  EXPECT_EQ(calculateExtrinsics(camera, extrinsics).code, 0);
  ASSERT_TRUE(camera.client()->receiveTimeout(timeoutMs));
  EXPECT_EQ(timeoutMs, 10000) << "the camera's own time-out, not whatever was set before";
}

}  // namespace
}  // namespace api
}  // namespace vantrel
