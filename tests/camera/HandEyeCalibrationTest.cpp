// Hand-eye calibration through the public interface against an emulated camera: the requests,
// the pattern images, the refusals and the receive time-out that every member restores.

#include <gtest/gtest.h>
#include <json/value.h>

#include <string>
#include <vector>

#include "camera/CameraTestSupport.h"
#include "emulator/HandEyeDevice.h"
#include "orbisk/HandEyeCalibration.h"

namespace vantrel {
namespace orbisk {
namespace {

using cameratest::Bench;
using orbisk_emulator::HandEyeDevice;
using orbisk_emulator::Reply;
using Pose = HandEyeCalibration::Transformation;

// Expected when a pose, recognition or initialization call gets a camera that is not connected.
// calculateExtrinsics answers the same state with a sentence of its own, so its test spells that
// text out.
const std::string kInvalidCamera =
    "Invalid device. Please use connect() to connect to a Orbisk Industrial 3D Camera.";
// Width and height differ so that an image with its dimensions swapped fails in expectPattern. 8 x
// 6 gives 48 pixels, or 144 bytes of pattern.
constexpr int kPatternWidth = 8;
constexpr int kPatternHeight = 6;

// With q1 to q3 left at 0 the modulus of the quaternion is |q0|, so one argument sets how far it
// is from unit length. The position is fixed and has a negative and a fractional number, which the
// sent text must reproduce.
Pose quaternionPose(double q0, double q1 = 0, double q2 = 0, double q3 = 0) {
  Pose pose;
  pose.x = 1.5;
  pose.y = -2;
  pose.z = 3;
  pose.q0 = q0;
  pose.q1 = q1;
  pose.q2 = q2;
  pose.q3 = q3;
  return pose;
}

// An emulated camera that also calibrates, connected; the socket's time-out is set to an odd
// value first, so that a member that restores nothing is caught.
struct HandEyeBench : Bench {
  // `device` belongs to the base, so it is constructed before handEye attaches to it and destroyed
  // after it.
  HandEyeBench() : handEye(device, kPatternWidth, kPatternHeight) {}

  // Call this before the member under test. It returns void because the ASSERT macros need a
  // function they can return from without a value.
  void connectAndDisturbTimeout() {
    ASSERT_TRUE(started);
    ASSERT_EQ(connect().code, 0);
    // 777 differs from the 1000 ms that the tests expect afterwards and from the time-outs they
    // pass in, so a leftover value is recognised at once.
    ASSERT_TRUE(impl()->client->setReceiveTimeout(777));
    // Requests made while connecting would otherwise be counted with those of the member under
    // test.
    device.clearRequests();
  }

  // Reads the time-out from the client socket itself, not from the camera's settings. The start
  // value -2 is one no test expects, so a read that writes nothing cannot look like a restored
  // 1000. EXPECT is used because ASSERT cannot return from a function with a result.
  int receiveTimeout() {
    int ms = -2;
    EXPECT_TRUE(impl()->client->receiveTimeout(ms));
    return ms;
  }

  // Gives the exact bytes of the requests with this command, in the order the device lists them,
  // so that tests can compare the JSON down to its tabs and line breaks. The result is empty when
  // the command was not sent.
  std::vector<std::string> requestTexts(const std::string& cmd) {
    std::vector<std::string> texts;
    for (const auto& request : device.requests()) {
      if (request.cmd == cmd) texts.push_back(request.bytes);
    }
    return texts;
  }

