/*
 * Connects to a camera, caches what it reports about itself and turns capture requests into filled
 * frames. connect() opens the command port, reads the description, the intrinsics and, from
 * firmware 2.2.1, the 3D-camera type, then checks model and firmware and loads the current user
 * set. Captures depend on those caches: info and cam3dType decide what is allowed, while
 * intrinsics and unit go into the 3D frames. A capture runs through captureImages() to
 * decodeCaptureReply(), then through a geometry check, and only then reaches the caller's frame,
 * so a failed capture leaves that frame as it was.
 */
#include "camera/CameraImpl.h"

#include <json/value.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <mutex>
#include <utility>

#include "camera/CaptureReply.h"
#include "camera/ImageDecoders.h"
#include "camera/IntrinsicsReply.h"
#include "link/CommandPath.h"
#include "link/DeviceDescriptions.h"
#include "link/DeviceDiscovery.h"
#include "link/DeviceQueries.h"
#include "link/ModelTable.h"
#include "link/ProtocolVocabulary.h"
#include "link/StatusMessages.h"
#include "orbisk/CameraParameters.h"
#include "orbisk/UserSet.h"
#include "parameters/UserSetFactory.h"
#include "parameters/UserSetManagerImpl.h"

namespace vantrel {
namespace orbisk {
namespace {

constexpr Version kMinimumFirmware{2, 2, 0};
constexpr Version kStereoFirmware{2, 2, 1};

constexpr char kTimeoutArgumentMessage[] =
    "The argument \"timeoutMs\" should be a positive number.";
constexpr char kNoExternal2DCameraMessage[] =
    "Only Orbisk Industrial 3D Camera models with an external 2D camera is supported.";
constexpr char kNotStereoMessage[] =
    "Only Orbisk Industrial 3D Camera models based on the stereo vision is supported.";

// A reply number as an integer; anything that is not a number reads as 0.
int64_t integerOf(const Json::Value& value) {
  if (value.isInt64()) return value.asInt64();
  if (value.isNumeric()) {
    const double number = value.asDouble();
    // INT64_MAX has no exact double and rounds up to 2^63, so the upper test must be a strict
    // "less than": 2^63 itself would overflow the cast. NaN fails both comparisons and ends up as
    // 0. The cast drops the fraction, so 36.7 becomes 36.
    if (number >= static_cast<double>(INT64_MIN) && number < static_cast<double>(INT64_MAX)) {
      return static_cast<int64_t>(number);
    }
  }
  return 0;
}

double doubleOf(const Json::Value& value) { return value.isNumeric() ? value.asDouble() : 0.0; }

bool succeeded(const ErrorStatus& status) { return status.code == ErrorStatus::STATUS_SUCCESS; }

// Uses the steady clock so that a change of the system time during a capture cannot distort the
// elapsed time behind the net speed.
int64_t monotonicNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Members are initialised in the order of their declaration in the class, so client must stay
// declared before userSetManager and events, and messageChannel before events, because each is
// passed to the later ones here.
CameraImpl::CameraImpl()
    : client(std::make_shared<ZmqClientImpl>()),
      userSetManager(UserSetFactory::createManager(client)),
      messageChannel(std::make_shared<MessageChannelReceiver>()),
      events(std::make_unique<CameraEventRegistry>(client, messageChannel)) {}

CameraImpl::~CameraImpl() = default;

bool CameraImpl::isConnected() { return client->isConnected(); }

// Returns the cached fields to their initial values. This includes the unit, so a unit chosen by
// the caller does not survive a disconnect or a refused connect and has to be set again.
void CameraImpl::resetCaches() {
  intrinsics = CameraIntrinsics();
  info = CameraInfo();
  cam3dType = kCam3dTypeUnknown;
  unit = CoordinateUnit::Millimeter;
}

// The address is checked before anything else, so an invalid one returns without touching an
// existing connection. Any later failure goes through refuse(), which leaves the object
// disconnected with its caches reset.
ErrorStatus CameraImpl::connect(const std::string& ipAddress, unsigned int timeoutMs) {
  if (!isValidIPv4(ipAddress)) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_ARGUMENT, invalidIpMessage(kDeviceKindCamera));
  }
  // The message is built by the caller before this runs, so it can still use the description and
  // status that led to the refusal.
  auto refuse = [this](int code, const std::string& message) {
    disconnectDevice();
    return ErrorStatus(code, message);
  };
  ErrorStatus status = connectDevice(ipAddress, timeoutMs);
  if (!succeeded(status)) {
    return refuse(status.code, connectFailedMessage(kDeviceKindCamera, status.message));
  }
  CameraInfo description;
  status = fetchCameraInfo(description);
  if (!succeeded(status)) {
    return refuse(status.code, connectFailedMessage(kDeviceKindCamera, status.message));
  }
  std::string sdkVersion;
  // A true result from either lookup means refusal: sdkVersion then holds the version named in the
  // message. The platform is checked first, then the model together with its hardware version.
  if (findMaxSdkVersionForPlatform(description.platform, sdkVersion)) {
    return refuse(ErrorStatus::STATUS_INVALID_DEVICE, unsupportedModelMessage(sdkVersion));
  }
  // The lookup takes the hardware version as text, for example "4.1.0" for major 4, minor 1, patch
  // 0. snprintf keeps at most 15 characters plus the terminator, so the buffer cannot overflow.
  char hardware[16];
  std::snprintf(hardware, sizeof(hardware), "%d.%d.%d", description.hardwareVersion.major,
                description.hardwareVersion.minor, description.hardwareVersion.patch);
  if (findMaxSdkVersion(description.model, hardware, sdkVersion)) {
    return refuse(ErrorStatus::STATUS_INVALID_DEVICE, unsupportedModelMessage(sdkVersion));
  }
  if (versionBelow(description.firmwareVersion, kMinimumFirmware)) {
    return refuse(ErrorStatus::STATUS_NOT_SUPPORTED, firmwareTooOldMessage(kMinimumFirmware));
  }
  // Done last, since it needs an open connection and is pointless for a device that the checks
  // above refuse. The combined captures read their exposure mode from this user set.
  status = UserSetFactory::implOf(userSetManager).reloadCurrentUserSet();
  if (!succeeded(status)) {
    return refuse(status.code, connectFailedMessage(kDeviceKindCamera, status.message));
  }
  return ErrorStatus();
}

// The description must come before the type query, because the firmware version in info decides
// whether the device is asked for its type. Firmware 2.2.0 skips that query and still connects; on
// a fresh object cam3dType then stays at 7, which matches none of the types tested by
// hasExternal2DCamera() and captureStereo2D(). A failure here does not disconnect; connect() does
// that.
ErrorStatus CameraImpl::connectDevice(const std::string& ipAddress, unsigned int timeoutMs) {
  ErrorStatus status = connectCommandPort(*client, ipAddress, timeoutMs);
  if (!succeeded(status)) return status;
  status = fetchCameraInfo(info);
  if (!succeeded(status)) return status;
  status = fetchIntrinsics(intrinsics);
  if (!succeeded(status)) return status;
  if (!versionBelow(info.firmwareVersion, kStereoFirmware)) return fetchCam3dType();
  return ErrorStatus();
}

// Also serves as the cleanup of a connect that failed halfway, hence the test before the client is
// disconnected. The event channel is closed first, while the client may still be connected, and
// the caches are reset even if there was no connection.
void CameraImpl::disconnectDevice() {
  events->closeEventChannel();
  if (isConnected()) client->disconnect();
  resetCaches();
}

// On success both out and the cached info are replaced; on failure only out is cleared. The reply
// is parsed into a local first, so out may be the cache itself, as in connectDevice().
ErrorStatus CameraImpl::fetchCameraInfo(CameraInfo& out) {
  Json::Value reply;
  const ErrorStatus status = runCommand(client, vocab::kCmdGetCameraInfo, reply);
  if (!succeeded(status)) {
    out = CameraInfo();
    return status;
  }
  CameraInfo description = parseCameraInfo(memberOf(reply, vocab::kCameraInfo));
  // A device that reports no address of its own gets the endpoint the client is connected to.
  if (description.ipAddress.empty()) description.ipAddress = client->currentEndpoint();
  out = description;
  info = description;
  return ErrorStatus();
}

// A failed command resets out to default intrinsics, so a caller that passes the cache itself
// loses its contents on failure. refreshIntrinsicsAfterCapture() passes a copy for this reason.
ErrorStatus CameraImpl::fetchIntrinsics(CameraIntrinsics& out) {
  Json::Value reply;
  const ErrorStatus status = runCommand(client, vocab::kCmdGetGroupIntri, reply);
  if (!succeeded(status)) {
    out = CameraIntrinsics();
    return status;
  }
  if (!parseCameraIntrinsicsReply(reply, out)) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE, kInvalidIntrinsicsMessage);
  }
  intrinsics = out;
  return ErrorStatus();
}

