// The capture members of both legacy device classes against an emulated device: the exact
// capture requests, the frames they yield, what each failure does to the frame, and the light
// indicator around a profiler's 2D image.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulator/CaptureReplyBuilder.h"
#include "emulator/HandEyeDevice.h"
#include "emulator/LegacyCaptureDevice.h"
#include "emulator/LegacyReplyBuilder.h"
#include "legacy/LegacyTestSupport.h"
#include "orbisk/legacy.h"

namespace vantrel {
namespace api {
namespace {

using namespace legacy_test;
using orbisk_emulator::LegacyCaptureDevice;
using orbisk_emulator::LegacyCaptureProfile;

// Both device classes refuse a call on an unconnected object with this text and code -1. It is
// compared character for character, so it has to match the library's wording exactly.
const char kInvalidDevice[] = "Invalid device. Please use connect() to connect to a Orbisk device.";

// Values go in as ready JSON text: a string needs quoted(), a number is passed bare. The tests
// compare whole request strings, so an extra, missing or differently formatted field makes them
// fail.
std::string captureText(int imageType) {
  return requestText({{"cmd", quoted("CaptureImage")},
                      {"image_type", std::to_string(imageType)},
                      {"protocol_version", "1"}});
}

// Status 1 is expected before a profiler's 2D capture and status 0 after it; the indicator type is
// 2 in both requests.
std::string indicatorText(int status) {
  return requestText({{"cmd", quoted("UpdateLightIndicator")},
                      {"light_indicator_status", std::to_string(status)},
                      {"light_indicator_type", "2"}});
}

// Starts from a healthy reply and replaces only err_msg, with no image block added, so the message
// is the one thing that makes the capture fail. The captures and batches that receive it end with
// -6 and this text.
std::string errorReply(const std::string& message) {
  orbisk_emulator::CaptureReplyParts parts;
  parts.json = orbisk_emulator::healthyReplyJson();
  parts.json["err_msg"] = message;
  return orbisk_emulator::buildCaptureReply(parts);
}

// Builds a reply with one depth block whose pixels all hold the same raw value. Dimensions and
// scale go into the block unchecked, which lets tests send impossible ones: with rows -1 and cols
// 4 the product is -4, the loop never runs, and the header claims a size with no data behind it.
std::string depthReply(int32_t rows, int32_t cols, double scale, uint16_t raw) {
  orbisk_emulator::ImageBlockContent block;
  block.scale = scale;
  block.rows = rows;
  block.cols = cols;
  for (int32_t i = 0; i < rows * cols; ++i)
    orbisk_emulator::appendUint16LittleEndian(block.data, raw);
  orbisk_emulator::CaptureReplyParts parts;
  parts.blocks.push_back(orbisk_emulator::encodeImageBlock(block));
  parts.json = orbisk_emulator::healthyReplyJson();
  return orbisk_emulator::buildCaptureReply(parts);
}

// A legacy device with captures, and a connected camera or profiler object.
class LegacyCaptureDeviceTest : public testing::Test {
 protected:
  // Starts the emulated device without connecting to it. A test may call this again to replace the
  // device, directly or through a connect helper, but it must stop the old emulator first, because
  // device is replaced while captures still holds the object made for the old one.
  void start(LegacyDeviceProfile profile = LegacyDeviceProfile(),
             LegacyCaptureProfile captureProfile = LegacyCaptureProfile()) {
    device = startDevice(std::move(profile));
    ASSERT_TRUE(device);
    captures = std::make_unique<LegacyCaptureDevice>(device->emulator, captureProfile);
    // The device reports the lens the scene is rendered with, so points computed from the reported
    // intrinsics can be checked against sceneCamera().
    device->device.setIntrinsics(captures->intrinsics());
  }
  // An ASSERT in a helper only leaves the helper, so tests call this inside
  // ASSERT_NO_FATAL_FAILURE to stop when the connection fails.
  void connectCamera() {
    start();
    ASSERT_EQ(camera.connect("127.0.0.1", device->port(), kConnectTimeoutMs).code, 0);
    // Connecting sends requests of its own; dropping them leaves only what the test's own calls
    // send.
    device->emulator.clearRequests();
  }
  // The capture profile sets the width, line count and depth format of the batches the device
  // sends, so a test chooses them before the connection is made.
  void connectProfiler(LegacyCaptureProfile captureProfile = LegacyCaptureProfile()) {
    start(LegacyDeviceProfile::profiler(), captureProfile);
    ASSERT_EQ(profiler.connect("127.0.0.1", device->port(), kConnectTimeoutMs).code, 0);
    device->emulator.clearRequests();
  }
  void TearDown() override {
    // The capture handlers must not run once their object is gone.
    if (device) device->emulator.stop();
  }
  DeviceEmulator& emulator() { return device->emulator; }
  // The raw depth of pixel i of the emulated scene.
  uint16_t sceneRaw(size_t i) {
    // The scene is rendered on first use and kept for later pixels. start() does not clear it, so
    // a test that starts a second device with another scene would still read the first one.
    if (sceneDepth.empty()) {
      sceneDepth = orbisk_emulator::renderScene(captures->sceneCamera(), false).depth;
    }
    // The low byte comes first. Going through uint8_t keeps a byte of 0x80 or more from being
    // sign-extended: the bytes 0x00, 0x80 give 0x8000, which is 32768.
    return static_cast<uint16_t>(static_cast<uint8_t>(sceneDepth[2 * i]) |
                                 (static_cast<uint8_t>(sceneDepth[2 * i + 1]) << 8));
  }

