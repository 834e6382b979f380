/*
 * Runs the camera's capture calls against an emulated device and checks both ends: the requests
 * the device logged, and the status and frames the caller receives. A test fills in a
 * CameraProfile where the defaults do not suit, builds a Bench from it and connects; after that
 * the emulator answers with its rendered scene, unless a reply was injected for the next request
 * of a command. Internal values such as the net speed or the cached intrinsics are read through
 * FrameAccess and bench.impl(). Each Bench belongs to one test or one table row, so device state
 * and request logs do not carry over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "CameraTestSupport.h"
#include "Watchdog.h"
#include "camera/CaptureReply.h"
#include "emulator/CaptureReplyBuilder.h"
#include "link/StatusMessages.h"

namespace vantrel {
namespace orbisk {
namespace {

using cameratest::Bench;
using cameratest::kCaptureTimeoutMs;
using orbisk_emulator::buildCaptureReply;
using orbisk_emulator::CameraProfile;
using orbisk_emulator::captureReplyJson;
using orbisk_emulator::CaptureReplyParts;
using orbisk_emulator::encodeImageBlock;
using orbisk_emulator::ImageBlockContent;
using orbisk_emulator::Reply;

// Depth of the sphere's nearest point in the emulated scene (850 - 120 mm).
constexpr float kSphereFrontMm = 730.0f;

// Maps each public capture call to the image types it requests. Combined captures send two
// requests, while a stereo capture fills both frames from a single one, with the type telling
// unrectified (1402) from rectified (1403). The 2D-first order holds for the default profile;
// other modes can reverse it.
TEST(CameraCaptureTest, EachMemberSendsItsImageType) {
  Bench bench;
  ASSERT_EQ(bench.connect().code, 0);
  Frame2D frame2D, right;
  Frame3D frame3D;
  Frame2DAnd3D combined;
  struct Case {
    const char* name;
    std::function<ErrorStatus()> capture;
    std::vector<int> types;
  };
  const Case cases[] = {
      {"capture2D", [&]() { return bench.camera.capture2D(frame2D, kCaptureTimeoutMs); }, {8194}},
      {"capture3D", [&]() { return bench.camera.capture3D(frame3D, kCaptureTimeoutMs); }, {8193}},
      {"capture3DWithNormal",
       [&]() { return bench.camera.capture3DWithNormal(frame3D, kCaptureTimeoutMs); },
       {8224}},
      {"capture2DAnd3D",
       [&]() { return bench.camera.capture2DAnd3D(combined, kCaptureTimeoutMs); },
       {8194, 8193}},
      {"capture2DAnd3DWithNormal",
       [&]() { return bench.camera.capture2DAnd3DWithNormal(combined, kCaptureTimeoutMs); },
       {8194, 8224}},
      {"captureStereo2D unrectified",
       [&]() { return bench.camera.captureStereo2D(frame2D, right, false, kCaptureTimeoutMs); },
       {1402}},
      {"captureStereo2D rectified",
       [&]() { return bench.camera.captureStereo2D(frame2D, right, true, kCaptureTimeoutMs); },
       {1403}},
  };
  for (const Case& c : cases) {
    // Without this the log would still hold the requests of the earlier rows and the comparison of
    // types would fail.
    bench.device.clearRequests();
    const ErrorStatus status = c.capture();
    ASSERT_EQ(status.code, 0) << c.name << ": " << status.message;
    EXPECT_EQ(bench.captureTypes(), c.types) << c.name;
  }
  bench.device.clearRequests();
  ASSERT_EQ(bench.camera.capture3D(frame3D, kCaptureTimeoutMs).code, 0);
  // Compares the whole request text, not just the type, so a change to any other field or to the
  // formatting shows too.
  EXPECT_EQ(bench.device.requests().back().bytes, captureRequestText(8193));
}

TEST(CameraCaptureTest, DepthIsDecodedInTheChosenUnitWithFrameIds) {
  Bench bench;
  ASSERT_EQ(bench.connect().code, 0);
  // The emulator numbers its replies from here: the first capture below gets 500 and the one in
  // metres 501.
  bench.cameraDevice.setNextFrameId(500);
  Frame3D frame;
  ASSERT_EQ(bench.camera.capture3D(frame, kCaptureTimeoutMs).code, 0);
  EXPECT_EQ(frame.frameId(), 500u);
  const Array2D<PointZ> depth = frame.getDepthMap();
  ASSERT_EQ(depth.width(), 640u);
  ASSERT_EQ(depth.height(), 480u);
  // The border carries no data; the centre looks at the front of the sphere.
  EXPECT_TRUE(std::isnan(depth.at(0, 0).z));
  // at() takes row before column, so (240, 320) is the middle of the 640 x 480 image.
  EXPECT_NEAR(depth.at(240, 320).z, kSphereFrontMm, 0.5);
  const Array2D<PointXYZ> cloud = frame.getUntexturedPointCloud();
  ASSERT_EQ(cloud.size(), depth.size());
  EXPECT_NEAR(cloud.at(240, 320).z, kSphereFrontMm, 0.5);

  // The unit applies to captures made after this call; the frame already taken must go on
  // reporting millimetres.
  bench.camera.setPointCloudUnit(CoordinateUnit::Meter);
  Frame3D metres;
  ASSERT_EQ(bench.camera.capture3D(metres, kCaptureTimeoutMs).code, 0);
  EXPECT_EQ(metres.frameId(), 501u);
  // The same point, now 0.73, with the tolerance scaled down as well: 0.5 mm is 0.0005 m.
  EXPECT_NEAR(metres.getDepthMap().at(240, 320).z, kSphereFrontMm / 1000, 0.0005);
  // A frame keeps the unit of its own capture.
  EXPECT_NEAR(frame.getDepthMap().at(240, 320).z, kSphereFrontMm, 0.5);
}

TEST(CameraCaptureTest, ColourAndDeviceNormals) {
  Bench bench;
  ASSERT_EQ(bench.connect().code, 0);
  Frame2D frame2D;
  ASSERT_EQ(bench.camera.capture2D(frame2D, kCaptureTimeoutMs).code, 0);
  EXPECT_EQ(frame2D.colorType(), Color);
  EXPECT_EQ(frame2D.imageSize().width, 640u);
  const ColorBGR centre = frame2D.getColorImage().at(240, 320);
  EXPECT_GT(centre.r, centre.b);  // the sphere is red

  Frame3D frame3D;
  ASSERT_EQ(bench.camera.capture3DWithNormal(frame3D, kCaptureTimeoutMs).code, 0);
  EXPECT_FALSE(frame3D.isEmpty());
  EXPECT_EQ(frame3D.frameId(), 0u);  // point clouds with normals carry no frame id
  EXPECT_NEAR(frame3D.getDepthMap().at(240, 320).z, kSphereFrontMm, 0.5);
  // The frame's implementation is read directly to get the normals as the device sent them.
  const Array2D<PointXYZWithNormals> normals = FrameAccess::impl(frame3D)->pointCloudWithNormals;
  // Depth grows along +z, so a normal of -1 in z points back at the camera, as it should at the
  // sphere's nearest point.
  EXPECT_NEAR(normals.at(240, 320).nz, -1.0f, 0.01);
}

// The 3D part goes first only when the exposure mode is 3 and the flash mode is not 0. A device
// without the flash parameter behaves like one with flash mode 1, which is why the third row
// expects the same order as the first.
TEST(CameraCaptureTest, CombinedCaptureOrderFollowsExposureAndFlashModes) {
  struct Case {
    const char* name;
    int exposureMode;
    int flashMode;  // -1: the device has no such parameter
    std::vector<int> types;
  };
  const Case cases[] = {
      {"exposure 3, flash 1", 3, 1, {8193, 8194}},
      {"exposure 3, flash 0", 3, 0, {8194, 8193}},
      {"exposure 3, no flash parameter", 3, -1, {8193, 8194}},
      {"exposure 0, flash 1", 0, 1, {8194, 8193}},
  };
  for (const Case& c : cases) {
    CameraProfile profile;
    profile.parameters["Scan2DExposureMode"] = c.exposureMode;
    if (c.flashMode < 0) {
      // Erasing differs from setting 0: the device then answers that it has no such parameter, and
      // the expected order is the opposite of the one for 0.
      profile.parameters.erase("Scan2DFlashAcquisitionMode");
    } else {
      profile.parameters["Scan2DFlashAcquisitionMode"] = c.flashMode;
    }
    Bench bench(profile);
    ASSERT_EQ(bench.connect().code, 0) << c.name;
    Frame2DAnd3D frame;
    const ErrorStatus status = bench.camera.capture2DAnd3D(frame, kCaptureTimeoutMs);
    ASSERT_EQ(status.code, 0) << c.name << ": " << status.message;
    EXPECT_EQ(bench.captureTypes(), c.types) << c.name;
    EXPECT_FALSE(frame.frame2D().isEmpty()) << c.name;
    EXPECT_FALSE(frame.frame3D().isEmpty()) << c.name;
  }
}

TEST(CameraCaptureTest, CombinedCaptureGivesATexturedCloudAndRecaptureEmptiesOldFrames) {
  Bench bench;
  ASSERT_EQ(bench.connect().code, 0);
  Frame2DAnd3D frame;
  ASSERT_EQ(bench.camera.capture2DAnd3D(frame, kCaptureTimeoutMs).code, 0);
  const Array2D<PointXYZBGR> cloud = frame.getTexturedPointCloud();
  ASSERT_EQ(cloud.size(), 640u * 480u);
  const PointXYZBGR centre = cloud.at(240, 320);
  EXPECT_NEAR(centre.z, kSphereFrontMm, 0.5);
  EXPECT_GT(centre.r, centre.b);

  // This copy refers to the same underlying frame as the one inside `frame`. The next capture
  // empties that old frame and puts a new one in its place, so the copy turns empty while `frame`
  // holds fresh data. Callers who want to keep points have to keep the arrays, not the frame.
  const Frame3D first3D = frame.frame3D();
  ASSERT_EQ(bench.camera.capture2DAnd3D(frame, kCaptureTimeoutMs).code, 0);
  EXPECT_TRUE(first3D.isEmpty());
  EXPECT_FALSE(frame.frame3D().isEmpty());
  // Arrays handed out earlier keep their points.
  EXPECT_NEAR(cloud.at(240, 320).z, kSphereFrontMm, 0.5);
}

TEST(CameraCaptureTest, MissingExposureModeFailsTheCombinedCapture) {
  CameraProfile profile;
  profile.parameters.erase("Scan2DExposureMode");
  Bench bench(profile);
  ASSERT_EQ(bench.connect().code, 0);
  Frame2DAnd3D frame;
  const ErrorStatus status = bench.camera.capture2DAnd3D(frame, kCaptureTimeoutMs);
  EXPECT_EQ(status.code, -5);
  EXPECT_EQ(status.message, "Parameter not found, please check the input parameter name.");
  // The mode is needed to choose the order of the two captures, so the failure must come before
  // either request is sent.
  EXPECT_TRUE(bench.captureTypes().empty());
}

// Support depends on three things: the camera type, whether rectified images are asked for, and
// the firmware. Type 6 gives unrectified images only, type 1 gives both, and firmware 2.2.0 is
// refused even for type 1, which passes with 2.4.1.
TEST(CameraCaptureTest, StereoIsGatedByCameraTypeAndFirmware) {
  struct Case {
    const char* name;
    int cam3dType;
    const char* firmware;
    bool rectified;
    int code;
  };
  const Case cases[] = {
      {"type 6 unrectified", 6, "2.4.1", false, 0},
      {"type 6 rectified", 6, "2.4.1", true, -3},
      {"type 1 rectified", 1, "2.4.1", true, 0},
      {"type 4", 4, "2.4.1", false, 0},
      {"type 2", 2, "2.4.1", false, -3},
      {"type 7 (unknown)", 7, "2.4.1", false, -3},
      {"type -1", -1, "2.4.1", false, -3},
      {"firmware 2.2.0", 1, "2.2.0", false, -3},
  };
  for (const Case& c : cases) {
    CameraProfile profile;
    profile.cam3dType = c.cam3dType;
    profile.firmware = c.firmware;
    Bench bench(profile);
    ASSERT_EQ(bench.connect().code, 0) << c.name;
    Frame2D left, right;
    const ErrorStatus status =
        bench.camera.captureStereo2D(left, right, c.rectified, kCaptureTimeoutMs);
    EXPECT_EQ(status.code, c.code) << c.name << ": " << status.message;
    if (c.code == 0) {
      EXPECT_EQ(left.imageSize().width, 640u) << c.name;
      EXPECT_FALSE(right.isEmpty()) << c.name;
      // Both images arrive in one reply, so there is one transfer to measure and both frames must
      // carry the same speed.
      EXPECT_EQ(FrameAccess::impl(left)->netSpeed, FrameAccess::impl(right)->netSpeed);
    } else {
      // A refusal is decided on the host; the device must not see a capture request.
      EXPECT_TRUE(bench.captureTypes().empty()) << c.name;
    }
  }
}

TEST(CameraCaptureTest, ZeroTimeoutIsRefused) {
  Bench bench;
  ASSERT_EQ(bench.connect().code, 0);
  Frame3D frame;
  // Zero is rejected as a bad argument (-7) and must not be taken to mean an endless wait or an
  // immediate time-out (-9).
  const ErrorStatus status = bench.camera.capture3D(frame, 0);
  EXPECT_EQ(status.code, -7);
  EXPECT_EQ(status.message, "The argument \"timeoutMs\" should be a positive number.");
}

// Wraps a single image block and the given JSON into a complete capture reply, so that a test can
// falsify one field of the block or the JSON and leave the rest well formed.
std::string depthReply(const ImageBlockContent& block, const Json::Value& json) {
  CaptureReplyParts parts;
  parts.blocks = {encodeImageBlock(block)};
  parts.json = json;
  return buildCaptureReply(parts);
}

// Hostile or broken replies give their code and leave the frame as it was.
TEST(CameraCaptureTest, BadRepliesFailAndLeaveTheFrame) {
  Bench bench;
  ASSERT_EQ(bench.connect().code, 0);
  Frame3D frame;
  // Gives the reference frame id 9, which every failing case below must leave in place.
  bench.cameraDevice.setNextFrameId(9);
  ASSERT_EQ(bench.camera.capture3D(frame, kCaptureTimeoutMs).code, 0);
  const float before = frame.getDepthMap().at(240, 320).z;

  // The well-formed base of the broken blocks: 2 x 2 pixels of 2 bytes each, which is exactly the
  // 8 bytes of data.
  ImageBlockContent good;
  good.scale = 1;
  good.rows = 2;
  good.cols = 2;
  good.data.assign(8, '\x01');
  // 3 x 2 pixels need 12 bytes but only 8 are there, so decoding without a check would read 4
  // bytes too many.
  ImageBlockContent tooFewPixels = good;
  tooFewPixels.rows = 3;
  // The block states 2^30 bytes of data while 8 follow.
  ImageBlockContent pastTheEnd = good;
  pastTheEnd.dataSize = 1 << 30;
  // 2^30 x 2^30 is 2^60 pixels. Computed in 32 bits that product wraps to 0 and would pass a check
  // against the data size, so the check has to hold for the full value.
  ImageBlockContent hugeHeader = good;
  hugeHeader.rows = 1 << 30;
  hugeHeader.cols = 1 << 30;
  // The two error replies carry an otherwise good block, so only err_code can make them fail. Code
  // 4098 maps to -2 and code 12 to the general -6; in both cases the device's own text reaches the
  // caller.
  Json::Value busy = captureReplyJson(0, 1);
  busy["err_code"] = 4098;
  busy["err_msg"] = "Device busy.";
  Json::Value failed = captureReplyJson(0, 1);
  failed["err_code"] = 12;
  failed["err_msg"] = "Projector overheated.";

  struct Case {
    const char* name;
    Reply reply;
    unsigned timeoutMs;
    int code;
    std::string message;
  };
  const std::string dataError = kUnexpectedResponseMessage;
  const Case cases[] = {
      {"zero-length reply", Reply::raw(""), kCaptureTimeoutMs, -6, dataError},
      {"10 bytes", Reply::raw(std::string(10, 'x')), kCaptureTimeoutMs, -6, dataError},
      {"device busy", Reply::raw(depthReply(good, busy)), kCaptureTimeoutMs, -2, "Device busy."},
      {"device error text", Reply::raw(depthReply(good, failed)), kCaptureTimeoutMs, -6,
       "Projector overheated."},
      {"data size past the end", Reply::raw(depthReply(pastTheEnd, captureReplyJson(0, 1))),
       kCaptureTimeoutMs, -6, dataError},
      {"more pixels than data", Reply::raw(depthReply(tooFewPixels, captureReplyJson(0, 1))),
       kCaptureTimeoutMs, -6, dataError},
      {"huge header", Reply::raw(depthReply(hugeHeader, captureReplyJson(0, 1))), kCaptureTimeoutMs,
       -6, dataError},
      {"no reply", Reply::none(), 300, -9, "Command execution timed out."},
  };
  for (const Case& c : cases) {
    // The reply is used up by the one capture that follows, so each row meets its own broken
    // reply.
    bench.device.injectNext("CaptureImage", c.reply);
    const ErrorStatus status = bench.camera.capture3D(frame, c.timeoutMs);
    EXPECT_EQ(status.code, c.code) << c.name;
    EXPECT_EQ(status.message, c.message) << c.name;
    EXPECT_EQ(frame.frameId(), 9u) << c.name;
    // Exact equality is intended: the frame must not have been touched, so the same float comes
    // back.
    EXPECT_EQ(frame.getDepthMap().at(240, 320).z, before) << c.name;
  }
  // The connection stays usable after each of them.
  ASSERT_EQ(bench.camera.capture3D(frame, kCaptureTimeoutMs).code, 0);
  // Injected replies do not advance the emulator's counter. The first capture took 9, so the next
  // one the emulator answers itself gets 10, however many rows ran in between.
  EXPECT_EQ(frame.frameId(), 10u);
}

// Two threads on one camera: the connection carries one request at a time, so a call's request
// goes out once the capture ahead of it has its reply or has timed out, and each call ends as
// it would alone. A capture's time-out counts from its own request, not from the call.
TEST(CameraCaptureTest, ACallWaitsForTheCaptureAheadOfItOnTheConnection) {
  // A minimal valid depth reply, used where the capture ahead has to succeed late.
  ImageBlockContent small;
  small.scale = 1;
  small.rows = 2;
  small.cols = 2;
  small.data.assign(8, '\x01');
  struct Case {
    const char* name;
    Reply ahead;
    unsigned aheadTimeoutMs;
    int aheadCode;
    // Between the arrivals of the two requests, at least: the delay of the reply ahead, or its
    // time-out less a moment for the request to arrive.
    int apartMs;
    // The command expected second in the device's log; it shows that the request behind went out
    // after the capture and was not dropped.
    const char* behindCommand;
    std::function<ErrorStatus(Camera&)> behind;
  };
  // Returns a call that can be run on another thread with its own frame. Besides the status it
  // checks that a capture reporting success really filled the frame.
  auto capture2D = [](unsigned timeoutMs) {
    return [timeoutMs](Camera& camera) {
      Frame2D frame;
      const ErrorStatus status = camera.capture2D(frame, timeoutMs);
      EXPECT_TRUE(status.code != 0 || !frame.isEmpty());
      return status;
    };
  };
  // The second row separates the two ways of counting a time-out: its call waits about 3000 ms
  // behind the unanswered capture with a time-out of only 2000 ms. Counted from the call it would
  // fail with -9; counted from its own request it succeeds. The third row shows that other
  // commands queue the same way as captures.
  const Case cases[] = {
      {"a capture behind a capture answered late",
       Reply::raw(depthReply(small, captureReplyJson(0, 7))).delayedBy(1500), kCaptureTimeoutMs, 0,
       1500, "CaptureImage", capture2D(kCaptureTimeoutMs)},
      {"a capture whose time-out is shorter than its wait", Reply::none(), 3000, -9, 2900,
       "CaptureImage", capture2D(2000)},
      {"a status read behind a capture left unanswered", Reply::none(), 1000, -9, 900,
       "GetCPUTemperature",
       [](Camera& camera) {
         CameraStatus status;
         return camera.getCameraStatus(status);
       }},
  };
  for (const Case& c : cases) {
    Bench bench;
    ASSERT_EQ(bench.connect().code, 0) << c.name;
    Frame2D warm;  // the scene is rendered once, before anything is timed
    ASSERT_EQ(bench.camera.capture2D(warm, kCaptureTimeoutMs).code, 0) << c.name;
    // Drops the connect and warm-up requests, so that index 0 below is the capture ahead and index
    // 1 the call behind it.
    bench.device.clearRequests();
    bench.device.injectNext("CaptureImage", c.ahead);
    // Declared after the bench and therefore destroyed first: its destructor joins the threads
    // while the camera and device they use still exist, also when an assertion leaves the loop
    // body early.
    testsupport::Watchdog watchdog(c.name, std::chrono::seconds(60));
    auto ahead = watchdog.run([&]() {
      Frame3D frame;
      return bench.camera.capture3D(frame, c.aheadTimeoutMs);
    });
    // Fixes the order of the two calls. The second thread starts only when the device has logged
    // the first capture, so it cannot get ahead on the connection.
    ASSERT_TRUE(bench.device.waitForRequests(1, std::chrono::seconds(30), "CaptureImage"))
        << c.name;
    auto behind = watchdog.run([&]() { return c.behind(bench.camera); });
    EXPECT_EQ(ahead.get().code, c.aheadCode) << c.name;
    const ErrorStatus second = behind.get();
    EXPECT_EQ(second.code, 0) << c.name << ": " << second.message;

    const std::vector<orbisk_emulator::LoggedRequest> requests = bench.device.requests();
    // Checked before indexing, since requests[1] does not exist if the second call never sent
    // anything.
    ASSERT_GE(requests.size(), 2u) << c.name;
    EXPECT_EQ(requests[0].cmd, "CaptureImage") << c.name;
    EXPECT_EQ(requests[1].cmd, c.behindCommand) << c.name;
    // Sent only once the capture ahead had its reply or had waited out its time-out.
    EXPECT_GE(requests[1].arrival - requests[0].arrival, std::chrono::milliseconds(c.apartMs))
        << c.name;
  }
}

// A scale of 0 leaves no usable depths, but the reply itself is valid. The call therefore succeeds
// and the frame id is taken over although the frame counts as empty; callers have to check
// isEmpty() and not just the code.
TEST(CameraCaptureTest, ZeroScaleGivesSuccessWithAnEmptyDepthMap) {
  Bench bench;
  ASSERT_EQ(bench.connect().code, 0);
  ImageBlockContent block;
  block.scale = 0;
  block.rows = 2;
  block.cols = 2;
  block.data.assign(8, '\x01');
  bench.device.injectNext("CaptureImage", Reply::raw(depthReply(block, captureReplyJson(0, 4))));
  Frame3D frame;
  ASSERT_EQ(bench.camera.capture3D(frame, kCaptureTimeoutMs).code, 0);
  EXPECT_TRUE(frame.isEmpty());
  EXPECT_EQ(frame.frameId(), 4u);
}

TEST(CameraCaptureTest, ModelsWithoutDeviceNormalsCaptureDepth) {
  for (int modelCode : {2, 3}) {
    CameraProfile profile;
    profile.modelCode = modelCode;
    Bench bench(profile);
    ASSERT_EQ(bench.connect().code, 0) << modelCode;
    Frame3D frame;
    ASSERT_EQ(bench.camera.capture3DWithNormal(frame, kCaptureTimeoutMs).code, 0) << modelCode;
    // The call falls back to the plain depth type 8193, where the default profile is asked for
    // 8224, and still reports success.
    EXPECT_EQ(bench.captureTypes(), std::vector<int>{8193}) << modelCode;
  }
}

TEST(CameraCaptureTest, IntrinsicsRefreshAfterCaptureKeepsTheCacheOnFailure) {
  CameraProfile profile;
  // With this model code the camera reads the intrinsics again after a capture, which is why
  // GetGroupIntri is the last command logged.
  profile.modelCode = 8;
  Bench bench(profile);
  ASSERT_EQ(bench.connect().code, 0);
  Frame3D frame;
  ASSERT_EQ(bench.camera.capture3D(frame, kCaptureTimeoutMs).code, 0);
  EXPECT_EQ(bench.commands().back(), "GetGroupIntri");

  const double fx = bench.impl()->intrinsics.camera3D.fx;
  bench.cameraDevice.setNextFrameId(40);
  // The capture itself is still answered normally; only the refresh that follows it fails.
  bench.device.injectNext("GetGroupIntri", Reply::error("calibration lost", 4098));
  Frame3D second;
  const ErrorStatus status = bench.camera.capture3D(second, kCaptureTimeoutMs);
  EXPECT_EQ(status.code, -2);
  EXPECT_EQ(status.message, "calibration lost");
  // A failed refresh fails the whole call, so the depth data that did arrive is not handed out.
  EXPECT_TRUE(second.isEmpty());
  EXPECT_EQ(bench.impl()->intrinsics.camera3D.fx, fx);
  // Guards the comparison above: two values of 0 would be equal even if no intrinsics had ever
  // been read.
  EXPECT_NE(fx, 0.0);
}

// The net speed counts the request and reply bytes over the round trip less the device's time.
TEST(CameraCaptureTest, NetSpeedIsStoredWithTheFrames) {
  Bench bench;
  ASSERT_EQ(bench.connect().code, 0);
  ImageBlockContent block;
  block.scale = 1;
  block.rows = 100;
  block.cols = 100;
  // 100 x 100 pixels of 2 bytes each, large enough for the transfer to give a measurable speed.
  block.data.assign(20000, '\x01');
  const std::string reply = depthReply(block, captureReplyJson(0, 3));
  const double bytes = static_cast<double>(reply.size() + captureRequestText(8193).size());

  bench.device.injectNext("CaptureImage", Reply::raw(reply).delayedBy(50));
  Frame3D frame;
  ASSERT_EQ(bench.camera.capture3D(frame, kCaptureTimeoutMs).code, 0);
  const double speed = FrameAccess::impl(frame)->netSpeed;
  EXPECT_GT(speed, 0.0);
  // The reply is held back for 50 ms and reports a device time of 0, so the measured time is at
  // least 0.050 s and this is the highest speed possible, in units of 1024 bits per second. The
  // 20000 data bytes alone account for 20000 * 8 / 1024 / 0.050 = 3125 of it.
  EXPECT_LE(speed, bytes * 8 / 1024 / 0.050);

  // A device that reports more time than the round trip took gives 0.
  bench.device.injectNext("CaptureImage", Reply::raw(depthReply(block, captureReplyJson(1000, 4))));
  ASSERT_EQ(bench.camera.capture3D(frame, kCaptureTimeoutMs).code, 0);
  EXPECT_EQ(FrameAccess::impl(frame)->netSpeed, 0.0);

  // The combined frame keeps the larger of its two parts' speeds.
  bench.device.injectNext("CaptureImage", Reply::raw(reply).delayedBy(50));
  Frame2DAnd3D combined;
  ASSERT_EQ(bench.camera.capture2DAnd3D(combined, kCaptureTimeoutMs).code, 0);
  const auto& impl = *FrameAccess::impl(combined);
  EXPECT_GT(impl.netSpeed, 0.0);
  EXPECT_EQ(impl.netSpeed, std::max(impl.frame2D->netSpeed, impl.frame3D->netSpeed));
}

// These captures request type 8196 and are refused with -3 for camera type 1, while types 3 and 6
// allow them. In the combined form the pattern role mode picks the order: 1 puts the 3D capture
// first, 0 the 2D capture.
TEST(CameraCaptureTest, DepthSourceCapturesNeedAnExternal2DCamera) {
  struct Case {
    const char* name;
    int cam3dType;
    int patternRoleMode;
    std::vector<int> combinedTypes;  // empty: refused
  };
  const Case cases[] = {
      {"external camera, pattern role 1", 3, 1, {8193, 8196}},
      {"external camera, pattern role 0", 6, 0, {8196, 8193}},
      {"no external camera", 1, 1, {}},
  };
  for (const Case& c : cases) {
    CameraProfile profile;
    profile.cam3dType = c.cam3dType;
    profile.parameters["Scan2DPatternRoleExposureMode"] = c.patternRoleMode;
    Bench bench(profile);
    ASSERT_EQ(bench.connect().code, 0) << c.name;
    Frame2D frame2D;
    Frame2DAnd3D combined;
    // Called on the implementation, which fills the frames' internals directly.
    const ErrorStatus single =
        bench.impl()->captureDepthSource2D(*FrameAccess::impl(frame2D), kCaptureTimeoutMs);
    const ErrorStatus pair =
        bench.impl()->captureDepthSource2DAnd3D(*FrameAccess::impl(combined), kCaptureTimeoutMs);
    if (c.combinedTypes.empty()) {
      EXPECT_EQ(single.code, -3) << c.name;
      EXPECT_EQ(pair.code, -3) << c.name;
      // Checked after both calls, so neither of the refused captures may have sent a request.
      EXPECT_TRUE(bench.captureTypes().empty()) << c.name;
      continue;
    }
    ASSERT_EQ(single.code, 0) << c.name << ": " << single.message;
    ASSERT_EQ(pair.code, 0) << c.name << ": " << pair.message;
    EXPECT_EQ(frame2D.colorType(), Monochrome) << c.name;
    // The log was not cleared between the two calls: it starts with the 8196 of the single
    // capture, followed by the two types of the pair.
    std::vector<int> expected{8196};
    expected.insert(expected.end(), c.combinedTypes.begin(), c.combinedTypes.end());
    EXPECT_EQ(bench.captureTypes(), expected) << c.name;
  }
}

// Blocks of a point-cloud capture that disagree in size give an empty frame, not an error.
TEST(CameraCaptureTest, MismatchedPointCloudBlocksGiveAnEmptyFrame) {
  Bench bench;
  ASSERT_EQ(bench.connect().code, 0);
  // One row of two points with three 2-byte values each, 12 bytes in all. The normals block holds
  // one point in 6 bytes. Each block is consistent by itself, so the mismatch shows only when the
  // two are put together.
  ImageBlockContent xyz;
  xyz.scale = 1;
  xyz.rows = 1;
  xyz.cols = 2;
  xyz.data.assign(12, '\x01');
  ImageBlockContent normals = xyz;
  normals.cols = 1;
  normals.data.assign(6, '\x01');
  CaptureReplyParts parts;
  parts.blocks = {encodeImageBlock(xyz), encodeImageBlock(normals)};
  // No frame id is given, as for other replies that carry point clouds with normals.
  parts.json = captureReplyJson(0, std::nullopt);
  bench.device.injectNext("CaptureImage", Reply::raw(buildCaptureReply(parts)));
  Frame3D frame;
  ASSERT_EQ(bench.camera.capture3DWithNormal(frame, kCaptureTimeoutMs).code, 0);
  EXPECT_TRUE(frame.isEmpty());
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