ErrorStatus CameraImpl::fetchCam3dType() {
  if (versionBelow(info.firmwareVersion, kStereoFirmware)) {
    return ErrorStatus(ErrorStatus::STATUS_NOT_SUPPORTED, firmwareTooOldMessage(kStereoFirmware));
  }
  Json::Value reply;
  const ErrorStatus status = runCommand(client, vocab::kCmdGetCamera3dInfo, reply);
  if (!succeeded(status)) return status;
  // A type that is not a number is stored as 0, which is distinct from kCam3dTypeUnknown (7) but
  // equally matches none of the types that the captures test for.
  cam3dType = static_cast<int>(
      integerOf(memberOf(memberOf(reply, vocab::kCamera3dInfo), vocab::kCam3dType)));
  return ErrorStatus();
}

// Needs two requests, one for the CPU and one for the projector, and reports both temperatures or
// neither: if the second fails, the CPU value already written is cleared too. The model in the
// cached info picks the projector query, so the description must have been fetched before.
ErrorStatus CameraImpl::getCameraStatus(CameraStatus& status) {
  Json::Value reply;
  ErrorStatus result = runCommand(client, vocab::kCmdGetCPUTemperature, reply);
  if (!succeeded(result)) {
    status = CameraStatus();
    return result;
  }
  status.cpuTemperature = static_cast<float>(integerOf(memberOf(reply, vocab::kCpuTemperature)));
  double projector = 0;
  if (isKrantelFamilyModel(info.model)) {
    result = runCommand(client, vocab::kCmdGetLaserTemperature, reply);
    // Read before the result is checked, which does no harm because projector is used only after
    // the check below. The laser value loses its fraction through integerOf(), while the DLP value
    // keeps it.
    projector = static_cast<double>(
        integerOf(memberOf(memberOf(reply, vocab::kLaserTemperature), vocab::kCurTemp)));
  } else {
    Json::Value request = commandRequest(vocab::kCmdGetDLPTemperature);
    request[vocab::kDlpIndex] = 0;
    result = executeCommand(client, request, reply, "");
    projector = doubleOf(memberOf(reply, vocab::kDlpTemperature));
  }
  if (!succeeded(result)) {
    status = CameraStatus();
    return result;
  }
  status.projectorTemperature = static_cast<float>(projector);
  return ErrorStatus();
}

