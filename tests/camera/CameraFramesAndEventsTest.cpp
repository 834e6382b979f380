/*
 * Drives a camera handle against an emulated device and checks what a capture, a parameter read or
 * an event registration leaves behind. A Bench joins the two; a CameraProfile handed to it fixes
 * the image size and device parameters before connect() is called. Frames are then read through
 * their public getters, while the event test also looks at the requests the device received and at
 * the camera's internal channel. Each test builds its own Bench or bare Camera, so no connection
 * is shared between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "CameraTestSupport.h"
#include "camera/FrameImpl.h"
#include "emulator/CaptureReplyBuilder.h"

namespace vantrel {
namespace orbisk {
namespace {

using cameratest::Bench;
using cameratest::kCaptureTimeoutMs;
using orbisk_emulator::CameraProfile;

std::string temporaryPath(const std::string& name) { return testing::TempDir() + name; }

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CameraFramesTest, NormalsAreEstimatedOnceForDepthCaptures) {
  // A small image keeps the estimation quick in the sanitizer build.
  CameraProfile profile;
  profile.width = 160;
  profile.height = 120;
  Bench bench(profile);
  ASSERT_EQ(bench.connect().code, 0);
  Frame3D frame;
  ASSERT_EQ(bench.camera.capture3D(frame, kCaptureTimeoutMs).code, 0);
  const Array2D<PointXYZWithNormals> normals = frame.getUntexturedPointCloudWithNormals();
  // The size check comes first because at(60, 80), row then column, is the middle of a 160 x 120
  // image and must exist before it is read.
  ASSERT_EQ(normals.size(), 160u * 120u);
  // The sphere's front faces the camera.
  EXPECT_NEAR(normals.at(60, 80).nz, -1.0f, 0.05);
  // The corner has no valid point, so its normal is NaN rather than zero.
  EXPECT_TRUE(std::isnan(normals.at(0, 0).nz));
  // The same data pointer on a second call shows that the normals were kept and not estimated
  // again.
  EXPECT_EQ(frame.getUntexturedPointCloudWithNormals().data(), normals.data());

  Frame2DAnd3D combined;
  ASSERT_EQ(bench.camera.capture2DAnd3DWithNormal(combined, kCaptureTimeoutMs).code, 0);
  const Array2D<PointXYZBGRWithNormals> textured = combined.getTexturedPointCloudWithNormals();
  ASSERT_EQ(textured.size(), 160u * 120u);
  EXPECT_NEAR(textured.at(60, 80).nz, -1.0f, 0.01);  // the device's normals
  EXPECT_GT(textured.at(60, 80).r, textured.at(60, 80).b);
}

TEST(CameraFramesTest, SavesTheCapturedCloudsInTheCaptureUnit) {
  Bench bench;
  ASSERT_EQ(bench.connect().code, 0);
  bench.camera.setPointCloudUnit(CoordinateUnit::Meter);
  Frame2DAnd3D frame;
  ASSERT_EQ(bench.camera.capture2DAnd3D(frame, kCaptureTimeoutMs).code, 0);
  const std::string textured = temporaryPath("orbisk_camera_textured.ply");
  const std::string plain = temporaryPath("orbisk_camera_plain.csv");
  // Files left by an earlier run are removed first, otherwise a save that wrote nothing could
  // still pass the checks below.
  std::remove(textured.c_str());
  std::remove(plain.c_str());
  ASSERT_EQ(frame.saveTexturedPointCloud(FileFormat::PLY, textured, false).code, 0);
  ASSERT_EQ(frame.frame3D().saveUntexturedPointCloud(FileFormat::CSV, plain, true).code, 0);
  const std::string ply = readFile(textured);
  EXPECT_EQ(ply.rfind("ply\n", 0), 0u);
  // The border's invalid points are left out of an unorganised file.
  const size_t valid = 636u * 476u;
  EXPECT_NE(ply.find("element vertex " + std::to_string(valid)), std::string::npos);
  EXPECT_FALSE(readFile(plain).empty());
  std::remove(textured.c_str());
  std::remove(plain.c_str());
  // A frame that holds no capture has nothing to save and reports -6.
  EXPECT_EQ(Frame3D().saveUntexturedPointCloud(FileFormat::PLY, textured, false).code, -6);
}

TEST(TransformationParamsTest, BuiltFromTheCurrentUserSet) {
  CameraProfile profile;
  profile.parameters["GenicamScan3dTransformValueRotationZ"] = 90.0;
  profile.parameters["GenicamScan3dTransformValueTranslationX"] = 5.0;
  Bench bench(profile);
  ASSERT_EQ(bench.connect().code, 0);
  const FrameTransformation t = getTransformationParams(bench.camera);
  // A turn of 90 degrees about Z has cosine 0 and sine 1, so row 0 is (0, -1, 0) and row 1 is (1,
  // 0, 0). The tolerance is for the rounding of the sine and cosine; the translation is compared
  // exactly.
  EXPECT_NEAR(t.rotation[0][1], -1.0, 1e-12);
  EXPECT_NEAR(t.rotation[1][0], 1.0, 1e-12);
  EXPECT_NEAR(t.rotation[2][2], 1.0, 1e-12);
  EXPECT_EQ(t.translation[0], 5.0);
}

TEST(TransformationParamsTest, UnreadableValueGivesTheIdentityAndOneLine) {
  Camera camera;
  // The capture of stdout has to start before the call, since the error line is printed during it.
  testing::internal::CaptureStdout();
  const FrameTransformation t = getTransformationParams(camera);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed,
            "Error Code : -1, Error Description: Invalid device. Please use connect() to connect "
            "to a device.\n");
  EXPECT_EQ(t.rotation[0][0], 1.0);
  EXPECT_EQ(t.rotation[0][1], 0.0);
  EXPECT_EQ(t.translation[2], 0.0);
}

TEST(CameraEventsTest, DisconnectClosesTheChannelAndDropsEveryCallback) {
  Bench bench;
  ASSERT_EQ(bench.connect().code, 0);
  auto callback = [](const EventData*, const void*) {};
  ASSERT_EQ(bench.impl()->events->registerEventCallback(0xFFFF, callback).code, 0);
  // One toggle in total: registering the first callback has switched the message channel on.
  ASSERT_EQ(bench.device.countRequests("ToggleMessageChannel"), 1u);
  EXPECT_EQ(bench.device.requests().back().json["enable"], true);
  EXPECT_EQ(bench.impl()->messageChannel->callbackCount(), 1u);

  bench.camera.disconnect();
  // The helper thread is joined before the requests are counted, so its work cannot still be under
  // way when they are read.
  bench.impl()->events->joinHelperThread();
  ASSERT_EQ(bench.device.countRequests("ToggleMessageChannel"), 2u);
  EXPECT_EQ(bench.device.requests().back().json["enable"], false);
  EXPECT_EQ(bench.impl()->messageChannel->callbackCount(), 0u);
  EXPECT_FALSE(bench.impl()->messageChannel->running());
  // A new registration is possible after the next connect.
  ASSERT_EQ(bench.connect().code, 0);
  EXPECT_EQ(bench.impl()->events->registerEventCallback(1, callback).code, 0);
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
