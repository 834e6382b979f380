// InternalInterfaces against an emulated camera: the depth-source captures, the pose of the 3D
// camera in the main camera, the user name and the retrieval net speed of frames.

#include <gtest/gtest.h>
#include <json/value.h>

#include <string>

#include "camera/CameraTestSupport.h"
#include "orbisk/InternalInterfaces.h"

namespace vantrel {
namespace orbisk {
namespace {

using cameratest::Bench;
using cameratest::kCaptureTimeoutMs;
using orbisk_emulator::CameraProfile;
using orbisk_emulator::Reply;

// A camera with an external 2D camera, which is what the depth-source captures need.
CameraProfile withExternal2DCamera() {
  CameraProfile profile;
  profile.cam3dType = 3;
  // The round trip is measured in whole milliseconds, and loopback can answer within one: a
  // device that reported 2 ms of its own would then leave no transfer time and a speed of 0.
  // A device time just below zero keeps the transfer time, and the speed, positive anywhere.
  profile.deviceSeconds = -0.01;
  return profile;
}

TEST(InternalInterfacesTest, FramesNeverCapturedIntoHaveNoNetSpeed) {
  EXPECT_EQ(InternalInterfaces::getRetrievalNetSpeed(Frame2D()), 0.0);
  EXPECT_EQ(InternalInterfaces::getRetrievalNetSpeed(Frame3D()), 0.0);
  EXPECT_EQ(InternalInterfaces::getRetrievalNetSpeed(Frame2DAnd3D()), 0.0);
}

TEST(InternalInterfacesTest, DepthSourceCapturesFillFramesAndTheirNetSpeed) {
  Bench bench(withExternal2DCamera());
  ASSERT_EQ(bench.connect().code, 0);

  Frame2D frame;
  ErrorStatus status =
      InternalInterfaces::captureDepthSource2D(bench.camera, frame, kCaptureTimeoutMs);
  ASSERT_EQ(status.code, 0) << status.message;
  EXPECT_FALSE(frame.isEmpty());
  EXPECT_GT(InternalInterfaces::getRetrievalNetSpeed(frame), 0.0);
  const std::vector<int> afterFirst = bench.captureTypes();
  ASSERT_EQ(afterFirst.size(), 1u);

  Frame2DAnd3D both;
  status = InternalInterfaces::captureDepthSource2DAnd3D(bench.camera, both, kCaptureTimeoutMs);
  ASSERT_EQ(status.code, 0) << status.message;
  EXPECT_FALSE(both.frame2D().isEmpty());
  EXPECT_FALSE(both.frame3D().isEmpty());
  const double combined = InternalInterfaces::getRetrievalNetSpeed(both);
  EXPECT_GT(combined, 0.0);
  EXPECT_GE(combined, InternalInterfaces::getRetrievalNetSpeed(both.frame2D()));
  EXPECT_GE(combined, InternalInterfaces::getRetrievalNetSpeed(both.frame3D()));
  // The 2D part of the combined capture is the depth source's too.
  const std::vector<int> types = bench.captureTypes();
  ASSERT_EQ(types.size(), 3u);
  EXPECT_TRUE(types[1] == afterFirst[0] || types[2] == afterFirst[0]);
}

TEST(InternalInterfacesTest, DepthSourceCapturesNeedAnExternal2DCamera) {
  Bench bench;
  ASSERT_EQ(bench.connect().code, 0);
  Frame2D frame;
  EXPECT_EQ(InternalInterfaces::captureDepthSource2D(bench.camera, frame, kCaptureTimeoutMs).code,
            -3);
  Frame2DAnd3D both;
  EXPECT_EQ(
      InternalInterfaces::captureDepthSource2DAnd3D(bench.camera, both, kCaptureTimeoutMs).code,
      -3);
  EXPECT_TRUE(bench.captureTypes().empty());
  EXPECT_EQ(InternalInterfaces::getRetrievalNetSpeed(frame), 0.0);
}

TEST(InternalInterfacesTest, UserNameIsReadFromTheDevice) {
  Bench bench;
  ASSERT_EQ(bench.connect().code, 0);
  Json::Value members(Json::objectValue);
  members["camera_info"] = bench.cameraDevice.cameraInfo();
  members["camera_info"]["userName"] = "line-3 left";
  bench.device.injectNext("GetCameraInfo", Reply::ok(members));
  std::string name;
  ASSERT_EQ(InternalInterfaces::getCameraUserName(bench.camera, name).code, 0);
  EXPECT_EQ(name, "line-3 left");

  bench.camera.disconnect();
  name = "kept";
  EXPECT_EQ(InternalInterfaces::getCameraUserName(bench.camera, name).code, -1);
}

TEST(InternalInterfacesTest, PoseOfThe3DCameraInTheMainCamera) {
  // A model without a main camera of its own: the identity, nothing asked.
  {
    Bench bench;
    ASSERT_EQ(bench.connect().code, 0);
    bench.device.clearRequests();
    Transformation pose;
    pose.translation[0] = 5;
    ASSERT_EQ(InternalInterfaces::getCam3DPoseInMain(bench.camera, pose).code, 0);
    EXPECT_EQ(pose.translation[0], 0);
    EXPECT_EQ(pose.rotation[0][0], 1);
    EXPECT_TRUE(bench.device.requests().empty());
  }
  // The model that has one reports it (metres on the wire, millimetres here).
  CameraProfile profile;
  profile.modelCode = 8;
  Bench bench(profile);
  ASSERT_EQ(bench.connect().code, 0);
  Json::Value members(Json::objectValue);
  members["camera_intri"] = bench.cameraDevice.intrinsics();
  Json::Value pose(Json::arrayValue);
  for (double value : {0.001, 0.002, 0.003, 1.0, 0.0, 0.0, 0.0}) pose.append(value);
  members["camera_intri"]["intrinsic_cam3d_pose_in_main"] = pose;
  bench.device.injectNext("GetGroupIntri", Reply::ok(members));
  bench.device.clearRequests();
  Transformation result;
  ASSERT_EQ(InternalInterfaces::getCam3DPoseInMain(bench.camera, result).code, 0);
  EXPECT_DOUBLE_EQ(result.translation[0], 1.0);
  EXPECT_DOUBLE_EQ(result.translation[1], 2.0);
  EXPECT_DOUBLE_EQ(result.translation[2], 3.0);
  EXPECT_EQ(bench.device.countRequests("GetGroupIntri"), 1u);
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