ErrorStatus CameraImpl::getCameraResolutions(CameraResolutions& resolutions) {
  Json::Value reply;
  const ErrorStatus status = runCommand(client, vocab::kCmdGetImageFormat, reply);
  if (!succeeded(status)) {
    resolutions = CameraResolutions();
    return status;
  }
  const Json::Value& format = memberOf(reply, vocab::kImageFormat);
  // Reads a [width, height] pair; for instance [1920, 1200] gives width 1920 and height 1200.
  // Anything that is not an array of at least two elements leaves a default Size without failing
  // the call.
  auto sizeOf = [&format](const char* name) {
    const Json::Value& pair = memberOf(format, name);
    Size size;
    if (pair.isArray() && pair.size() >= 2) {
      size.width = static_cast<uint64_t>(integerOf(pair[0]));
      size.height = static_cast<uint64_t>(integerOf(pair[1]));
    }
    return size;
  };
  resolutions.texture = sizeOf(vocab::kImageSize2D);
  resolutions.depth = sizeOf(vocab::kImageSize3D);
  return ErrorStatus();
}

ErrorStatus CameraImpl::setHeartbeatInterval(unsigned int ms) {
  if (!isConnected()) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE, invalidDeviceMessage(kDeviceKindCamera));
  }
  return setCheckedHeartbeatInterval(*client, ms);
}

