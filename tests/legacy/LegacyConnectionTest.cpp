// Connecting the older interface's camera and laser-profiler classes to an emulated device:
// firmware policies, address checks, the cached description and intrinsics, the receive
// time-out a camera keeps, and the versions and texts of refusals.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "WaitUntil.h"
#include "legacy/LegacyDeviceDescription.h"
#include "legacy/LegacyTestSupport.h"
#include "legacy/OrbiskDeviceImpl.h"
#include "link/DeviceDescriptions.h"
#include "link/LinkTestSupport.h"
#include "orbisk/legacy.h"

namespace vantrel {
namespace api {
namespace {

using namespace legacy_test;

const char kCameraNetworkText[] =
    "Failed to connect to the Orbisk Industrial 3D Camera. Please check the network connection.";
const char kProfilerNetworkText[] =
    "Failed to connect to the camera. Please check the network connection.";

LegacyDeviceProfile withFirmware(LegacyDeviceProfile profile, const std::string& firmware) {
  profile.firmware = firmware;
  return profile;
}

// Major is compared first, then minor: 3.0.0 passes although its minor is below 4, and 1.9.9 fails
// although its minor is above 4. The patch is not looked at, so 2.4.0 and 2.4.1 are treated alike.
TEST(LegacyConnectionTest, CameraFirmwareIsComparedByMajorAndMinorOnly) {
  struct Case {
    const char* firmware;
    int code;
  };
  const Case cases[] = {{"2.4.0", 0},  {"2.4.1", 0},  {"2.5.0", 0},      {"3.0.0", 0},
                        {"2.3.9", -3}, {"1.9.9", -3}, {"no version", -3}};
  for (const Case& c : cases) {
    auto device = startDevice(withFirmware(LegacyDeviceProfile(), c.firmware));
    ASSERT_TRUE(device);
    OrbiskDeviceImpl camera;
    const ErrorStatus status = camera.connectCamera("127.0.0.1", device->port(), kConnectTimeoutMs);
    EXPECT_EQ(status.code, c.code) << c.firmware;
    EXPECT_EQ(camera.isConnected(), c.code == 0) << c.firmware << ": a refusal disconnects";
    if (c.code == -3) {
      EXPECT_EQ(status.message,
                "Failed to connect to the Orbisk Industrial 3D Camera. Only camera with firmware "
                "above V2.4.1 is supported in this SDK. Please use Orbisk Viewer to upgrade.");
    }
  }
}

// Here the patch counts, so 2.4.0 is refused. The parts are compared as numbers and in order:
// 2.10.0 passes because minor 10 exceeds 4, which a comparison of texts would get wrong, and its
// patch then no longer matters.
TEST(LegacyConnectionTest, ProfilerFirmwareMustReach241) {
  struct Case {
    const char* firmware;
    int code;
  };
  const Case cases[] = {{"2.4.0", -3}, {"2.4.1", 0}, {"2x4y1", 0}, {"2.10.0", 0}, {"", -3}};
  for (const Case& c : cases) {
    auto device = startDevice(withFirmware(LegacyDeviceProfile::profiler(), c.firmware));
    ASSERT_TRUE(device);
    zervapi::OrbiskDevice profiler;
    const ErrorStatus status = profiler.connect("127.0.0.1", device->port(), kConnectTimeoutMs);
    EXPECT_EQ(status.code, c.code) << c.firmware;
    if (c.code == -3) {
      EXPECT_EQ(status.message,
                "Failed to connect to the camera. Only camera with firmware above V2.4.1 is "
                "supported in this SDK. Please use Orbisk Viewer to upgrade.");
      // Code -1 is what getDeviceInfo returns on an object without a connection, while a lost
      // connection gives -2, so this shows that the refusal closed it.
      OrbiskDeviceInfo info;
      EXPECT_EQ(profiler.getDeviceInfo(info).code, -1) << c.firmware << ": left disconnected";
    }
  }
}

// Connecting from a description checks the firmware in it first: 2.4.0 is refused with -3 while
// the emulator has not seen a single request. The device's own firmware would pass, so only the
// description can be the cause.
TEST(LegacyConnectionTest, ProfilerDescriptionIsCheckedBeforeAnythingIsSent) {
  auto device = startDevice(LegacyDeviceProfile::profiler());
  ASSERT_TRUE(device);
  OrbiskDeviceInfo info;
  info.ipAddress = "127.0.0.1";
  info.port = static_cast<uint16_t>(device->port());
  info.firmwareVersion = "2.4.0";
  zervapi::OrbiskDevice profiler;
  EXPECT_EQ(profiler.connect(info, kConnectTimeoutMs).code, -3);
  EXPECT_EQ(device->emulator.requests().size(), 0u);

  // The description's firmware decides; the device's own is not checked again.
  info.firmwareVersion = "2.4.1";
  // The connect that takes an address and port would refuse 1.0.0, so success here shows that the
  // device's own answer has no say.
  device->device.setCameraInfoMember("version", "1.0.0");
  EXPECT_EQ(profiler.connect(info, kConnectTimeoutMs).code, 0);
}

// An address is four dotted numbers, each within a byte: 300 is too large, 127.0.0 has one part
// too few, and a host name such as localhost is not looked up. The address text in place of the
// network text tells which check refused.
TEST(LegacyConnectionTest, InvalidAddressesAreRefusedWithoutConnecting) {
  OrbiskDevice camera;
  zervapi::OrbiskDevice profiler;
  for (const char* address : {"192.168.1.300", "", "127.0.0", "localhost"}) {
    const ErrorStatus cameraStatus = camera.connect(address, 5577, kConnectTimeoutMs);
    EXPECT_EQ(cameraStatus.code, -1) << address;
    EXPECT_EQ(cameraStatus.message,
              "Failed to connect to the Orbisk Industrial 3D Camera. IP Address is invalid.");
    const ErrorStatus profilerStatus = profiler.connect(address, 5577, kConnectTimeoutMs);
    EXPECT_EQ(profilerStatus.code, -1) << address;
    EXPECT_EQ(profilerStatus.message, "Failed to connect to the camera. IP Address is invalid.");
    OrbiskDeviceInfo info;
    info.ipAddress = address;
    info.firmwareVersion = "2.4.1";
    EXPECT_EQ(profiler.connect(info, kConnectTimeoutMs).message,
              "Failed to connect to the camera. IP Address is invalid.");
  }
}

TEST(LegacyConnectionTest, FailedFirstRequestsGiveTheNetworkTextWithoutTheirReason) {
  struct Case {
    const char* name;
    const char* cmd;
  };
  const Case cases[] = {{"description", "GetCameraInfo"}, {"intrinsics", "GetGroupIntri"}};
  for (const Case& c : cases) {
    auto device = startDevice();
    ASSERT_TRUE(device);
    // The injected reply is used up by the next request of that command. For GetGroupIntri the
    // description has already been read when the connect fails, and the half-made connection must
    // still be closed.
    device->emulator.injectNext(c.cmd, Reply::none());
    OrbiskDeviceImpl camera;
    const ErrorStatus status = camera.connectCamera("127.0.0.1", device->port(), kConnectTimeoutMs);
    EXPECT_EQ(status.code, -1) << c.name;
    EXPECT_EQ(status.message, kCameraNetworkText) << c.name;
    EXPECT_FALSE(camera.isConnected()) << c.name;
  }

  auto device = startDevice(LegacyDeviceProfile::profiler());
  ASSERT_TRUE(device);
  // The device does answer here, but with an error. Its "device busy" must not show up in the
  // message, hence the comparison with the whole text.
  device->emulator.injectNext("GetCameraInfo", Reply::error("device busy"));
  zervapi::OrbiskDevice profiler;
  const ErrorStatus status = profiler.connect("127.0.0.1", device->port(), kConnectTimeoutMs);
  EXPECT_EQ(status.code, -1);
  EXPECT_EQ(status.message, kProfilerNetworkText);
}

// Guards against narrowing the port to 16 bits. Adding 65536 leaves the low 16 bits unchanged:
// 5577 would be passed as 71113, and a cut would turn it back into 5577 and reach the emulator.
// The connect must fail and the emulator see no request.
TEST(LegacyConnectionTest, PortOutsideTheTcpRangeIsNotCutToAnother) {
  auto device = startDevice();
  ASSERT_TRUE(device);
  OrbiskDevice camera;
  const ErrorStatus status = camera.connect("127.0.0.1", device->port() + 65536, kConnectTimeoutMs);
  EXPECT_EQ(status.code, -1);
  EXPECT_EQ(status.message.rfind(kCameraNetworkText, 0), 0u) << status.message;
  EXPECT_EQ(device->emulator.requests().size(), 0u);
}

TEST(LegacyConnectionTest, CameraConnectFillsBothCachesAndKeepsTenSecondReceives) {
  auto device = startDevice();
  ASSERT_TRUE(device);
  OrbiskDeviceImpl camera;
  ASSERT_EQ(camera.connectCamera("127.0.0.1", device->port(), kConnectTimeoutMs).code, 0);
  EXPECT_EQ(requestsOf(device->emulator),
            (std::vector<std::string>{commandText("GetCameraInfo"), commandText("GetGroupIntri")}));
  EXPECT_EQ(camera.deviceInfo.model, "Orbisk MARDO M");
  EXPECT_EQ(camera.deviceInfo.id, "LEG0000001");
  EXPECT_EQ(camera.deviceInfo.hardwareVersion, "3.0.0");
  EXPECT_EQ(camera.deviceInfo.firmwareVersion, "2.4.1");
  EXPECT_EQ(camera.deviceInfo.ipAddress, "127.0.0.1");
  EXPECT_EQ(camera.deviceInfo.port, device->port());
  EXPECT_DOUBLE_EQ(camera.intrinsics.depthCamera.fx, 1200.0);
  EXPECT_DOUBLE_EQ(camera.intrinsics.textureCamera.cy, 590.0);
  EXPECT_DOUBLE_EQ(camera.intrinsics.depthCamera.distortion[1], -0.02);
  EXPECT_DOUBLE_EQ(camera.intrinsics.translation[0], 50.0);
  EXPECT_DOUBLE_EQ(camera.intrinsics.translation[2], 1.0);
  int timeoutMs = 0;
  ASSERT_TRUE(camera.client()->receiveTimeout(timeoutMs));
  EXPECT_EQ(timeoutMs, 10000);

  // A profiler keeps the client's own time-out and fetches no intrinsics.
  auto profilerDevice = startDevice(LegacyDeviceProfile::profiler());
  ASSERT_TRUE(profilerDevice);
  OrbiskDeviceImpl profiler;
  ASSERT_EQ(profiler.connectProfiler("127.0.0.1", profilerDevice->port(), kConnectTimeoutMs).code,
            0);
  EXPECT_EQ(requestsOf(profilerDevice->emulator),
            std::vector<std::string>{commandText("GetCameraInfo")});
  ASSERT_TRUE(profiler.client()->receiveTimeout(timeoutMs));
  EXPECT_EQ(timeoutMs, 1000);

  // Disconnect keeps the caches.
  camera.disconnect();
  EXPECT_FALSE(camera.isConnected());
  EXPECT_EQ(camera.deviceInfo.id, "LEG0000001");
  EXPECT_DOUBLE_EQ(camera.intrinsics.depthCamera.fx, 1200.0);
}

// One connected camera reads its description three times while members are changed on the device.
// The changes add up, since none is taken back, and isVirtual has to come last because it blanks
// what the earlier steps look at.
TEST(LegacyConnectionTest, DescriptionMembersFollowTheirRules) {
  auto device = startDevice();
  ASSERT_TRUE(device);
  OrbiskDevice camera;
  ASSERT_EQ(camera.connect("127.0.0.1", device->port(), kConnectTimeoutMs).code, 0);

  OrbiskDeviceInfo info;
  device->device.setCameraInfoMember("ipAddress", "");
  ASSERT_EQ(camera.getDeviceInfo(info).code, 0);
  EXPECT_EQ(info.ipAddress, "tcp://127.0.0.1:" + std::to_string(device->port()));

  device->device.setCameraInfoMember("modelName", "Custom Name");
  // 70000 does not fit 16 bits; the low ones are kept, which gives 70000 - 65536 = 4464. This is
  // only the number the device reports, not the port used to connect.
  device->device.setCameraInfoMember("port", 70000);
  ASSERT_EQ(camera.getDeviceInfo(info).code, 0);
  EXPECT_EQ(info.model, "Custom Name");
  EXPECT_EQ(info.port, 70000 & 0xFFFF);

  device->device.setCameraInfoMember("isVirtual", true);
  ASSERT_EQ(camera.getDeviceInfo(info).code, 0);
  EXPECT_EQ(info.id, "");
  EXPECT_EQ(info.model, "");
  EXPECT_EQ(info.port, 0);
}

TEST(LegacyConnectionTest, DescriptionOfTheWrongTypeFailsTheReadAndKeepsTheCache) {
  auto device = startDevice();
  ASSERT_TRUE(device);
  OrbiskDeviceImpl camera;
  ASSERT_EQ(camera.connectCamera("127.0.0.1", device->port(), kConnectTimeoutMs).code, 0);
  struct Case {
    const char* name;
    const char* member;
    Json::Value value;
  };
  const Case cases[] = {{"negative port", "port", -1},
                        {"model as text", "model", "thirteen"},
                        {"serial as object", "orbiskId", Json::Value(Json::objectValue)}};
  for (const Case& c : cases) {
    device->device.setCameraInfoMember(c.member, c.value);
    OrbiskDeviceInfo info;
    // Planted so that a cleared record can be told from one that was never touched.
    info.id = "stale";
    // The parse error is printed and not returned: status.message stays empty, so the captured
    // line is the only place that gives a reason.
    StdoutCapture out;
    const ErrorStatus status = camera.fetchDeviceInfo(info);
    EXPECT_EQ(status.code, -2) << c.name;
    EXPECT_EQ(status.message, "") << c.name;
    EXPECT_EQ(info.id, "") << c.name;
    EXPECT_EQ(out.text().rfind("Parse Json error with exception: ", 0), 0u) << c.name;
    EXPECT_EQ(camera.deviceInfo.id, "LEG0000001") << c.name;
    // Puts a well-typed value back so that the next case fails through its own member alone. Port
    // 1 will do, since the open connection does not depend on the port in the description.
    device->device.setCameraInfoMember(c.member, c.member == std::string("port") ? Json::Value(1)
                                                 : c.member == std::string("model")
                                                     ? Json::Value(13)
                                                     : Json::Value("LEG0000001"));
  }
}

TEST(LegacyConnectionTest, MalformedIntrinsicsAreRefusedAndTheCacheKept) {
  auto device = startDevice();
  ASSERT_TRUE(device);
  OrbiskDeviceImpl camera;
  ASSERT_EQ(camera.connectCamera("127.0.0.1", device->port(), kConnectTimeoutMs).code, 0);

  struct Case {
    const char* name;
    const char* group;
    Json::Value value;
  };
  // The transformation takes seven numbers, three for the translation and four for the quaternion,
  // so six leave the last quaternion part missing.
  Json::Value sixValues(Json::arrayValue);
  for (int i = 0; i < 6; ++i) sixValues.append(0.0);
  Json::Value shortLens = LegacyDevice::defaultIntrinsics()["intrinsic_2d_camera"];
  shortLens["intrinsic"].resize(3);
  Json::Value textLens = LegacyDevice::defaultIntrinsics()["intrinsic_3d_camera"];
  textLens["dist_coefficients"][0] = "x";
  const Case cases[] = {
      {"6 transformation values", "intrinsic_cam3d_in_cam2d", sixValues},
      {"3 lens values", "intrinsic_2d_camera", shortLens},
      {"a text coefficient", "intrinsic_3d_camera", textLens},
      {"no depth lens", "intrinsic_3d_camera", Json::Value()},
  };
  for (const Case& c : cases) {
    // Starting again from the defaults keeps the damage of one case out of the next. In the last
    // case a null value replaces the whole group.
    Json::Value intri = LegacyDevice::defaultIntrinsics();
    intri[c.group] = c.value;
    device->device.setIntrinsics(intri);
    DeviceIntri out;
    StdoutCapture capture;
    const ErrorStatus status = camera.fetchDeviceIntri(out);
    EXPECT_EQ(status.code, -1) << c.name;
    EXPECT_EQ(status.message, "Invalid device intrinsic parameters.") << c.name;
    EXPECT_DOUBLE_EQ(camera.intrinsics.translation[0], 50.0) << c.name << ": cache unchanged";
  }
}

// Sends poses of seven numbers and checks the matrix and translation made from them. The
// translation is scaled from metres to millimetres, so 0.5 becomes 500, and the quaternion has its
// real part first.
TEST(LegacyConnectionTest, TransformationComesFromTheQuaternionAsGiven) {
  auto device = startDevice();
  ASSERT_TRUE(device);
  OrbiskDevice camera;
  ASSERT_EQ(camera.connect("127.0.0.1", device->port(), kConnectTimeoutMs).code, 0);
  struct Case {
    const char* name;
    std::vector<double> pose;  // tx, ty, tz (m), qw, qx, qy, qz
    double rotation[3][3];
    double translation[3];
  };
  // Cosine and sine of 45 degrees, half the turn. With qw = qz = h the first diagonal element is 1
  // - 2 * h * h = 0 and the one below it 2 * h * h = 1, a quarter turn about z.
  const double h = std::sqrt(0.5);
  // The quaternion of length 2 tells two common formulas apart: a diagonal written as 1 - 2 *
  // (...) stays 1 because the imaginary parts are zero, whereas a plain sum of squares would give
  // 4. The half turn about x covers a real part of zero.
  const Case cases[] = {
      {"identity", {0.001, 0, 0, 1, 0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {1, 0, 0}},
      {"90 degrees about z",
       {0, -0.002, 0.5, h, 0, 0, h},
       {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
       {0, -2, 500}},
      {"not normalised", {0, 0, 0, 2, 0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}},
      {"180 degrees about x",
       {0, 0, 0, 0, 1, 0, 0},
       {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
       {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Json::Value intri = LegacyDevice::defaultIntrinsics();
    // The default already holds a pose; without the empty array the new numbers would be appended
    // behind it.
    intri["intrinsic_cam3d_in_cam2d"] = Json::Value(Json::arrayValue);
    for (double v : c.pose) intri["intrinsic_cam3d_in_cam2d"].append(v);
    device->device.setIntrinsics(intri);
    DeviceIntri out;
    ASSERT_EQ(camera.getDeviceIntri(out).code, 0) << c.name;
    for (int r = 0; r < 3; ++r) {
      EXPECT_NEAR(out.translation[r], c.translation[r], 1e-9) << c.name;
      for (int col = 0; col < 3; ++col) {
        EXPECT_NEAR(out.rotation[r][col], c.rotation[r][col], 1e-9) << c.name << " " << r << col;
      }
    }
  }
}

// A device that goes away and comes back on its address and port (a restart): calls meanwhile
// end with an empty response, and once it is back they work again on the same connection,
// without a new connect.
template <typename Device>
void expectCallsWorkAgainAfterARestart(const LegacyDeviceProfile& profile, const char* serial) {
  auto device = startDevice(profile);
  ASSERT_TRUE(device);
  // Kept before the stop, because the object goes on using the endpoint it was given and would not
  // find another port.
  const int port = device->port();
  Device object;
  ASSERT_EQ(object.connect("127.0.0.1", port, kConnectTimeoutMs).code, 0);
  device->emulator.stop();
  OrbiskDeviceInfo info;
  ErrorStatus lost;
  // A request sent just before the connection's loss is noticed ends when it is.
  EXPECT_TRUE(testsupport::waitUntil(
      [&]() {
        // Earlier passes may still succeed, so only the last status is kept. The 20 seconds leave
        // room for a request that waits out a camera's 10 second receive time-out.
        lost = object.getDeviceInfo(info);
        return lost.code != 0;
      },
      std::chrono::seconds(20)));
  EXPECT_EQ(lost.code, -2);
  EXPECT_EQ(lost.message, "Empty response!");
  ASSERT_TRUE(device->emulator.start());
  EXPECT_EQ(device->port(), port) << "a restart keeps the chosen port";
  ErrorStatus back;
  EXPECT_TRUE(testsupport::waitUntil(
      [&]() {
        back = object.getDeviceInfo(info);
        return back.code == 0;
      },
      std::chrono::seconds(20)));
  EXPECT_EQ(back.code, 0) << back.message;
  EXPECT_EQ(info.id, serial);
}

TEST(LegacyConnectionTest, ALostDeviceIsAnEmptyResponseUntilItComesBackOnItsPort) {
  {
    SCOPED_TRACE("laser profiler");
    expectCallsWorkAgainAfterARestart<zervapi::OrbiskDevice>(LegacyDeviceProfile::profiler(),
                                                             "ZRV0000001");
  }
  {
    SCOPED_TRACE("camera");
    expectCallsWorkAgainAfterARestart<OrbiskDevice>(LegacyDeviceProfile(), "LEG0000001");
  }
}

// The legacy interface shares the request client: while the connection is lost, a camera's
// requests (which keep a 10 s receive time-out) end at once with an empty response, and none of
// them reaches the device when ZeroMQ has the connection back.
TEST(LegacyConnectionTest, RequestsWhileTheConnectionIsLostEndAtOnceAndSendNothing) {
  auto device = startDevice(LegacyDeviceProfile());
  ASSERT_TRUE(device);
  OrbiskDeviceImpl camera;
  ASSERT_EQ(camera.connectCamera("127.0.0.1", device->port(), kConnectTimeoutMs).code, 0);
  ZmqClientImpl& client = *camera.client();
  device->emulator.stop();
  // Until the monitor has noticed the loss, a request could be sent as usual and wait for the
  // time-out, which would spoil the timing below.
  ASSERT_TRUE(linktest::waitUntil([&]() { return client.monitor.isDisconnected(); }));
  const std::size_t before = device->emulator.countRequests("GetCameraInfo");
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    OrbiskDeviceInfo info;
    const ErrorStatus lost = camera.fetchDeviceInfo(info);
    EXPECT_EQ(lost.code, -2) << i;
    EXPECT_EQ(lost.message, "Empty response!") << i;
    // Well under the camera's 10 s receive time-out, which the request would otherwise wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << i;
  }
  ASSERT_TRUE(device->emulator.start());
  // The fetch below must not run while the monitor still reports the loss, or it would end empty
  // at once like the three before it.
  ASSERT_TRUE(linktest::waitUntil([&]() { return !client.monitor.isDisconnected(); }));
  OrbiskDeviceInfo info;
  EXPECT_EQ(camera.fetchDeviceInfo(info).code, 0);
  // Just the fetch after the reconnect is counted. Had the three lost ones been queued, the count
  // could reach before + 4.
  EXPECT_EQ(device->emulator.countRequests("GetCameraInfo"), before + 1);
}

TEST(LegacyConnectionTest, VersionTextsParseAnySeparator) {
  struct Case {
    const char* text;
    int major, minor, patch;
    bool profilerSupported;
  };
  // Three numbers are required, with other text allowed between and around them: the V and -beta
  // of V2.4.0-beta are skipped, while 2.4 lacks a patch and becomes 0.0.0, not 2.4.0. A number too
  // large for an int, such as 99999999999, also resets the whole version to 0.0.0.
  const Case cases[] = {
      {"2.4.1", 2, 4, 1, true},
      {"2x4y1", 2, 4, 1, true},
      {"V2.4.0-beta", 2, 4, 0, false},
      {"firmware", 0, 0, 0, false},
      {"2.4", 0, 0, 0, false},
      {"10.0.0", 10, 0, 0, true},
      {"99999999999.1.1", 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    const orbisk::Version version = orbisk::parseVersion(c.text);
    EXPECT_EQ(version.major, c.major) << c.text;
    EXPECT_EQ(version.minor, c.minor) << c.text;
    EXPECT_EQ(version.patch, c.patch) << c.text;
    EXPECT_EQ(isFirmwareSupported(c.text), c.profilerSupported) << c.text;
  }
}

TEST(LegacyConnectionTest, ApiInformationNamesTheVersion) {
  // The blank after the version ends the number, so V2.4.10 would not pass as V2.4.1. The rest of
  // the text is free, but the two interfaces must differ in it.
  EXPECT_EQ(getApiInformation().rfind("Orbisk API V2.4.1 ", 0), 0u) << getApiInformation();
  EXPECT_EQ(zervapi::getApiInformation().rfind("Orbisk API V2.4.1 ", 0), 0u);
  EXPECT_NE(getApiInformation(), zervapi::getApiInformation());
}

}  // namespace
}  // namespace api
}  // namespace vantrel