  // Members are destroyed in reverse order, so camera and profiler go first, then captures, and
  // device last. Since captures goes before the device it serves, TearDown has to stop the
  // emulator beforehand.
  std::unique_ptr<LegacyDevice::Started> device;
  std::unique_ptr<LegacyCaptureDevice> captures;
  OrbiskDevice camera;
  zervapi::OrbiskDevice profiler;
  std::string sceneDepth;
};

TEST_F(LegacyCaptureDeviceTest, EveryCaptureOfAnUnconnectedObjectIsRefusedWithoutARequest) {
  start();
  Frame<ElementColor> colour;
  Frame<ElementDepth> depth;
  Frame<ElementPointXYZ> xyz;
  Frame<ElementPointXYZBGR> xyzbgr;
  Frame<ElementDepth> orthogonal;
  LineBatch batch;
  // The frames start with storage, so a null data pointer afterwards shows that the call released
  // it. The orthogonal map and the batch are expected to keep theirs.
  colour.resize(2, 2);
  depth.resize(2, 2);
  xyz.resize(2, 2);
  xyzbgr.resize(2, 2);
  orthogonal.resize(2, 2);
  batch.resize(3, 3);
  double xs = 0, ys = 0, xo = 0, yo = 0;
  std::vector<float> depths(4096);
  // An arbitrary non-zero start value, so that a refused call which still reset the count to 0
  // would show.
  int count = 7;
  struct Case {
    const char* name;
    ErrorStatus status;
    bool released;
  };
  // The calls run while this table is built. Elements of a braced list are evaluated from left to
  // right, so in each row the capture has finished before its frame is inspected.
  const Case cases[] = {
      {"captureColorMap", camera.captureColorMap(colour), colour.data() == nullptr},
      {"captureDepthMap", camera.captureDepthMap(depth), depth.data() == nullptr},
      {"capturePointXYZMap", camera.capturePointXYZMap(xyz), xyz.data() == nullptr},
      {"capturePointXYZBGRMap", camera.capturePointXYZBGRMap(xyzbgr), xyzbgr.data() == nullptr},
      {"captureOrthogonalDepthMap (keeps its frame)",
       camera.captureOrthogonalDepthMap(orthogonal, xs, ys, xo, yo), orthogonal.data() != nullptr},
      {"captureCalibrationFeatureImage", camera.captureCalibrationFeatureImage(colour),
       colour.data() == nullptr},
      {"captureZerv2DImage", profiler.captureZerv2DImage(colour), colour.data() == nullptr},
      {"getZervBatchRollData (keeps its batch)", profiler.getZervBatchRollData(batch),
       batch.lineCount() == 3},
      {"getZervBatchRollData into arrays",
       profiler.getZervBatchRollData(depths.data(), nullptr, nullptr, nullptr, count), count == 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status.code, -1) << c.name;
    EXPECT_EQ(c.status.message, kInvalidDevice) << c.name;
    EXPECT_TRUE(c.released) << c.name;
  }
  // The emulator is running, so an empty list means the calls were refused inside the object and
  // not by a missing device.
  EXPECT_TRUE(emulator().requests().empty());
}

// The older interface has no time-out code: a device that does not answer (a profiler's
// requests wait 1 s each) and one whose connection is lost end a call alike, a read with -2 and
// a write with -4, with the text "Empty response!" (empty for the binary replies of captures and
// batches). A lost connection ends them at once, also a camera's, whose requests otherwise wait
// 10 s.
TEST_F(LegacyCaptureDeviceTest, ASilentOrLostDeviceEndsReadsWithMinusTwoAndWritesWithMinusFour) {
  // The call is stored as a function and not as a result, so the profiler cases can run twice:
  // against a silent device and then against a lost one.
  struct Case {
    const char* name;
    const char* cmd;  // the request that goes unanswered
    std::function<ErrorStatus()> call;
    int code;
    const char* message;
  };
  // The lambdas capture by reference, so these variables must outlive both case tables. The device
  // objects are also reached at call time, which is why the tables can be built before anything is
  // connected.
  int value = 0;
  LineBatch batch;
  Frame<ElementColor> image;
  Frame<ElementDepth> depth;
  const Case profilerCases[] = {
      {"getZervExposure", "GetCameraConfig", [&] { return profiler.getZervExposure(value); }, -2,
       "Empty response!"},
      {"setZervExposure", "SetCameraConfig", [&] { return profiler.setZervExposure(120); }, -4,
       "Empty response!"},
      {"stopZervCaptureImage", "StopCaptureImage", [&] { return profiler.stopZervCaptureImage(); },
       -2, "Empty response!"},
      {"addUserSet", "AddConfigGroup", [&] { return profiler.addUserSet("Night"); }, -4,
       "Empty response!"},
      {"getZervBatchRollData", "CaptureImage", [&] { return profiler.getZervBatchRollData(batch); },
       -2, ""},
      {"captureZerv2DImage", "CaptureImage", [&] { return profiler.captureZerv2DImage(image); }, -2,
       ""},
  };
  ASSERT_NO_FATAL_FAILURE(connectProfiler());
  for (const Case& c : profilerCases) {
    // Only the next request with this command goes unanswered. For captureZerv2DImage that is the
    // capture itself; the light indicator request sent before it still gets its reply.
    emulator().injectNext(c.cmd, Reply::none());
    const auto start = std::chrono::steady_clock::now();
    const ErrorStatus status = c.call();
    // The receive time-out runs from the request's send: a silent device is never left earlier.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(950)) << c.name;
    EXPECT_EQ(status.code, c.code) << c.name;
    EXPECT_EQ(status.message, c.message) << c.name;
  }
  // From here the connection is gone, so nothing is injected, and the same codes and messages must
  // come from the loss alone.
  emulator().stop();
  for (const Case& c : profilerCases) {
    const ErrorStatus status = c.call();
    EXPECT_EQ(status.code, c.code) << "lost: " << c.name;
    EXPECT_EQ(status.message, c.message) << "lost: " << c.name;
  }

  // These cases run only against a lost connection, so they name no command to leave unanswered.
  const Case cameraCases[] = {
      {"getFringeContrastThreshold", "", [&] { return camera.getFringeContrastThreshold(value); },
       -2, "Empty response!"},
      {"setFringeContrastThreshold", "", [&] { return camera.setFringeContrastThreshold(50); }, -4,
       "Empty response!"},
      {"captureDepthMap", "", [&] { return camera.captureDepthMap(depth); }, -2, ""},
  };
  // Replaces the stopped profiler device with a fresh default one; the old emulator was stopped
  // above, as start() needs.
  ASSERT_NO_FATAL_FAILURE(connectCamera());
  emulator().stop();
  for (const Case& c : cameraCases) {
    const auto start = std::chrono::steady_clock::now();
    const ErrorStatus status = c.call();
    // Well under the camera's 10 s receive time-out, which a silent device would take.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
    EXPECT_EQ(status.code, c.code) << "lost: " << c.name;
    EXPECT_EQ(status.message, c.message) << "lost: " << c.name;
  }
}

TEST_F(LegacyCaptureDeviceTest, DepthMapIsTheSceneInMillimetresWithTheMidpointAsZero) {
  ASSERT_NO_FATAL_FAILURE(connectCamera());
  Frame<ElementDepth> depth;
  const ErrorStatus status = camera.captureDepthMap(depth);
  ASSERT_EQ(status.code, 0) << status.message;
  EXPECT_EQ(requestsOf(emulator()), std::vector<std::string>{captureText(8193)});
  ASSERT_EQ(depth.width(), 64u);
  ASSERT_EQ(depth.height(), 48u);
  // The first pixel, row 1 column 1, row 23 column 28 (23 * 64 + 28 = 1500) and the last pixel of
  // the 64 x 48 image, so a wrong row length or a swapped width and height would show.
  for (size_t i : {size_t{0}, size_t{65}, size_t{1500}, size_t{64 * 48 - 1}}) {
    // Raw 32768 is zero and 20 steps make a millimetre, so raw 32788 gives 1.0 and raw 32748 gives
    // -1.0. The subtraction is done in int, so values below the midpoint come out negative.
    const float expected = static_cast<float>((static_cast<int>(sceneRaw(i)) - 32768) / 20.0);
    EXPECT_EQ(depth.data()[i].depth, expected) << i;
  }
  EXPECT_EQ(depth.data()[0].depth, 0.0f);  // the scene's border carries 0x8000
}

TEST_F(LegacyCaptureDeviceTest, ColourMapCarriesTheSceneBgrPixels) {
  ASSERT_NO_FATAL_FAILURE(connectCamera());
  Frame<ElementColor> colour;
  ASSERT_EQ(camera.captureColorMap(colour).code, 0);
  EXPECT_EQ(requestsOf(emulator()), std::vector<std::string>{captureText(8194)});
  const std::string expected = orbisk_emulator::renderScene(captures->sceneCamera(), false).colour;
  // Three bytes per pixel. The size is asserted first because the comparison below reads that many
  // bytes straight out of the frame, which relies on ElementColor being three packed bytes.
  ASSERT_EQ(colour.width() * colour.height() * 3, expected.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(colour.data()), expected.size()), expected);
}

TEST_F(LegacyCaptureDeviceTest, PointCloudsBackProjectThroughTheCachedDepthLens) {
  ASSERT_NO_FATAL_FAILURE(connectCamera());
  Frame<ElementPointXYZ> cloud;
  ASSERT_EQ(camera.capturePointXYZMap(cloud).code, 0);
  const orbisk_emulator::SceneCamera lens = captures->sceneCamera();
  // Row 20, column 30, the same pixel that at(20, 30) addresses below: at() takes the row first.
  const size_t i = 20 * 64 + 30;
  const float z = static_cast<float>((static_cast<int>(sceneRaw(i)) - 32768) / 20.0);
  EXPECT_EQ(cloud.at(20, 30).z, z);
  // The pinhole model: the distance from the optical centre in pixels, times depth, over focal
  // length. A point in column cx would have x = 0. x and y are compared with a small tolerance for
  // rounding, while z must match exactly because it is the depth value itself.
  EXPECT_FLOAT_EQ(cloud.at(20, 30).x, static_cast<float>((30 - lens.cx) * z / lens.fx));
  EXPECT_FLOAT_EQ(cloud.at(20, 30).y, static_cast<float>((20 - lens.cy) * z / lens.fy));

  // Same lens, identity pose, same size: each point takes the colour of its own pixel. The 2D
  // image is captured before the depth map.
  emulator().clearRequests();
  Frame<ElementPointXYZBGR> coloured;
  ASSERT_EQ(camera.capturePointXYZBGRMap(coloured).code, 0);
  EXPECT_EQ(requestsOf(emulator()),
            (std::vector<std::string>{captureText(8194), captureText(8193)}));
  Frame<ElementColor> colour;
  // A separate colour capture of the same scene serves as the reference. Row 47, column 63 is the
  // last pixel, which shows that colours stay aligned to the end of the image.
  ASSERT_EQ(camera.captureColorMap(colour).code, 0);
  EXPECT_EQ(coloured.at(20, 30).z, z);
  EXPECT_EQ(coloured.at(20, 30).g, colour.at(20, 30).g);
  EXPECT_EQ(coloured.at(47, 63).r, colour.at(47, 63).r);
}

TEST_F(LegacyCaptureDeviceTest, OrthogonalDepthMapReportsTheGridOfTheFarthestPoint) {
  ASSERT_NO_FATAL_FAILURE(connectCamera());
  Frame<ElementDepth> map;
  double xScale = 0, yScale = 0, xOffset = 0, yOffset = 0;
  ASSERT_EQ(camera.captureOrthogonalDepthMap(map, xScale, yScale, xOffset, yOffset).code, 0);
  ASSERT_EQ(map.width(), 64u);
  float maxZ = 0;
  // The grid spacing depends on the largest depth in the scene, so the test finds it independently
  // from the raw pixels.
  for (size_t i = 0; i < 64 * 48; ++i) {
    maxZ = std::max(maxZ, static_cast<float>((static_cast<int>(sceneRaw(i)) - 32768) / 20.0));
  }
  const orbisk_emulator::SceneCamera lens = captures->sceneCamera();
  // One pixel covers z / f millimetres at depth z, so the farthest point sets the spacing: with a
  // maxZ of 1000 and an fx of 500 the grid step would be 2 mm. The offset is the position of
  // column 0, cx steps to the left of the optical axis.
  EXPECT_DOUBLE_EQ(xScale, maxZ / lens.fx);
  EXPECT_DOUBLE_EQ(yScale, maxZ / lens.fy);
  EXPECT_DOUBLE_EQ(xOffset, -lens.cx * xScale);
  size_t covered = 0;
  // Cells that no point falls into need not hold a depth, so the test only asks that some cells
  // are filled.
  for (size_t i = 0; i < 64 * 48; ++i) covered += map.data()[i].depth > 0;
  EXPECT_GT(covered, 0u);
}

TEST_F(LegacyCaptureDeviceTest, FailedCapturesReleaseTheFrameExceptTheOrthogonalMap) {
  ASSERT_NO_FATAL_FAILURE(connectCamera());
  struct Case {
    const char* name;
    Reply reply;
    int code;
    std::string message;
  };
  // Three kinds of failure: the device reports an error (-6 with its text), nothing comes back (-2
  // with no text), and the reply has a size that cannot be right (-6 with the library's own text).
  const Case cases[] = {
      {"device error", Reply::raw(errorReply("Projector overheated.")), -6,
       "Projector overheated."},
      {"empty reply", Reply::raw(std::string()), -2, ""},
      {"impossible block size", Reply::raw(depthReply(-1, 4, 1.0, 40000)), -6,
       "The format or size of the response from the server is unexpected. Please check your "
       "network connection."},
  };
  for (const Case& c : cases) {
    // Each case gets new frames with storage, so a release seen here cannot be left over from the
    // case before.
    Frame<ElementDepth> depth;
    depth.resize(2, 2);
    emulator().injectNext("CaptureImage", c.reply);
    ErrorStatus status = camera.captureDepthMap(depth);
    EXPECT_EQ(status.code, c.code) << c.name;
    EXPECT_EQ(status.message, c.message) << c.name;
    EXPECT_EQ(depth.data(), nullptr) << c.name;

    Frame<ElementPointXYZBGR> cloud;
    cloud.resize(2, 2);
    // The colour capture succeeds, the depth capture fails.
    emulator().injectNext("CaptureImage", Reply::raw(depthReply(1, 1, 1.0, 1)));
    emulator().injectNext("CaptureImage", c.reply);
    EXPECT_EQ(camera.capturePointXYZBGRMap(cloud).code, c.code) << c.name;
    EXPECT_EQ(cloud.data(), nullptr) << c.name;

    Frame<ElementDepth> map;
    map.resize(2, 2);
    // The value 5 marks outputs that were not written; a failed capture must leave the scale as
    // the caller set it.
    double xs = 5, ys = 5, xo = 5, yo = 5;
    emulator().injectNext("CaptureImage", c.reply);
    status = camera.captureOrthogonalDepthMap(map, xs, ys, xo, yo);
    EXPECT_EQ(status.code, c.code) << c.name;
    EXPECT_NE(map.data(), nullptr) << c.name;
    EXPECT_EQ(xs, 5) << c.name;
  }
}

TEST_F(LegacyCaptureDeviceTest, UnreadableRepliesAndRefusedConversionsStillReportSuccess) {
  ASSERT_NO_FATAL_FAILURE(connectCamera());
  Frame<ElementColor> colour;
  colour.resize(3, 3);
  Frame<ElementDepth> depth;
  depth.resize(3, 3);
  depth.at(0, 0).depth = 12;
  {
    // The library prints the parse error to standard output, so the output is captured both to
    // check it and to keep it out of the test log.
    StdoutCapture output;
    emulator().injectNext("CaptureImage", Reply::raw(std::string(25, '\0')));
    EXPECT_EQ(camera.captureColorMap(colour).code, 0);
    emulator().injectNext("CaptureImage", Reply::raw(std::string(25, '\0')));
    EXPECT_EQ(camera.captureDepthMap(depth).code, 0);
    EXPECT_THAT(output.text(), testing::StartsWith("Parse Json error with exception: "));
  }
  // The two captures treat an unreadable reply differently although both return 0: the colour
  // frame ends up 0 x 0, while the depth frame keeps its size and its old contents. A caller
  // therefore cannot tell from the code alone that the depth map is new.
  EXPECT_EQ(colour.width(), 0u);
  EXPECT_EQ(colour.height(), 0u);
  EXPECT_EQ(depth.width(), 3u);
  EXPECT_EQ(depth.at(0, 0).depth, 12);

  // A depth block of scale 0 cannot be converted: the frame stays, the capture succeeds.
  emulator().injectNext("CaptureImage", Reply::raw(depthReply(4, 4, 0.0, 40000)));
  EXPECT_EQ(camera.captureDepthMap(depth).code, 0);
  EXPECT_EQ(depth.width(), 3u);
  EXPECT_EQ(depth.at(0, 0).depth, 12);
}

TEST_F(LegacyCaptureDeviceTest, ZulCamerasReadTheirIntrinsicsAgainBeforeEveryPointCloud) {
  // After one point cloud, model 8 is expected to have asked for its intrinsics once, following
  // the depth capture; model 13 is expected to have sent the depth capture alone.
  for (int model : {8, 13}) {
    LegacyDeviceProfile profile;
    profile.modelCode = model;
    start(profile);
    OrbiskDevice zul;
    ASSERT_EQ(zul.connect("127.0.0.1", device->port(), kConnectTimeoutMs).code, 0);
    emulator().clearRequests();
    Frame<ElementPointXYZ> cloud;
    ASSERT_EQ(zul.capturePointXYZMap(cloud).code, 0);
    std::vector<std::string> expected{captureText(8193)};
    if (model == 8) expected.push_back(commandText("GetGroupIntri"));
    EXPECT_EQ(requestsOf(emulator()), expected) << model;
    // The next pass replaces the device and its capture object, so this emulator has to be stopped
    // first.
    device->emulator.stop();
  }
}

TEST_F(LegacyCaptureDeviceTest, PatternImageIsTheDevicesImageOrItsRefusal) {
  ASSERT_NO_FATAL_FAILURE(connectCamera());
  Frame<ElementColor> image;
  ASSERT_EQ(camera.captureCalibrationFeatureImage(image).code, 0);
  EXPECT_EQ(requestsOf(emulator()), std::vector<std::string>{commandText("GetCurrenPatternImg")});
  EXPECT_EQ(image.width(), 8u);
  EXPECT_EQ(image.height(), 6u);

  // A refusal is a healthy reply with err_msg set and a 0 x 0 image. It ends this call with -10,
  // unlike the -6 that the other captures give for a device error. The frame still holds the image
  // of the first call, so the null pointer shows a release.
  Json::Value refused = orbisk_emulator::healthyReplyJson();
  refused["err_msg"] = "No calibration board found.";
  emulator().injectNext(
      "GetCurrenPatternImg",
      Reply::raw(orbisk_emulator::HandEyeDevice::patternImageReply(refused, 0, 0, std::string())));
  const ErrorStatus status = camera.captureCalibrationFeatureImage(image);
  EXPECT_EQ(status.code, -10);
  EXPECT_EQ(status.message, "No calibration board found.");
  EXPECT_EQ(image.data(), nullptr);

  emulator().injectNext("GetCurrenPatternImg", Reply::raw(std::string()));
  EXPECT_EQ(camera.captureCalibrationFeatureImage(image).code, -2);
}

TEST_F(LegacyCaptureDeviceTest, ProfilerImageIsTakenWithTheLightIndicatorOn) {
  ASSERT_NO_FATAL_FAILURE(connectProfiler());
  Frame<ElementColor> image;
  ASSERT_EQ(profiler.captureZerv2DImage(image).code, 0);
  EXPECT_EQ(requestsOf(emulator()),
            (std::vector<std::string>{indicatorText(1), captureText(1308), indicatorText(0)}));
  EXPECT_EQ(image.width(), 64u);
  EXPECT_EQ(image.height(), 48u);
  // The grey scene has one byte per pixel, so row 10, column 10 is byte 650.
  const std::string grey = orbisk_emulator::renderScene(captures->sceneCamera(), false).grey;
  EXPECT_EQ(image.at(10, 10).g, static_cast<uint8_t>(grey[10 * 64 + 10]));

  // A device error is read after the indicator went off again.
  emulator().clearRequests();
  // The capture is answered, though with an error, so the indicator is still switched off; the
  // full sequence of three requests is expected as in the successful case.
  emulator().injectNext("CaptureImage", Reply::raw(errorReply("Laser is off.")));
  ErrorStatus status = profiler.captureZerv2DImage(image);
  EXPECT_EQ(status.code, -6);
  EXPECT_EQ(status.message, "Laser is off.");
  EXPECT_EQ(image.data(), nullptr);
  EXPECT_EQ(requestsOf(emulator()),
            (std::vector<std::string>{indicatorText(1), captureText(1308), indicatorText(0)}));

  // Without a reply nothing switches it off.
  emulator().clearRequests();
  emulator().injectNext("CaptureImage", Reply::raw(std::string()));
  status = profiler.captureZerv2DImage(image);
  EXPECT_EQ(status.code, -2);
  EXPECT_EQ(requestsOf(emulator()),
            (std::vector<std::string>{indicatorText(1), captureText(1308)}));
}

TEST_F(LegacyCaptureDeviceTest, LineBatchesContinueFromOneToTheNext) {
  // Small batches with a width unlike the 4096-point maximum, so an index computed with the wrong
  // line length reads another value.
  LegacyCaptureProfile small;
  small.lineWidth = 100;
  small.linesPerBatch = 5;
  small.depthFormat = 17;
  ASSERT_NO_FATAL_FAILURE(connectProfiler(small));
  // Taken before the call, this is the content the device sends next, and it is what the first
  // batch is compared with.
  const orbisk_emulator::LineBatchContent expected = captures->nextBatch();
  LineBatch batch;
  ASSERT_EQ(profiler.getZervBatchRollData(batch).code, 0);
  EXPECT_EQ(requestsOf(emulator()), std::vector<std::string>{captureText(1304)});
  ASSERT_EQ(batch.width(), 100);
  ASSERT_EQ(batch.lineCount(), 5);
  EXPECT_EQ(batch.frameId().at(0, 0), 0);
  EXPECT_EQ(batch.encoder().at(4, 0), 1040u);
  EXPECT_EQ(batch.depth().at(2, 7), expected.depth[207] / 2048.0f);
  EXPECT_EQ(batch.intensity().at(2, 7), static_cast<uint8_t>(expected.intensity[207]));

  // A second batch of the same size must reuse the storage, so that continuous fetching does not
  // allocate each time. The frame ids go on at 5, as the first batch held 0 to 4.
  const float* storage = batch.depth().data();
  ASSERT_EQ(profiler.getZervBatchRollData(batch).code, 0);
  EXPECT_EQ(batch.frameId().at(0, 0), 5);
  EXPECT_EQ(batch.depth().data(), storage);

  // The array overload accepts no more lines than the profile count, so the count is set to the
  // five lines the arrays are sized for, at the full 4096 points per line.
  ASSERT_EQ(profiler.setZervProfileNum(5).code, 0);
  std::vector<float> depth(5 * 4096);
  std::vector<unsigned char> intensity(5 * 4096);
  std::vector<unsigned int> encoder(5);
  std::vector<long long> frameId(5);
  int count = 0;
  ASSERT_EQ(profiler
                .getZervBatchRollData(depth.data(), intensity.data(), encoder.data(),
                                      frameId.data(), count)
                .code,
            0);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(frameId[0], 10);
  EXPECT_EQ(encoder[0], 1100u);
}

// The device numbers its lines from 1 in 16 bits: the 65,536th line of a run comes as 0 and
// reads as line number -1, the next as 0 again; n & 0xFFFF follows the lines without a gap.
TEST_F(LegacyCaptureDeviceTest, LineNumbersWrapAfterSixteenBits) {
  LegacyCaptureProfile longRun;
  longRun.lineWidth = 1;
  // One line more than 16 bits can number, so the wrap and the first line after it are both in one
  // batch; a width of 1 keeps the reply small.
  longRun.linesPerBatch = 65537;
  ASSERT_NO_FATAL_FAILURE(connectProfiler(longRun));
  LineBatch batch;
  ASSERT_EQ(profiler.getZervBatchRollData(batch).code, 0);
  ASSERT_EQ(batch.lineCount(), 65537);
  EXPECT_EQ(batch.frameId().at(0, 0), 0);
  EXPECT_EQ(batch.frameId().at(65534, 0), 65534);
  EXPECT_EQ(batch.frameId().at(65535, 0), -1);
  EXPECT_EQ(batch.frameId().at(65536, 0), 0);
  // At n = 65535 the id is -1, and -1 & 0xFFFF is 65535; at n = 65536 the id is 0 and n % 65536 is
  // 0 as well.
  for (uint32_t n = 0; n < 65537; ++n) {
    ASSERT_EQ(batch.frameId().at(n, 0) & 0xFFFF, n % 65536) << n;
  }
}

TEST_F(LegacyCaptureDeviceTest, BatchFailuresKeepTheBatchAndTheCallersArrays) {
  ASSERT_NO_FATAL_FAILURE(connectProfiler());
  LineBatch batch;
  batch.resize(2, 2);
  emulator().injectNext("CaptureImage", Reply::raw(errorReply("Acquisition is not started.")));
  ErrorStatus status = profiler.getZervBatchRollData(batch);
  EXPECT_EQ(status.code, -6);
  EXPECT_EQ(status.message, "Acquisition is not started.");
  EXPECT_EQ(batch.width(), 2);

  // A line wider than the documented 4096 points would overrun the caller's arrays.
  emulator().injectNext("CaptureImage", Reply::raw(orbisk_emulator::buildLineBatchReply(
                                            orbisk_emulator::syntheticLineBatch(4097, 1, 16))));
  // Room for exactly one line of 4096 points, filled with a value that shows any write. The other
  // three outputs are passed as null because the caller does not want them.
  std::vector<float> depth(4096, -1.0f);
  int count = 3;
  status = profiler.getZervBatchRollData(depth.data(), nullptr, nullptr, nullptr, count);
  EXPECT_EQ(status.code, -6);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(depth[0], -1.0f);

  {
    StdoutCapture output;
    // A reply that cannot be read reports success here too, and the batch keeps its earlier size
    // of 2.
    emulator().injectNext("CaptureImage", Reply::raw(std::string(22, '\x01')));
    EXPECT_EQ(profiler.getZervBatchRollData(batch).code, 0);
  }
  EXPECT_EQ(batch.width(), 2);
}

// The application's arrays for `lines` lines of 4096 points, each followed by a guard region
// that no batch may touch; every element starts as a sentinel.
struct GuardedArrays {
  static constexpr size_t kGuard = 4096;
  // The parameter has the same name as the member, so this->lines picks the member. For 8 lines,
  // depth and intensity get 8 * 4096 + 4096 = 36864 elements, encoder and frameId 8 + 4096 = 4104.
  explicit GuardedArrays(int lines)
      : lines(static_cast<size_t>(lines)),
        depth(this->lines * kProfilerWidth + kGuard, kDepthSentinel),
        intensity(this->lines * kProfilerWidth + kGuard, kIntensitySentinel),
        encoder(this->lines + kGuard, kEncoderSentinel),
        frameId(this->lines + kGuard, kFrameIdSentinel) {}