ErrorStatus CameraImpl::getCameraUserName(std::string& out) {
  return queryDeviceUserName(client, out);
}

// Only ZUL models are asked; others get a default Transformation and success without a request.
// The pose is read live from the intrinsics reply, and the cached intrinsics are not updated.
ErrorStatus CameraImpl::getCam3DPoseInMain(Transformation& out) {
  if (!isZulModel(info.model)) {
    out = Transformation();
    return ErrorStatus();
  }
  Json::Value reply;
  const ErrorStatus status = runCommand(client, vocab::kCmdGetGroupIntri, reply);
  if (!succeeded(status)) return status;
  if (!poseArrayToTransformation(
          memberOf(memberOf(reply, vocab::kCameraIntri), vocab::kIntrinsicCam3dPoseInMain), out)) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE, kInvalidIntrinsicsMessage);
  }
  return ErrorStatus();
}

bool CameraImpl::hasExternal2DCamera() {
  return isConnected() && (cam3dType == 3 || cam3dType == 6 || isKrtDovraModel(info.model));
}

// Sends one request and decodes its reply into as many blocks as the caller has sized the vector
// for. netSpeed is written only on success.
ErrorStatus CameraImpl::captureImages(int imageType, std::vector<ImageBlock>& blocks,
                                      bool singleImage, unsigned int timeoutMs, double& netSpeed) {
  if (!isConnected()) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE, invalidDeviceMessage(kDeviceKindCamera));
  }
  if (timeoutMs == 0)
    return ErrorStatus(ErrorStatus::STATUS_INVALID_ARGUMENT, kTimeoutArgumentMessage);
  const std::string request = captureRequestText(imageType);
  // The client takes the timeout as an int, so larger values are capped: 3000000000 becomes
  // 2147483647 instead of turning negative.
  const int receiveTimeout = timeoutMs > INT_MAX ? INT_MAX : static_cast<int>(timeoutMs);

  RequestOutcome outcome;
  // The two clock readings enclose only the exchange, so decoding time does not count towards the
  // net speed.
  const int64_t t0 = monotonicNanoseconds();
  // The blocks are decoded straight from the received message, which is never copied.
  const std::shared_ptr<const ReceivedMessage> reply =
      client->requestReplyMessage(request, true, receiveTimeout, outcome);
  const int64_t t1 = monotonicNanoseconds();
  if (reply->empty()) {
    const ErrorStatus transport = connectionErrorStatus(outcome.errorKind);
    // A device that answers with nothing at all has not delivered an image.
    return succeeded(transport) ? unexpectedResponseStatus() : transport;
  }
  CaptureReplyInfo replyInfo;
  const ErrorStatus status = decodeCaptureReply(reply, blocks, singleImage, replyInfo);
  if (!succeeded(status)) return status;
  netSpeed = computeRetrievalNetSpeed(t0, t1, static_cast<int64_t>(request.size()),
                                      static_cast<int64_t>(reply->size()), replyInfo.deviceSeconds);
  return ErrorStatus();
}

ErrorStatus CameraImpl::captureSingleImage(int imageType, ImageBlock& block, unsigned int timeoutMs,
                                           double& netSpeed) {
  std::vector<ImageBlock> blocks(1);
  const ErrorStatus status = captureImages(imageType, blocks, true, timeoutMs, netSpeed);
  // Moved only on success, so the caller's block is unchanged after a failure.
  if (succeeded(status)) block = std::move(blocks[0]);
  return status;
}

ErrorStatus CameraImpl::captureMultipleImages(int imageType, std::vector<ImageBlock>& blocks,
                                              unsigned int timeoutMs, double& netSpeed) {
  return captureImages(imageType, blocks, false, timeoutMs, netSpeed);
}