  HandEyeDevice handEye;
};

// `poses` is the number of poses the device should hold when it draws the pattern, so the
// comparison also tells whether a call added one. Both dimensions are asserted first, which keeps
// i * 3 + 2 inside the 144 expected bytes. A wrong pixel ends the check, so one bad image does not
// print a message for each channel.
void expectPattern(const Array2D<ColorBGR>& image, size_t poses, const std::string& name) {
  ASSERT_EQ(image.width(), static_cast<uint64_t>(kPatternWidth)) << name;
  ASSERT_EQ(image.height(), static_cast<uint64_t>(kPatternHeight)) << name;
  const std::string pixels = HandEyeDevice::patternPixels(kPatternWidth, kPatternHeight, poses);
  for (uint64_t i = 0; i < image.size(); ++i) {
    // Pixel i starts at byte 3 * i in the order blue, green, red: pixel 2 uses bytes 6, 7 and 8.
    // The cast is needed where char is signed, since a byte of 200 would otherwise compare as -56.
    ASSERT_EQ(image[i].b, static_cast<uint8_t>(pixels[i * 3])) << name << " pixel " << i;
    ASSERT_EQ(image[i].g, static_cast<uint8_t>(pixels[i * 3 + 1])) << name << " pixel " << i;
    ASSERT_EQ(image[i].r, static_cast<uint8_t>(pixels[i * 3 + 2])) << name << " pixel " << i;
  }
}

TEST(HandEyeCalibrationTest, InitializationSendsMountingAndBoard) {
  HandEyeBench bench;
  bench.connectAndDisturbTimeout();
  // The camera takes longer than the default second: the 5 s of initialisation cover it.
  bench.device.injectNext("SetCalibrateType", Reply::ok().delayedBy(1500));
  const ErrorStatus status = HandEyeCalibration::initializeCalibration(
      bench.camera, HandEyeCalibration::EYE_TO_HAND, HandEyeCalibration::BOARD_MODEL_3);
  EXPECT_EQ(status.code, 0) << status.message;
  // Success gives an empty message, without the two step labels that a failure carries.
  EXPECT_EQ(status.message, "");
  // The enumerators travel as their numbers: EYE_TO_HAND as 1 here and BOARD_MODEL_3 as 3 below.
  EXPECT_EQ(bench.requestTexts("SetCalibrateType"),
            std::vector<std::string>{
                "{\n\t\"cmd\" : \"SetCalibrateType\",\n\t\"property_value\" : 1\n}"});
  EXPECT_EQ(
      bench.requestTexts("SetBoardType"),
      std::vector<std::string>{"{\n\t\"cmd\" : \"SetBoardType\",\n\t\"property_value\" : 3\n}"});
  // The time-out ends at the default 1000, not at the 777 found before the call: the member sets
  // the default instead of putting back the earlier value.
  EXPECT_EQ(bench.receiveTimeout(), 1000);

  // What the device keeps (the delayed reply above did not go through its handler).
  ASSERT_EQ(HandEyeCalibration::initializeCalibration(bench.camera, HandEyeCalibration::EYE_TO_HAND,
                                                      HandEyeCalibration::BOARD_MODEL_3)
                .code,
            0);
  EXPECT_EQ(bench.handEye.mountingMode(), 1);
  EXPECT_EQ(bench.handEye.boardModel(), 3);
}

TEST(HandEyeCalibrationTest, InitializationRefusalsNameBothSteps) {
  HandEyeBench bench;
  bench.connectAndDisturbTimeout();
  // The casts let the table hold plain numbers, among them 2 and 10, which the call has to refuse.
  const auto mounting = [](int value) {
    return static_cast<HandEyeCalibration::CameraMountingMode>(value);
  };
  const auto board = [](int value) {
    return static_cast<HandEyeCalibration::CalibrationBoardModel>(value);
  };
  struct Case {
    const char* name;
    int mounting;
    int board;
    // The message has both labels whenever either step fails. A step that succeeded leaves its
    // label with nothing behind it, as in "Set CalibrateType Error: " followed by the line about
    // the board.
    std::string message;
  };
  const Case cases[] = {
      {"mounting refused", 2, 1,
       "Set CalibrateType Error: Unknown camera mounting method.\nSet BoardType Error: "},
      {"board refused", 0, 10,
       "Set CalibrateType Error: \nSet BoardType Error: Unknown calibration board model."},
      {"both refused", 2, 10,
       "Set CalibrateType Error: Unknown camera mounting method.\nSet BoardType Error: Unknown "
       "calibration board model."},
  };
  for (const Case& c : cases) {
    // The count of one SetBoardType request below must belong to this case alone.
    bench.device.clearRequests();
    const ErrorStatus status = HandEyeCalibration::initializeCalibration(
        bench.camera, mounting(c.mounting), board(c.board));
    EXPECT_EQ(status.code, -5) << c.name;
    EXPECT_EQ(status.message, c.message) << c.name;
    // The second step is sent even when the first failed.
    EXPECT_EQ(bench.requestTexts("SetBoardType").size(), 1u) << c.name;
    EXPECT_EQ(bench.receiveTimeout(), 1000) << c.name;
  }

  // Without a connection both steps fail with the same sentence, and the combined code is still
  // -5. The single-step members report -1 for this state.
  bench.camera.disconnect();
  const ErrorStatus status = HandEyeCalibration::initializeCalibration(
      bench.camera, HandEyeCalibration::EYE_IN_HAND, HandEyeCalibration::BOARD_MODEL_0);
  EXPECT_EQ(status.code, -5);
  EXPECT_EQ(status.message, "Set CalibrateType Error: " + kInvalidCamera +
                                "\nSet BoardType Error: " + kInvalidCamera);
}

TEST(HandEyeCalibrationTest, AddedPoseTravelsAsTextAndThePatternComesBack) {
  HandEyeBench bench;
  bench.connectAndDisturbTimeout();
  Array2D<ColorBGR> image;
  const ErrorStatus status =
      HandEyeCalibration::addPoseAndDetect(bench.camera, quaternionPose(1), image, 5000);
  ASSERT_EQ(status.code, 0) << status.message;
  // The seven numbers go as one JSON string with six decimals each, in the order x, y, z, q0 to
  // q3, so 1.5 becomes 1.500000.
  EXPECT_EQ(bench.requestTexts("AddPoseAndGetPatternImg"),
            std::vector<std::string>{"{\n\t\"cmd\" : \"AddPoseAndGetPatternImg\",\n\t"
                                     "\"property_value\" : \"1.500000,-2.000000,3.000000,"
                                     "1.000000,0.000000,0.000000,0.000000\"\n}"});
  // The pattern for one pose is expected although the device started with none: the image is drawn
  // after the pose has been added.
  expectPattern(image, 1, "first pose");
  EXPECT_EQ(bench.receiveTimeout(), 1000);

  // Recognition only looks: the same pattern, no pose added, no pose text sent.
  Array2D<ColorBGR> seen;
  ASSERT_EQ(HandEyeCalibration::testRecognition(bench.camera, seen, 5000).code, 0);
  expectPattern(seen, 1, "recognition");
  EXPECT_EQ(bench.requestTexts("GetCurrenPatternImg"),
            std::vector<std::string>{"{\n\t\"cmd\" : \"GetCurrenPatternImg\"\n}"});
  EXPECT_EQ(bench.handEye.poses().size(), 1u);
  EXPECT_EQ(bench.receiveTimeout(), 1000);
}

TEST(HandEyeCalibrationTest, PosesNeedANearUnitQuaternion) {
  HandEyeBench bench;
  bench.connectAndDisturbTimeout();
  struct Case {
    const char* name;
    Pose pose;
    // Decides both the number of requests expected, 1 or 0, and which set of results is checked. A
    // refused pose must not reach the device at all.
    bool sent;
  };
  // The limits are not symmetric around 1: 0.9 is sent and 1.1 is not. Half in each component has
  // the modulus sqrt(4 x 0.25) = 1, so it passes although no single component is near 1.
  const Case cases[] = {
      {"unit", quaternionPose(1), true},
      {"0.9", quaternionPose(0.9), true},
      {"0.95", quaternionPose(0.95), true},
      {"half in each", quaternionPose(0.5, 0.5, 0.5, 0.5), true},
      {"1.1", quaternionPose(1.1), false},
      {"1.2", quaternionPose(1.2), false},
      {"zero", quaternionPose(0), false},
  };
  for (const Case& c : cases) {
    bench.device.clearRequests();
    // Starts with one pixel, so that an image emptied or replaced by the 8 x 6 pattern shows in
    // its size.
    Array2D<ColorBGR> image(1, 1);
    const ErrorStatus status =
        HandEyeCalibration::addPoseAndDetect(bench.camera, c.pose, image, 5000);
    EXPECT_EQ(bench.device.requests().size(), c.sent ? 1u : 0u) << c.name;
    if (c.sent) {
      EXPECT_EQ(status.code, 0) << c.name << ": " << status.message;
    } else {
      EXPECT_EQ(status.code, -5) << c.name;
      EXPECT_EQ(status.message, "The modulus of quaternions should almost be 1") << c.name;
      EXPECT_EQ(image.size(), 1u) << c.name << ": the image is not touched";
    }
    EXPECT_EQ(bench.receiveTimeout(), 1000) << c.name;
  }
}

TEST(HandEyeCalibrationTest, PatternImageFailuresLeaveTheImageAlone) {
  HandEyeBench bench;
  bench.connectAndDisturbTimeout();
  // The device's own code 3 does not reach the caller: the members report -10 for it and pass on
  // only the text.
  Json::Value failed(Json::objectValue);
  failed["err_code"] = 3;
  failed["err_msg"] = "No calibration board found.";
  // 2 x 2 pixels of three bytes, 12 bytes in all, far fewer than the JSON length of 5000 that one
  // case claims.
  const std::string pixels = HandEyeDevice::patternPixels(2, 2, 0);
  struct Case {
    const char* name;
    Reply reply;
    unsigned timeoutMs;
    int code;
    // Only the start is compared, since a parse error goes on with details after it.
    std::string messageStart;
  };
  const Case cases[] = {
      {"device error", Reply::raw(HandEyeDevice::patternImageReply(failed, 0, 0, "")), 5000, -10,
       "No calibration board found."},
      {"JSON length past the end",
       Reply::raw(
           HandEyeDevice::patternImageReply(Json::Value(Json::objectValue), 2, 2, pixels, 5000)),
       5000, -15,
       "The following error was encountered when parsing the response from the "
       "device: the length of the JSON text (5000)"},
      {"empty frame", Reply::raw(""), 5000, -15,
       "The following error was encountered when parsing the response from the device: "},
      {"slower than the caller waits", Reply::ok().delayedBy(1500), 300, -9,
       "Command execution timed out."},
  };
  for (const Case& c : cases) {
    // Both members that return a pattern image must treat each bad reply alike, so every case runs
    // once through each.
    for (bool addPose : {true, false}) {
      const std::string name = std::string(c.name) + (addPose ? " (add pose)" : " (test)");
      // The injected reply serves whichever of the two members sends the next request.
      bench.device.injectNext("", c.reply);
      Array2D<ColorBGR> image(1, 1);
      // The value marks the pixel, so that even a replacement image of the same 1 x 1 size would
      // be noticed.
      image.at(0, 0).r = 42;
      const ErrorStatus status =
          addPose ? HandEyeCalibration::addPoseAndDetect(bench.camera, quaternionPose(1), image,
                                                         c.timeoutMs)
                  : HandEyeCalibration::testRecognition(bench.camera, image, c.timeoutMs);
      EXPECT_EQ(status.code, c.code) << name;
      // With a start position of 0, rfind can match only at the beginning, so a result of 0 means
      // the message starts with the expected text.
      EXPECT_EQ(status.message.rfind(c.messageStart, 0), 0u) << name << ": " << status.message;
      ASSERT_EQ(image.size(), 1u) << name;
      EXPECT_EQ(image.at(0, 0).r, 42) << name;
      EXPECT_EQ(bench.receiveTimeout(), 1000) << name;
    }
  }

  // A reply slower than the default second arrives within a longer caller's time-out.
  bench.device.injectNext(
      "", Reply::raw(HandEyeDevice::patternImageReply(Json::Value(Json::objectValue), 2, 2, pixels))
              .delayedBy(1500));
  Array2D<ColorBGR> image;
  // The caller's 10000 ms must govern the wait, since the reply comes after 1500 ms and the
  // default would give up at 1000. Its 2 x 2 pixels make the size 4.
  EXPECT_EQ(HandEyeCalibration::testRecognition(bench.camera, image, 10000).code, 0);
  EXPECT_EQ(image.size(), 4u);
}

TEST(HandEyeCalibrationTest, DisconnectedCameraSendsNothing) {
  // The bench is started but connect() is not called, so anything in the request list at the end
  // would come from the three members under test.
  HandEyeBench bench;
  ASSERT_TRUE(bench.started);
  Array2D<ColorBGR> image(1, 1);
  ErrorStatus status =
      HandEyeCalibration::addPoseAndDetect(bench.camera, quaternionPose(1), image, 1000);
  EXPECT_EQ(status.code, -1);
  EXPECT_EQ(status.message, kInvalidCamera);
  status = HandEyeCalibration::testRecognition(bench.camera, image, 1000);
  EXPECT_EQ(status.code, -1);
  EXPECT_EQ(status.message, kInvalidCamera);
  Pose result = quaternionPose(1);
  status = HandEyeCalibration::calculateExtrinsics(bench.camera, result);
  EXPECT_EQ(status.code, -1);
  // This sentence ends in "a device" where kInvalidCamera names the camera.
  EXPECT_EQ(status.message, "Invalid device. Please use connect() to connect to a device.");
  EXPECT_EQ(image.size(), 1u);
  // The pose passed in had x = 1.5, so the failed call has not written to it.
  EXPECT_EQ(result.x, 1.5);
  EXPECT_TRUE(bench.device.requests().empty());
}

TEST(HandEyeCalibrationTest, ExtrinsicsAreParsedOrRefusedWhole) {
  HandEyeBench bench;
  bench.connectAndDisturbTimeout();
  // q0 = -1 cannot be confused with the 1 that the device's successful result holds.
  const Pose sentinel = quaternionPose(-1);

  // Too few poses: the device's refusal, as the command path reports it.
  Pose result = sentinel;
  ErrorStatus status = HandEyeCalibration::calculateExtrinsics(bench.camera, result);
  // A refusal by the device is -11 here, where the pattern image members give -10.
  EXPECT_EQ(status.code, -11);
  EXPECT_EQ(status.message, "Not enough poses for hand-eye calibration.");
  EXPECT_EQ(result.q0, -1);
  EXPECT_EQ(bench.receiveTimeout(), 1000);

  Array2D<ColorBGR> image;
  // Three poses are enough for the emulated device, even equal ones. Its answer is then fixed:
  // position 10, 20, 30 and no rotation.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(
        HandEyeCalibration::addPoseAndDetect(bench.camera, quaternionPose(1), image, 5000).code, 0);
  }
  result = sentinel;
  ASSERT_EQ(HandEyeCalibration::calculateExtrinsics(bench.camera, result).code, 0);
  EXPECT_EQ(result.x, 10);
  EXPECT_EQ(result.y, 20);
  EXPECT_EQ(result.z, 30);
  EXPECT_EQ(result.q0, 1);
  EXPECT_EQ(result.q3, 0);