  ErrorStatus fetch(const zervapi::OrbiskDevice& profiler) {
    return profiler.getZervBatchRollData(depth.data(), intensity.data(), encoder.data(),
                                         frameId.data(), count);
  }
  // Elements from the given line on (the guard region when from == lines) hold the sentinel.
  bool untouchedFromLine(size_t from) const {
    // Depth and intensity have the same length, so one index serves both, and likewise encoder and
    // frameId below. Both loops run through the guard region. Lines before the given one are not
    // examined. A NaN written by the library also counts as touched, since NaN differs from every
    // value.
    for (size_t i = from * kProfilerWidth; i < depth.size(); ++i) {
      if (depth[i] != kDepthSentinel || intensity[i] != kIntensitySentinel) return false;
    }
    for (size_t n = from; n < encoder.size(); ++n) {
      if (encoder[n] != kEncoderSentinel || frameId[n] != kFrameIdSentinel) return false;
    }
    return true;
  }

  static constexpr size_t kProfilerWidth = 4096;
  static constexpr float kDepthSentinel = -12345.0f;
  static constexpr unsigned char kIntensitySentinel = 0xA5;
  static constexpr unsigned int kEncoderSentinel = 0xDEADBEEF;
  static constexpr long long kFrameIdSentinel = -777;
  // Must stay declared before the vectors: members are initialised in declaration order, and their
  // sizes are computed from it.
  const size_t lines;
  std::vector<float> depth;
  std::vector<unsigned char> intensity;
  std::vector<unsigned int> encoder;
  std::vector<long long> frameId;
  // A count no batch can have, so a refused fetch that still wrote the count is noticed.
  int count = -5;
};

// Changes only the claimed line count on its own copy; the line data stays as it was, so the
// reply's header and its contents disagree.
orbisk_emulator::LineBatchContent claimedLines(orbisk_emulator::LineBatchContent content,
                                               int32_t claimed) {
  content.lineCount = claimed;
  return content;
}

// The device decides how many lines it sends; the application sized its arrays for the profile
// count it set. A batch that does not fit is refused whole, and a header that claims lines
// without the bytes behind them never reaches past the arrays either.
TEST_F(LegacyCaptureDeviceTest, BatchesIntoTheCallersArraysStayWithinTheProfileCount) {
  using orbisk_emulator::LineBatchContent;
  using orbisk_emulator::syntheticLineBatch;
  ASSERT_NO_FATAL_FAILURE(connectProfiler());
  constexpr int kProfileCount = 8;
  // Setting the count makes it known to the object and equal to the size of the arrays, so 8 lines
  // fit and 9 do not.
  ASSERT_EQ(profiler.setZervProfileNum(kProfileCount).code, 0);
  LineBatchContent headerOnly;  // lines claimed, not one byte of them sent
  headerOnly.width = 4;
  struct Case {
    const char* name;
    LineBatchContent batch;
    int code;
    int linesWritten;  // -1 when refused
  };
  const Case cases[] = {
      {"twice the lines that were set", syntheticLineBatch(4096, 16, 16), -6, -1},
      {"one line more than set", syntheticLineBatch(4096, 9, 16), -6, -1},
      {"16 lines claimed, 8 sent", claimedLines(syntheticLineBatch(4096, 8, 16), 16), -6, -1},
      {"9 lines claimed, none sent", claimedLines(headerOnly, 9), -6, -1},
      {"8 lines claimed, none sent", claimedLines(headerOnly, 8), 0, 8},
      {"as many lines as set", syntheticLineBatch(4096, 8, 16), 0, 8},
      {"fewer, narrower lines", syntheticLineBatch(100, 3, 17), 0, 3},
  };
  for (const Case& c : cases) {
    // New arrays for each case, so what one batch wrote cannot hide or imitate a write of the
    // next.
    GuardedArrays arrays(kProfileCount);
    emulator().injectNext("CaptureImage",
                          Reply::raw(orbisk_emulator::buildLineBatchReply(c.batch)));
    const ErrorStatus status = arrays.fetch(profiler);
    EXPECT_EQ(status.code, c.code) << c.name << ": " << status.message;
    if (c.linesWritten < 0) {
      // The message names both numbers, for example "16 lines, more than the 8 lines"; the first
      // is the count claimed in the header, even when fewer lines were sent.
      EXPECT_THAT(status.message, testing::HasSubstr(std::to_string(c.batch.lineCount) +
                                                     " lines, more than the 8 lines"))
          << c.name;
      EXPECT_EQ(arrays.count, -5) << c.name;
      EXPECT_TRUE(arrays.untouchedFromLine(0)) << c.name << ": refused, yet written";
      continue;
    }
    EXPECT_EQ(arrays.count, c.linesWritten) << c.name;
    const size_t written = static_cast<size_t>(c.linesWritten);
    EXPECT_TRUE(arrays.untouchedFromLine(written)) << c.name << ": written past its lines";
    if (c.batch.depth.empty()) {
      // Lines without data are written as lines without a measurement.
      EXPECT_TRUE(std::isnan(arrays.depth[0])) << c.name;
      EXPECT_EQ(arrays.frameId[written - 1], -1) << c.name;
    } else {
      // The ids are the device's line numbers less 1, as in LineBatch. Checking the last line
      // written shows that the whole batch was copied.
      EXPECT_EQ(arrays.frameId[written - 1], c.batch.lineIndices[written - 1] - 1) << c.name;
      EXPECT_EQ(arrays.encoder[0], c.batch.encoders[0]) << c.name;
    }
  }
}

// The bound is the count the object last wrote or read; after a connect or a user-set change
// the device's count is read before the batch is requested, and a failed read costs no batch.
TEST_F(LegacyCaptureDeviceTest, TheProfileCountIsReadAfreshAfterConnectAndUserSetChanges) {
  using orbisk_emulator::syntheticLineBatch;
  start(LegacyDeviceProfile::profiler());
  // Two user sets with different profile counts, 4 and 6, the first one current. The document is
  // in place before the connection so that the first count read finds 4.
  Json::Value config;
  config["current_idx"] = 0;
  config["configs"][0]["objectName"] = "Short";
  config["configs"][0]["DepthLineNum"] = 4;
  config["configs"][1]["objectName"] = "Long";
  config["configs"][1]["DepthLineNum"] = 6;
  device->device.setCameraConfigDocument(config);
  ASSERT_EQ(profiler.connect("127.0.0.1", device->port(), kConnectTimeoutMs).code, 0);
  emulator().clearRequests();
  const std::vector<std::string> readThenBatch = {commandText("GetCameraConfig"),
                                                  captureText(1304)};
  const std::vector<std::string> batchOnly = {captureText(1304)};
  // Requests are cleared first, so after each call the list shows only whether the count was read
  // before the batch.
  auto fetchLines = [&](int32_t lines) {
    emulator().clearRequests();
    emulator().injectNext(
        "CaptureImage",
        Reply::raw(orbisk_emulator::buildLineBatchReply(syntheticLineBatch(10, lines, 16))));
    // Six lines hold the largest batch used here, so a refusal comes from the count the object
    // knows and not from these arrays, whose size it never sees.
    GuardedArrays arrays(6);
    const ErrorStatus status = arrays.fetch(profiler);
    // A successful fetch may have written the first lines and nothing after them; a refused one
    // must have written nothing at all.
    EXPECT_TRUE(arrays.untouchedFromLine(status.code == 0 ? static_cast<size_t>(lines) : 0))
        << lines << " lines";
    return status.code;
  };

  EXPECT_EQ(fetchLines(5), -6);  // the device's count after connect is 4
  EXPECT_EQ(requestsOf(emulator()), readThenBatch);
  EXPECT_EQ(fetchLines(4), 0);
  EXPECT_EQ(requestsOf(emulator()), batchOnly);

  // Switching the set drops the remembered 4: the next fetch reads 6 from the device first, and
  // the 6 lines fit.
  ASSERT_EQ(profiler.setCurrentUserSet("Long").code, 0);
  EXPECT_EQ(fetchLines(6), 0);
  EXPECT_EQ(requestsOf(emulator()), readThenBatch);

  // A written count is remembered without reading it back, so the 3-line batch is refused against
  // 2 and only the batch request is sent.
  ASSERT_EQ(profiler.setZervProfileNum(2).code, 0);
  EXPECT_EQ(fetchLines(3), -6);
  EXPECT_EQ(requestsOf(emulator()), batchOnly);
  device->device.setValue("DepthLineNum", 3);  // changed behind the object's back
  int read = 0;
  // An explicit read also renews the bound, from 2 to 3, so the same 3-line batch that was just
  // refused is now accepted.
  ASSERT_EQ(profiler.getZervProfileNum(read).code, 0);
  EXPECT_EQ(read, 3);
  EXPECT_EQ(fetchLines(3), 0);

  // A new connection forgets the count; when it cannot be read no batch is requested.
  profiler.disconnect();
  ASSERT_EQ(profiler.connect("127.0.0.1", device->port(), kConnectTimeoutMs).code, 0);
  emulator().clearRequests();
  // The failed count read ends the fetch with the read code -2. The request list holds no capture,
  // so the device keeps its lines for a later fetch.
  emulator().injectNext("GetCameraConfig", Reply::error("Busy.", 1));
  GuardedArrays arrays(6);
  const ErrorStatus status = arrays.fetch(profiler);
  EXPECT_EQ(status.code, -2);
  EXPECT_EQ(requestsOf(emulator()), std::vector<std::string>{commandText("GetCameraConfig")});
  EXPECT_TRUE(arrays.untouchedFromLine(0));
  EXPECT_EQ(arrays.count, -5);
}

}  // namespace
}  // namespace api
}  // namespace vantrel