ErrorStatus CameraImpl::refreshIntrinsicsAfterCapture() {
  if (!isZulModel(info.model)) return ErrorStatus();
  // fetchIntrinsics() clears its argument when the command fails and may fill it partly when the
  // reply is invalid. Working on a copy protects the cache, which fetchIntrinsics() replaces
  // itself once the whole reply is valid.
  CameraIntrinsics fresh = intrinsics;
  return fetchIntrinsics(fresh);
}

ErrorStatus CameraImpl::capture2DOfType(int imageType, Frame2DImpl& frame, unsigned int timeoutMs) {
  ImageBlock block;
  double netSpeed = 0;
  ErrorStatus status = captureSingleImage(imageType, block, timeoutMs, netSpeed);
  if (succeeded(status)) status = check2DBlockGeometry(block);
  if (!succeeded(status)) return status;
  frame.setImage(block);
  frame.netSpeed = netSpeed;
  return ErrorStatus();
}

ErrorStatus CameraImpl::capture2D(Frame2DImpl& frame, unsigned int timeoutMs) {
  return capture2DOfType(kImageType2D, frame, timeoutMs);
}

ErrorStatus CameraImpl::capture3D(Frame3DImpl& frame, unsigned int timeoutMs) {
  ImageBlock block;
  double netSpeed = 0;
  ErrorStatus status = captureSingleImage(kImageTypeDepth, block, timeoutMs, netSpeed);
  if (succeeded(status)) status = checkBlockGeometry(block, kDepthBytesPerPixel);
  // Must precede setDepth(), which takes the intrinsics from the cache. If this read fails, the
  // capture fails and the received depth image is dropped.
  if (succeeded(status)) status = refreshIntrinsicsAfterCapture();
  if (!succeeded(status)) return status;
  frame.setDepth(block, intrinsics.camera3D, unit);
  frame.netSpeed = netSpeed;
  return ErrorStatus();
}

ErrorStatus CameraImpl::capture3DWithNormal(Frame3DImpl& frame, unsigned int timeoutMs) {
  // These models get a plain depth capture, and the call still reports success, so success does
  // not imply that the frame received normals.
  if (isModel(info.model, 2) || isModel(info.model, 3)) return capture3D(frame, timeoutMs);
  std::vector<ImageBlock> blocks(2);
  double netSpeed = 0;
  ErrorStatus status =
      captureMultipleImages(kImageTypeDepthAndNormals, blocks, timeoutMs, netSpeed);
  if (succeeded(status)) status = checkBlocksGeometry(blocks, kXyzBytesPerPixel);
  if (succeeded(status)) status = refreshIntrinsicsAfterCapture();
  if (!succeeded(status)) return status;
  frame.setDepthAndNormals(blocks[0], blocks[1], intrinsics.camera3D, unit);
  frame.netSpeed = netSpeed;
  return ErrorStatus();
}

// Makes two separate captures and joins them in one frame. Each is given the full timeoutMs, so
// with 3000 the two exchanges may together wait for about 6000 ms. The exposure mode must be
// readable, or the call fails before capturing anything.
ErrorStatus CameraImpl::captureCombined(Frame2DAnd3DImpl& frame, unsigned int timeoutMs,
                                        bool withNormals, const char* exposureModeName,
                                        int threeDFirstMode, int twoDImageType) {
  int exposureMode = 0;
  const UserSet& userSet = userSetManager.currentUserSet();
  ErrorStatus status = userSet.getEnumValue(exposureModeName, exposureMode);
  if (!succeeded(status)) return status;
  // Models without this setting acquire as in the fast mode (1).
  int flashMode = 1;
  if (!succeeded(userSet.getEnumValue(scanning2d_setting::FlashAcquisitionMode::name, flashMode))) {
    // Assigned again so that the fallback does not depend on what the failed read left in the
    // variable.
    flashMode = 1;
  }

  auto frame2D = std::make_shared<Frame2DImpl>();
  auto frame3D = std::make_shared<Frame3DImpl>();
  auto capture2DPart = [&]() { return capture2DOfType(twoDImageType, *frame2D, timeoutMs); };
  auto capture3DPart = [&]() {
    return withNormals ? capture3DWithNormal(*frame3D, timeoutMs) : capture3D(*frame3D, timeoutMs);
  };
  // With threeDFirstMode 3, exposure mode 3 and flash mode 1 capture 3D first; exposure mode 3
  // with flash mode 2, or exposure mode 1, captures 2D first. The second part is skipped when the
  // first fails.
  if (exposureMode == threeDFirstMode && flashMode == 1) {
    status = capture3DPart();
    if (succeeded(status)) status = capture2DPart();
  } else {
    status = capture2DPart();
    if (succeeded(status)) status = capture3DPart();
  }
  // The 3D part has already refreshed the intrinsics, but the 2D part may have run after it, so
  // they are read once more for the joined frame.
  if (succeeded(status)) status = refreshIntrinsicsAfterCapture();
  if (!succeeded(status)) return status;
  frame.setFrames(frame2D, frame3D, intrinsics);
  frame.netSpeed = frame3D->netSpeed > frame2D->netSpeed ? frame3D->netSpeed : frame2D->netSpeed;
  return ErrorStatus();
}