  const std::string prefix =
      "The following error was encountered when parsing the response from the device: ";
  struct Case {
    const char* name;
    std::string text;
    int code;
    std::string message;
    // A refused text must leave the whole sentinel. parsePoseText fills its pose field by field
    // and would have stored six numbers before it met the "inf", so calculateExtrinsics must not
    // hand it the caller's pose directly.
    Pose expected;
  };
  // The quaternion 4, 5, 6, 7 has a modulus of about 11.2, so a success with it shows that
  // results, unlike poses to be sent, are not held to unit length.
  Pose oneToSeven;
  oneToSeven.x = 1;
  oneToSeven.y = 2;
  oneToSeven.z = 3;
  oneToSeven.q0 = 4;
  oneToSeven.q1 = 5;
  oneToSeven.q2 = 6;
  oneToSeven.q3 = 7;
  const Case cases[] = {
      {"seven numbers", "1,2,3,4,5,6,7", 0, "", oneToSeven},
      {"trailing comma", "1.000000,2,3,4,5,6,7,", 0, "", oneToSeven},
      {"six numbers", "1,2,3,4,5,6", -15,
       prefix + "the hand-eye calibration result is not seven numbers: 1,2,3,4,5,6", sentinel},
      {"seventh infinite", "1,2,3,4,5,6,inf", -15,
       prefix + "the hand-eye calibration result is not seven numbers: 1,2,3,4,5,6,inf", sentinel},
  };
  for (const Case& c : cases) {
    // The camera may take well over the default second to solve.
    bench.device.injectNext("CalibrateHandEye", Reply::ok([&]() {
                                                  // The function object is called on the spot, which
                                                  // lets the reply's members be built inside the
                                                  // argument.
                                                  Json::Value members(Json::objectValue);
                                                  members["property_value"] = c.text;
                                                  return members;
                                                }())
                                                    .delayedBy(1500));
    // Resets what the previous case stored, so that a refusal is not judged on old numbers.
    result = sentinel;
    status = HandEyeCalibration::calculateExtrinsics(bench.camera, result);
    EXPECT_EQ(status.code, c.code) << c.name;
    EXPECT_EQ(status.message, c.message) << c.name;
    EXPECT_EQ(result.x, c.expected.x) << c.name;
    // For the text ending in "inf", q2 would be 6 after a partial write, while the sentinel has 0.
    EXPECT_EQ(result.q2, c.expected.q2) << c.name;
    EXPECT_EQ(result.q3, c.expected.q3) << c.name;
    EXPECT_EQ(bench.receiveTimeout(), 1000) << c.name;
  }

  // A result that is not text at all.
  Json::Value members(Json::objectValue);
  // A JSON number in place of the string gives a message of its own, apart from the one for text
  // that is not seven numbers.
  members["property_value"] = 5;
  bench.device.injectNext("CalibrateHandEye", Reply::ok(members));
  result = sentinel;
  status = HandEyeCalibration::calculateExtrinsics(bench.camera, result);
  EXPECT_EQ(status.code, -15);
  EXPECT_EQ(status.message, prefix + "the reply holds no hand-eye calibration result text");
  EXPECT_EQ(result.q0, -1);
  // The request has no property_value: the poses were handed over earlier, one by one.
  EXPECT_EQ(bench.requestTexts("CalibrateHandEye").back(),
            "{\n\t\"cmd\" : \"CalibrateHandEye\"\n}");
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
