/*
 * Runs the hand-eye calibration dialogue with the camera: choose mounting mode and board, add
 * poses while the board is detected, then ask for the solved transformation. Each public method
 * runs its body inside guardedOperation and holds a ReceiveTimeoutScope with a time-out suited to
 * that step. Commands go out as JSON, either through executeCommand or through
 * requestPatternImage, which also brings back an image. Poses travel as text in both directions.
 * The poses gather in the camera, not here, so the solution depends on the earlier calls made to
 * the same camera.
 */
#include "orbisk/HandEyeCalibration.h"

#include <json/value.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <string_view>

#include "camera/CameraImpl.h"
#include "camera/HandEyePoseText.h"
#include "camera/PatternImageReply.h"
#include "link/CommandPath.h"
#include "link/GuardedOperation.h"
#include "link/ProtocolVocabulary.h"
#include "link/ReceiveTimeoutScope.h"
#include "link/StatusMessages.h"
#include "orbisk/Camera.h"

namespace vantrel {
namespace orbisk {
namespace {

// The camera may take a few seconds to take up a new mounting mode or board.
constexpr int kInitializationTimeoutMs = 5000;
// The camera solves the calibration from every pose added so far.
constexpr int kExtrinsicsTimeoutMs = 100000;
constexpr char kQuaternionMessage[] = "The modulus of quaternions should almost be 1";

bool isSuccess(const ErrorStatus& status) { return status.code == ErrorStatus::STATUS_SUCCESS; }

// A caller's time-out beyond what the socket option holds waits as long as it can.
int socketTimeout(unsigned int timeoutMs) {
  // The limit is applied before the cast: 3000000000 becomes 2147483647, where a bare cast would
  // give a negative number.
  return static_cast<int>(std::min<unsigned int>(timeoutMs, INT_MAX));
}

ErrorStatus sendCalibrationSetting(CameraImpl& camera, const char* command, int value) {
  if (!camera.isConnected()) {
    // Checked first, so that a camera that is not connected is reported as such and no command is
    // sent.
    return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE, invalidDeviceMessage(kDeviceKindCamera));
  }
  Json::Value request(Json::objectValue);
  request[vocab::kCmd] = command;
  request[vocab::kPropertyValue] = value;
  return executeCommand(camera.client, request, std::string());
}

// poseText is null for commands that carry no pose. On failure patternImage keeps its previous
// content.
ErrorStatus requestPatternImageInto(CameraImpl& camera, const char* command,
                                    const std::string* poseText, Array2D<ColorBGR>& patternImage) {
  // data is only a view of received bytes, so the reply must stay in scope until the image has
  // been copied.
  std::shared_ptr<const ReceivedMessage> reply;
  ImageBlockHeader header;
  std::string_view data;
  const ErrorStatus status = requestPatternImage(camera, command, poseText, reply, header, data);
  if (isSuccess(status)) copyPatternImage(header, data, patternImage);
  return status;
}

}  // namespace

ErrorStatus HandEyeCalibration::initializeCalibration(Camera& camera,
                                                      CameraMountingMode mountingMode,
                                                      CalibrationBoardModel boardModel) {
  return guardedOperation([&]() {
    CameraImpl& impl = *CameraAccess::impl(camera);
    // One scope covers both commands; the time-out applies to each receive, not to their sum.
    ReceiveTimeoutScope timeout(impl.client, kInitializationTimeoutMs);
    // Both settings are sent, so that the message tells about each.
    const ErrorStatus mounting =
        sendCalibrationSetting(impl, vocab::kCmdSetCalibrateType, mountingMode);
    const ErrorStatus board = sendCalibrationSetting(impl, vocab::kCmdSetBoardType, boardModel);
    if (isSuccess(mounting) && isSuccess(board)) return ErrorStatus();
    // The individual codes are folded into one parameter error and survive only through their
    // texts. With a camera that is not connected, the caller gets this code and the invalid device
    // message twice.
    return ErrorStatus(ErrorStatus::STATUS_PARAMETER_ERROR,
                       "Set CalibrateType Error: " + mounting.message + "\n" +
                           "Set BoardType Error: " + board.message);
  });
}

ErrorStatus HandEyeCalibration::addPoseAndDetect(Camera& camera, const Transformation& pose,
                                                 Array2D<ColorBGR>& patternImage,
                                                 unsigned int timeoutMs) {
  return guardedOperation([&]() {
    CameraImpl& impl = *CameraAccess::impl(camera);
    ReceiveTimeoutScope timeout(impl.client, socketTimeout(timeoutMs));
    // Tested before anything is sent, so a rejected pose never joins those the camera solves from.
    // (0.5, 0.5, 0.5, 0.5) has length 1 and passes; (1, 0.5, 0, 0) has length of about 1.118 and
    // fails the 0.1 tolerance.
    if (!isNearUnitQuaternion(pose)) {
      return ErrorStatus(ErrorStatus::STATUS_PARAMETER_ERROR, kQuaternionMessage);
    }
    const std::string poseText = formatPoseText(pose);
    return requestPatternImageInto(impl, vocab::kCmdAddPoseAndGetPatternImg, &poseText,
                                   patternImage);
  });
}

// Sends no pose, which lets a caller check that the board is seen before adding one.
ErrorStatus HandEyeCalibration::testRecognition(Camera& camera, Array2D<ColorBGR>& patternImage,
                                                unsigned int timeoutMs) {
  return guardedOperation([&]() {
    CameraImpl& impl = *CameraAccess::impl(camera);
    ReceiveTimeoutScope timeout(impl.client, socketTimeout(timeoutMs));
    return requestPatternImageInto(impl, vocab::kCmdGetCurrenPatternImg, nullptr, patternImage);
  });
}

// Writes result only on success; on every error path it keeps the caller's values.
ErrorStatus HandEyeCalibration::calculateExtrinsics(Camera& camera, Transformation& result) {
  return guardedOperation([&]() {
    const std::shared_ptr<ZmqClientImpl>& client = CameraAccess::impl(camera)->client;
    ReceiveTimeoutScope timeout(client, kExtrinsicsTimeoutMs);
    Json::Value request(Json::objectValue);
    request[vocab::kCmd] = vocab::kCmdCalibrateHandEye;
    Json::Value reply;
    const ErrorStatus status = executeCommand(client, request, reply, std::string());
    if (!isSuccess(status)) return status;

    // A result that does not parse must not reach the caller half written.
    const Json::Value& value = reply[vocab::kPropertyValue];
    // A missing field reads as a null value and ends up here too, instead of being converted to an
    // empty text.
    if (!value.isString()) {
      return ErrorStatus(ErrorStatus::STATUS_MESSAGE_PARSE_ERROR,
                         std::string(kResponseParseErrorPrefix) +
                             "the reply holds no hand-eye calibration result text");
    }
    // parsePoseText stores fields as it goes: for "10,20,bad,1,0,0,0" it has set x and y before it
    // fails on the third, here only in the copy.
    Transformation parsed = result;
    if (!parsePoseText(value.asString(), parsed)) {
      return ErrorStatus(
          ErrorStatus::STATUS_MESSAGE_PARSE_ERROR,
          std::string(kResponseParseErrorPrefix) +
              "the hand-eye calibration result is not seven numbers: " + value.asString());
    }
    result = parsed;
    return ErrorStatus();
  });
}

}  // namespace orbisk
}  // namespace vantrel