ErrorStatus CameraImpl::capture2DAnd3D(Frame2DAnd3DImpl& frame, unsigned int timeoutMs,
                                       bool withNormals) {
  return captureCombined(frame, timeoutMs, withNormals, scanning2d_setting::ExposureMode::name, 3,
                         kImageType2D);
}

ErrorStatus CameraImpl::captureDepthSource2D(Frame2DImpl& frame, unsigned int timeoutMs) {
  if (!hasExternal2DCamera()) {
    return ErrorStatus(ErrorStatus::STATUS_NOT_SUPPORTED, kNoExternal2DCameraMessage);
  }
  return capture2DOfType(kImageTypeDepthSource2D, frame, timeoutMs);
}

// Uses its own exposure setting, whose 3D-first value is 1 rather than the 3 of capture2DAnd3D(),
// and does not offer normals.
ErrorStatus CameraImpl::captureDepthSource2DAnd3D(Frame2DAnd3DImpl& frame, unsigned int timeoutMs) {
  if (!hasExternal2DCamera()) {
    return ErrorStatus(ErrorStatus::STATUS_NOT_SUPPORTED, kNoExternal2DCameraMessage);
  }
  return captureCombined(frame, timeoutMs, false, scanning2d_setting::DepthSourceExposureMode::name,
                         1, kImageTypeDepthSource2D);
}

ErrorStatus CameraImpl::captureStereo2D(Frame2DImpl& left, Frame2DImpl& right, bool isRectified,
                                        unsigned int timeoutMs) {
  if (versionBelow(info.firmwareVersion, kStereoFirmware)) {
    return ErrorStatus(ErrorStatus::STATUS_NOT_SUPPORTED, firmwareTooOldMessage(kStereoFirmware));
  }
  // Types 1, 3 and 4 deliver both kinds of stereo image, type 6 only the unrectified ones. Thus
  // type 6 with isRectified set is refused before any request is sent.
  const bool stereo =
      cam3dType == 1 || cam3dType == 3 || cam3dType == 4 || (cam3dType == 6 && !isRectified);
  if (!stereo) return ErrorStatus(ErrorStatus::STATUS_NOT_SUPPORTED, kNotStereoMessage);
  std::vector<ImageBlock> blocks(2);
  double netSpeed = 0;
  ErrorStatus status =
      captureMultipleImages(isRectified ? kImageTypeStereoRectified : kImageTypeStereoUnrectified,
                            blocks, timeoutMs, netSpeed);
  if (succeeded(status)) status = check2DBlocksGeometry(blocks);
  if (!succeeded(status)) return status;
  // The order of the blocks in the reply decides the side: first left, then right. Both come from
  // one exchange and therefore share one net speed.
  left.setImage(blocks[0]);
  right.setImage(blocks[1]);
  left.netSpeed = netSpeed;
  right.netSpeed = netSpeed;
  return ErrorStatus();
}

}  // namespace orbisk
}  // namespace vantrel
