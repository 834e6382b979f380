/*
 * Sends the hand-eye calibration commands to the camera, which does the calculation itself. The
 * board, mounting and pose steps share sendSetting and need only a status back, while
 * calculateExtrinsics reads a text from the reply and waits under a longer receive time-out.
 * Arguments refused here never reach the device.
 */
#include "legacy/LegacyHandEye.h"

#include "camera/HandEyePoseText.h"
#include "legacy/LegacyReplyReading.h"
#include "link/ProtocolVocabulary.h"
#include "link/ReceiveTimeoutScope.h"

namespace vantrel {
namespace api {

namespace vocab = orbisk::vocab;

namespace {

// The one value each setter refuses locally; other numbers are sent on for the device to judge.
constexpr int kUnknownBoard = 10;
constexpr int kUnknownMounting = 2;
constexpr size_t kPoseSize = 7;

// One hand-eye command with its property value; a failure is reported with failureCode.
ErrorStatus sendSetting(OrbiskDeviceImpl& device, const char* name, const Json::Value& value,
                        int failureCode) {
  Json::Value request = legacyCommand(name);
  request[vocab::kPropertyValue] = value;
  return device.exchange(request, failureCode);
}

}  // namespace

ErrorStatus setBoardType(OrbiskDeviceImpl& device, int type) {
  if (type == kUnknownBoard) return writeFailed("Unknown calibration board model.");
  return sendSetting(device, vocab::kCmdSetBoardType, type, ErrorStatus::STATUS_WRITE_FAILED);
}

ErrorStatus setCalibrateType(OrbiskDeviceImpl& device, int type) {
  if (type == kUnknownMounting) return writeFailed("Unknown camera mounting method.");
  return sendSetting(device, vocab::kCmdSetCalibrateType, type, ErrorStatus::STATUS_WRITE_FAILED);
}

ErrorStatus addPoseAndDetect(OrbiskDeviceImpl& device, const std::vector<double>& pose) {
  // Checked before the indexing below, which reads elements 0 to 6.
  if (pose.size() != kPoseSize) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_POSE,
                       "The calibration pose must contain 7 numbers: 3 translations + "
                       "quaternions.");
  }
  orbisk::HandEyeCalibration::Transformation transformation;
  transformation.x = pose[0];
  transformation.y = pose[1];
  transformation.z = pose[2];
  transformation.q0 = pose[3];
  transformation.q1 = pose[4];
  transformation.q2 = pose[5];
  transformation.q3 = pose[6];
  // A failure here gets its own code, so that callers can tell a refused pose from a failed write.
  return sendSetting(device, vocab::kCmdAddPoseAndDetect, orbisk::formatPoseText(transformation),
                     ErrorStatus::STATUS_PATTERN_REFUSED);
}

ErrorStatus calculateExtrinsics(OrbiskDeviceImpl& device, std::string& extrinsics) {
  // Comes before the time-out change, and a lost connection leaves extrinsics as it was.
  const ErrorStatus connection = device.checkConnection();
  if (!succeeded(connection)) return connection;
  const Json::Value request = legacyCommand(vocab::kCmdCalibrateHandEye);
  Json::Value reply;
  std::string text;
  bool sent = false;
  {
    // The connected camera's time-out, not the client default, comes back afterwards.
    const ReceiveTimeoutScope timeout(device.client(), kExtrinsicsReceiveTimeoutMs,
                                      kCameraReceiveTimeoutMs);
    sent = device.sendRequest(request, reply, text);
  }
  // From here on a failure leaves the text empty, so an earlier result cannot pass for a new one.
  extrinsics.clear();
  if (!sent) return ErrorStatus(ErrorStatus::STATUS_CALIBRATION_REFUSED, text);
  // Through a const reference, looking up a missing member yields null instead of inserting one.
  // Null converts to an empty string, so such a reply succeeds with empty extrinsics.
  const Json::Value& constReply = reply;
  std::string read;
  if (!convertReply([&]() { read = constReply[vocab::kPropertyValue].asString(); })) {
    return ErrorStatus(ErrorStatus::STATUS_CALIBRATION_REFUSED, std::string());
  }
  extrinsics = read;
  return ErrorStatus();
}

}  // namespace api
}  // namespace vantrel
