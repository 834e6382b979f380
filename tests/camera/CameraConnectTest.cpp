/*
 * Drives a Camera against an emulated device and checks the order of requests during connect, the
 * refusals it can end in, and the calls that rely on what a connect leaves behind. Tests that need
 * a device build a Bench, connect its camera, then compare the returned status, the commands the
 * device received and the cached fields reached through impl(). A CameraProfile has to be filled
 * in before the Bench is constructed, while replies queued with injectNext have to be in place
 * before the call meant to receive them. Behaviour that needs no answering device is tested on a
 * bare Camera.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CameraTestSupport.h"
#include "Watchdog.h"
#include "emulator/CaptureReplyBuilder.h"
#include "link/LinkTestSupport.h"
#include "link/StatusMessages.h"

namespace vantrel {
namespace orbisk {
namespace {

using cameratest::Bench;
using orbisk_emulator::CameraProfile;
using orbisk_emulator::Reply;

// connect() puts this text before the underlying error. A direct getCameraIntrinsics() reports the
// same intrinsics error without it, as FailedIntrinsicsReadLeavesTheCache checks.
const std::string kPrefix = "Failed to connect to the Orbisk Industrial 3D Camera. ";
const std::string kInvalidCamera =
    "Invalid device. Please use connect() to connect to a Orbisk Industrial 3D Camera.";
// Differs from kInvalidCamera only in how it names the device. Which call gives which text is
// pinned by NotConnectedTextsNameTheRightDevice, so the two can't be merged.
const std::string kInvalidDevice = "Invalid device. Please use connect() to connect to a device.";

TEST(CameraConnectTest, ConnectSequenceFillsTheCaches) {
  Bench bench;
  ASSERT_TRUE(bench.started);
  const ErrorStatus status = bench.connect();
  ASSERT_EQ(status.code, 0) << status.message;
  // The whole list is compared, so adding, dropping or reordering a request in connect() fails
  // here. GetCameraInfo is expected three times, and fault tests that target a later one must
  // queue a good reply for each one before it.
  EXPECT_EQ(bench.commands(),
            (std::vector<std::string>{"GetCameraInfo", "GetGroupIntri", "GetCamera3dInfo",
                                      "GetCameraInfo", "GetCameraParamsInfo", "GetCameraInfo",
                                      "GetImageFormat"}));
  EXPECT_EQ(bench.impl()->cam3dType, 1);
  // The current user set has been loaded.
  int exposureMode = -1;
  // exposureMode starts at -1, so reading 0 proves that the call wrote a value and didn't just
  // return success.
  EXPECT_EQ(bench.camera.currentUserSet().getEnumValue("Scan2DExposureMode", exposureMode).code, 0);
  EXPECT_EQ(exposureMode, 0);

  CameraInfo info;
  ASSERT_EQ(bench.camera.getCameraInfo(info).code, 0);
  EXPECT_EQ(info.model, "Orbisk MARDO M");
  EXPECT_EQ(info.serialNumber, "EMU0000001");
  EXPECT_EQ(versionText(info.firmwareVersion), "2.4.1");
  EXPECT_EQ(info.ipAddress, bench.address);
  EXPECT_EQ(info.platform, 6);

  CameraIntrinsics intrinsics;
  ASSERT_EQ(bench.camera.getCameraIntrinsics(intrinsics).code, 0);
  const auto scene = bench.cameraDevice.sceneCamera();
  // Compared exactly, without a tolerance: the intrinsics must pass through the JSON reply and the
  // parser without being rounded.
  EXPECT_EQ(intrinsics.camera3D.fx, scene.fx);
  EXPECT_EQ(intrinsics.camera2D.cy, scene.cy);
  EXPECT_TRUE(isIdentityExtrinsic(intrinsics.pose3DIn2D));
}

// 2.2.0 lies in the narrow range that is new enough to connect (2.1.9 is refused below) but older
// than 2.2.1, so connect() succeeds without asking for the type.
TEST(CameraConnectTest, FirmwareBefore221SkipsThe3DCameraType) {
  CameraProfile profile;
  profile.firmware = "2.2.0";
  Bench bench(profile);
  ASSERT_EQ(bench.connect().code, 0);
  EXPECT_EQ(bench.device.countRequests("GetCamera3dInfo"), 0u);
  EXPECT_EQ(bench.impl()->cam3dType, kCam3dTypeUnknown);
}

TEST(CameraConnectTest, InvalidAddressesAreRefusedWithoutTheNetwork) {
  for (const char* address : {"0.0.0.0", "192.168.1.255", "127.0.4", "abc"}) {
    Camera camera;
    const ErrorStatus status = camera.connect(address, 100);
    EXPECT_EQ(status.code, -7) << address;
    EXPECT_EQ(status.message,
              "Failed to connect to the Orbisk Industrial 3D Camera. IP Address is invalid.")
        << address;
  }
}

// Every refusal after the socket connected leaves the camera disconnected.
TEST(CameraConnectTest, RefusalsGiveTheirCodeAndDisconnect) {
  Json::Value shortPose = Json::Value(Json::objectValue);
  // One refusal: profile edits the emulated camera before the Bench exists, faults queues replies
  // on the running device before connect(). The remaining fields are the expected result.
  struct Case {
    const char* name;
    std::function<void(CameraProfile&)> profile;
    std::function<void(Bench&)> faults;
    int code;
    std::string message;
  };
  auto none = [](Bench&) {};
  auto same = [](CameraProfile&) {};
  const std::vector<Case> cases = {
      {"firmware 2.1.9", [](CameraProfile& p) { p.firmware = "2.1.9"; }, none, -3,
       firmwareTooOldMessage(Version{2, 2, 0})},
      {"platform gate", [](CameraProfile& p) { p.serverPlatform = "ARM"; }, none, -1,
       unsupportedModelMessage("2.3.4")},
      {"model gate",
       [](CameraProfile& p) {
         // Both fields are changed for this case, and the refusal names 2.2.0, whereas the
         // platform gate above names 2.3.4.
         p.modelName = "Orbisk ZERV-4180A";
         p.hardware = "5.0.0";
       },
       none, -1, unsupportedModelMessage("2.2.0")},
      {"pose of 6 numbers", same,
       [](Bench& b) {
         // Starts from the emulator's valid intrinsics and shortens one array, so the pose's
         // length is the only thing that can cause the refusal.
         Json::Value members(Json::objectValue);
         members["camera_intri"] = b.cameraDevice.intrinsics();
         members["camera_intri"]["intrinsic_cam3d_in_cam2d"].resize(6);
         b.device.injectNext("GetGroupIntri", Reply::ok(members));
       },
       -1, kPrefix + "Invalid device intrinsic parameters."},
      {"intrinsics of 3 numbers", same,
       [](Bench& b) {
         // The same approach for the 3D camera's own array: the pose stays valid here, which shows
         // that each length is checked separately.
         Json::Value members(Json::objectValue);
         members["camera_intri"] = b.cameraDevice.intrinsics();
         members["camera_intri"]["intrinsic_3d_camera"]["intrinsic"].resize(3);
         b.device.injectNext("GetGroupIntri", Reply::ok(members));
       },
       -1, kPrefix + "Invalid device intrinsic parameters."},
      {"intrinsics not an object", same,
       [](Bench& b) {
         // A string takes the place of the whole object. Looking up a member by name in a JsonCpp
         // string value is an error, so the type has to be checked before any field is read.
         Json::Value members(Json::objectValue);
         members["camera_intri"] = "none";
         b.device.injectNext("GetGroupIntri", Reply::ok(members));
       },
       -1, kPrefix + "Invalid device intrinsic parameters."},
      {"3D camera type refused", same,
       [](Bench& b) { b.device.injectNext("GetCamera3dInfo", Reply::error("busy", 7)); }, -11,
       kPrefix + "busy"},
      {"second description refused", same,
       [](Bench& b) {
         // Two replies are queued because the error is meant for the second GetCameraInfo: the
         // first request takes the good description, the second takes the error. Device error 4098
         // comes back as -2, while errors 7 and 5 in the neighbouring cases come back as -11.
         Json::Value members(Json::objectValue);
         members["camera_info"] = b.cameraDevice.cameraInfo();
         b.device.injectNext("GetCameraInfo", Reply::ok(members));
         b.device.injectNext("GetCameraInfo", Reply::error("later", 4098));
       },
       -2, kPrefix + "later"},
      {"user set reload refused", same,
       [](Bench& b) { b.device.injectNext("GetCameraParamsInfo", Reply::error("no sets", 5)); },
       -11, kPrefix + "no sets"},
  };
  for (const Case& c : cases) {
    // A new profile and Bench for each case, so that no injected reply or cached value carries
    // over to the next one.
    CameraProfile profile;
    c.profile(profile);
    Bench bench(profile);
    ASSERT_TRUE(bench.started) << c.name;
    c.faults(bench);
    const ErrorStatus status = bench.connect();
    EXPECT_EQ(status.code, c.code) << c.name;
    EXPECT_EQ(status.message, c.message) << c.name;
    // The later refusals arrive after the first description, and in the last two cases the 3D
    // camera type too, has been read. Unknown type and empty model therefore show that a failed
    // connect leaves none of it in the cache.
    EXPECT_FALSE(bench.isConnected()) << c.name;
    EXPECT_EQ(bench.impl()->cam3dType, kCam3dTypeUnknown) << c.name;
    EXPECT_EQ(bench.impl()->info.model, "") << c.name;
  }
}

// The version refusal comes late: the intrinsics are read and the description is fetched a second
// time before -3 is returned. GetCamera3dInfo is absent because 2.1.9 is below 2.2.1, and the user
// set is never requested.
TEST(CameraConnectTest, OldFirmwareIsRefusedOnlyAfterTheGates) {
  CameraProfile profile;
  profile.firmware = "2.1.9";
  Bench bench(profile);
  EXPECT_EQ(bench.connect().code, -3);
  EXPECT_EQ(bench.commands(),
            (std::vector<std::string>{"GetCameraInfo", "GetGroupIntri", "GetCameraInfo"}));
}

TEST(CameraConnectTest, NotConnectedTextsNameTheRightDevice) {
  Camera camera;
  Frame2D frame2D, right;
  Frame3D frame3D;
  Frame2DAnd3D combined;
  CameraInfo info;
  struct Case {
    const char* name;
    ErrorStatus status;
    int code;
    std::string message;
  };
  // The calls run here, in order, while the array is being built; the loop below only compares the
  // stored results. Not every call reports a missing connection: the last two fail on firmware or
  // model support first and return -3.
  const Case cases[] = {
      {"capture2D", camera.capture2D(frame2D, 1000), -1, kInvalidCamera},
      {"capture3D", camera.capture3D(frame3D, 1000), -1, kInvalidCamera},
      {"capture3DWithNormal", camera.capture3DWithNormal(frame3D, 1000), -1, kInvalidCamera},
      {"setHeartbeatInterval", camera.setHeartbeatInterval(1000), -1, kInvalidCamera},
      {"getCameraInfo", camera.getCameraInfo(info), -1, kInvalidDevice},
      {"capture2DAnd3D (the user set's refusal)", camera.capture2DAnd3D(combined, 1000), -1,
       kInvalidDevice},
      {"captureStereo2D (firmware 0.0.0)", camera.captureStereo2D(frame2D, right, false, 1000), -3,
       firmwareTooOldMessage(Version{2, 2, 1})},
      {"captureDepthSource2D",
       CameraAccess::impl(camera)->captureDepthSource2D(*FrameAccess::impl(frame2D), 1000), -3,
       "Only Orbisk Industrial 3D Camera models with an external 2D camera is supported."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status.code, c.code) << c.name;
    EXPECT_EQ(c.status.message, c.message) << c.name;
  }
  Transformation pose;
  // A non-zero translation beforehand shows that the call overwrites the pose with the identity,
  // even without a connection, and doesn't leave the caller's values in place.
  pose.translation[0] = 5;
  EXPECT_EQ(CameraAccess::impl(camera)->getCam3DPoseInMain(pose).code, 0);
  EXPECT_TRUE(isIdentityExtrinsic(pose));
}

TEST(CameraConnectTest, HeartbeatIntervalRange) {
  Bench bench;
  ASSERT_EQ(bench.connect().code, 0);
  const std::string rangeText = "Invalid input. The valid range is from 1000 to 3600000.";
  // Both ends of the range are inclusive: 999 and 3600001 are refused, 1000 and 3600000 are
  // accepted.
  EXPECT_EQ(bench.camera.setHeartbeatInterval(999).message, rangeText);
  EXPECT_EQ(bench.camera.setHeartbeatInterval(3600001).code, -4);
  EXPECT_EQ(bench.camera.setHeartbeatInterval(1000).code, 0);
  // Read from the client's heartbeat to show that the accepted value reaches the object that uses
  // it.
  EXPECT_EQ(bench.impl()->client->heartbeat.interval(), 1000);
  EXPECT_EQ(bench.camera.setHeartbeatInterval(3600000).code, 0);
}

TEST(CameraConnectTest, DisconnectReturnsTheUnitToMillimetres) {
  Bench bench;
  ASSERT_EQ(bench.connect().code, 0);
  // Starts as Millimeter so that the first read has to change it to Meter. After the reconnect it
  // still holds Meter, so the second read has to change it back.
  CoordinateUnit unit = CoordinateUnit::Millimeter;
  ASSERT_EQ(bench.camera.setPointCloudUnit(CoordinateUnit::Meter).code, 0);
  bench.camera.getPointCloudUnit(unit);
  EXPECT_EQ(unit, CoordinateUnit::Meter);
  bench.camera.disconnect();
  EXPECT_FALSE(bench.isConnected());
  ASSERT_EQ(bench.connect().code, 0);
  bench.camera.getPointCloudUnit(unit);
  EXPECT_EQ(unit, CoordinateUnit::Millimeter);
  // Any value is stored as given, also without a connection.
  Camera idle;
  EXPECT_EQ(idle.setPointCloudUnit(static_cast<CoordinateUnit>(5)).code, 0);
  idle.getPointCloudUnit(unit);
  EXPECT_EQ(static_cast<int>(unit), 5);
}

TEST(CameraConnectTest, StatusReadsTheTemperatureOfTheModelFamily) {
  struct Case {
    const char* name;
    int modelCode;
    float projector;
    const char* secondCommand;
  };
  // The model code decides which temperature request follows: 13 leads to GetDLPTemperature, 4 to
  // GetLaserTemperature. The expected temperatures are exactly representable as floats, so plain
  // equality works.
  const Case cases[] = {{"projector model", 13, 41.5f, "GetDLPTemperature"},
                        {"laser model", 4, 38.0f, "GetLaserTemperature"}};
  for (const Case& c : cases) {
    CameraProfile profile;
    profile.modelCode = c.modelCode;
    Bench bench(profile);
    ASSERT_EQ(bench.connect().code, 0) << c.name;
    CameraStatus status;
    ASSERT_EQ(bench.camera.getCameraStatus(status).code, 0) << c.name;
    EXPECT_EQ(status.cpuTemperature, 45.0f) << c.name;
    EXPECT_EQ(status.projectorTemperature, c.projector) << c.name;
    EXPECT_EQ(bench.commands().back(), c.secondCommand) << c.name;
    if (c.modelCode == 13) {
      EXPECT_EQ(bench.device.requests().back().json["dlp_index"], 0);
    }

    // Only the second request is made to fail. status still holds 45 and the projector value from
    // the successful read, so the zeros below prove that a failure clears both fields, not just
    // the one that couldn't be read.
    bench.device.injectNext(c.secondCommand, Reply::error("sensor", 9));
    const ErrorStatus failed = bench.camera.getCameraStatus(status);
    EXPECT_EQ(failed.code, -11) << c.name;
    EXPECT_EQ(status.cpuTemperature, 0.0f) << c.name;
    EXPECT_EQ(status.projectorTemperature, 0.0f) << c.name;
  }
}

TEST(CameraConnectTest, ResolutionsAndUserNameAndEndpointAsAddress) {
  Bench bench;
  ASSERT_EQ(bench.connect().code, 0);
  CameraResolutions resolutions;
  ASSERT_EQ(bench.camera.getCameraResolutions(resolutions).code, 0);
  EXPECT_EQ(resolutions.texture.width, 640u);
  EXPECT_EQ(resolutions.depth.height, 480u);

  Json::Value members(Json::objectValue);
  members["camera_info"] = bench.cameraDevice.cameraInfo();
  // With no address in the description, getCameraInfo() fills in the endpoint the client is
  // connected to, including scheme and port, instead of returning an empty string.
  members["camera_info"]["ipAddress"] = "";
  members["camera_info"]["userName"] = "line 3";
  bench.device.injectNext("GetCameraInfo", Reply::ok(members));
  CameraInfo info;
  ASSERT_EQ(bench.camera.getCameraInfo(info).code, 0);
  EXPECT_EQ(info.ipAddress, "tcp://" + bench.address + ":5577");
  // Queued again because the first injected reply was used up by getCameraInfo().
  bench.device.injectNext("GetCameraInfo", Reply::ok(members));
  std::string userName;
  ASSERT_EQ(bench.impl()->getCameraUserName(userName).code, 0);
  EXPECT_EQ(userName, "line 3");
}

TEST(CameraConnectTest, FailedIntrinsicsReadLeavesTheCache) {
  Bench bench;
  ASSERT_EQ(bench.connect().code, 0);
  // A copy taken before the failing read, so it can't change along with the cache.
  const CameraIntrinsics cached = bench.impl()->intrinsics;
  Json::Value members(Json::objectValue);
  members["camera_intri"] = bench.cameraDevice.intrinsics();
  members["camera_intri"]["intrinsic_cam3d_in_cam2d"].resize(6);
  // fx is valid but different, and only the pose is broken. A parser that wrote into the cache
  // field by field could leave fx at 1.0 before noticing the bad pose.
  members["camera_intri"]["intrinsic_3d_camera"]["intrinsic"][0] = 1.0;
  bench.device.injectNext("GetGroupIntri", Reply::ok(members));
  CameraIntrinsics out;
  const ErrorStatus status = bench.camera.getCameraIntrinsics(out);
  EXPECT_EQ(status.code, -1);
  EXPECT_EQ(status.message, "Invalid device intrinsic parameters.");
  EXPECT_EQ(bench.impl()->intrinsics.camera3D.fx, cached.camera3D.fx);
  // Guards the check above: if the emulator's own fx were 1.0, an overwritten cache would look the
  // same as an untouched one.
  EXPECT_NE(cached.camera3D.fx, 1.0);
}

TEST(CameraConnectTest, ConnectByDescriptionUsesTheCommandPortWhateverItsPort) {
  Bench bench;
  CameraInfo info;
  info.ipAddress = bench.address;
  // A port other than the emulator's 5577; connect() must take only the address from the
  // description.
  info.port = 1234;
  const ErrorStatus status = bench.camera.connect(info, cameratest::kConnectTimeoutMs);
  ASSERT_EQ(status.code, 0) << status.message;
  EXPECT_TRUE(bench.isConnected());
}

TEST(CameraConnectTest, SilentDeviceTimesOutWhateverTheConnectTimeout) {
  // Nothing answers on this address: the socket connects in the background, and the first
  // request times out after its own 1 s. timeoutMs bounds only the background set-up, so a long
  // one is not waited for (the watchdog fails a connect that waits for it).
  linktest::SilentAddress silent;
  ASSERT_FALSE(silent.address.empty()) << "no free loopback address";
  // The extremes matter: 0 must not fail at once with another error, and 4294967295 would turn
  // into -1 if it were stored in a signed 32-bit integer.
  for (const unsigned timeoutMs : {0u, 1000u, 4294967295u}) {
    testsupport::Watchdog watchdog("connect with timeoutMs " + std::to_string(timeoutMs),
                                   std::chrono::seconds(60));
    Camera camera;
    CameraAccess::impl(camera)->client->setHostAddressLookup([]() { return std::string(); });
    const ErrorStatus status =
        watchdog.run([&]() { return camera.connect(silent.address, timeoutMs); }).get();
    EXPECT_EQ(status.code, -9) << timeoutMs;
    EXPECT_EQ(status.message, kPrefix + "Command execution timed out.") << timeoutMs;
    EXPECT_FALSE(CameraAccess::impl(camera)->isConnected()) << timeoutMs;
  }
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
