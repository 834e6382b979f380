/*
 * Turns device operations into JSON requests over one client and their replies into a status and
 * values. A request built by legacyCommand normally goes through exchange, which checks the
 * connection, then through sendRequest and requestRaw, and readLegacyReply judges the answer. The
 * connect methods check the address, open the client, read the device description and compare the
 * firmware with what is supported; a failure after opening closes the connection again. The fetch
 * methods fill the caches deviceInfo and intrinsics, and do so only once a reply has proved
 * usable.
 */
#include "legacy/OrbiskDeviceImpl.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "camera/IntrinsicsReply.h"
#include "legacy/LegacyDeviceDescription.h"
#include "legacy/LegacyReplyReading.h"
#include "link/ProtocolVocabulary.h"
#include "link/StatusMessages.h"
#include "link/ThreadStarter.h"

namespace vantrel {
namespace api {

namespace vocab = orbisk::vocab;

namespace {

// Both limits are themselves allowed, so port 0 is refused and 65535 accepted.
constexpr int kPortMinimum = 1;
constexpr int kPortMaximum = 65535;

// The two opening texts end in a space because the next sentence is appended directly. The camera
// and profiler paths each pass their own opening down, so that shared code reports in the right
// words.
constexpr char kCameraConnectFailed[] = "Failed to connect to the Orbisk Industrial 3D Camera. ";
constexpr char kProfilerConnectFailed[] = "Failed to connect to the camera. ";
constexpr char kInvalidIpText[] = "IP Address is invalid.";
constexpr char kNetworkText[] = "Please check the network connection.";

// The prefix must bring its own trailing space, as the connect openings do.
std::string firmwareRefusal(const char* prefix) {
  return std::string(prefix) + "Only camera with firmware above V" + kSupportedFirmwareText +
         " is supported in this SDK. Please use Orbisk Viewer to upgrade.";
}

}  // namespace

ErrorStatus readFailed(const std::string& text) {
  return ErrorStatus(ErrorStatus::STATUS_READ_FAILED, text);
}

ErrorStatus writeFailed(const std::string& text) {
  return ErrorStatus(ErrorStatus::STATUS_WRITE_FAILED, text);
}

// client_ is const, so this one client serves the object for its whole life; connecting again
// reuses it and does not replace it.
OrbiskDeviceImpl::OrbiskDeviceImpl() : client_(std::make_shared<ZmqClientImpl>()) {}

bool OrbiskDeviceImpl::isConnected() const { return client_->isConnected(); }

ErrorStatus OrbiskDeviceImpl::checkConnection() const {
  if (isConnected()) return ErrorStatus();
  return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE, kInvalidDeviceMessage);
}

std::string OrbiskDeviceImpl::requestRaw(const Json::Value& request) {
  // The socket keeps the receive time-out it has; the 1000 ms passed here is not applied.
  return client_->requestReplyString(writeLegacyRequest(request), false,
                                     ZmqClientImpl::kDefaultTimeoutMs);
}

// Makes no connection check. exchange adds one, while updateLightIndicator calls this directly and
// relies on the reply being judged here.
bool OrbiskDeviceImpl::sendRequest(const Json::Value& request, Json::Value& reply,
                                   std::string& text) {
  return readLegacyReply(requestRaw(request), reply, text);
}

// A missing connection gives STATUS_INVALID_DEVICE whatever failureCode says, and then reply is
// left untouched. So a caller passing STATUS_READ_FAILED can tell "not connected" (-1) from
// "request failed" (-2).
ErrorStatus OrbiskDeviceImpl::exchange(const Json::Value& request, int failureCode,
                                       Json::Value& reply) {
  const ErrorStatus connection = checkConnection();
  if (!succeeded(connection)) return connection;
  std::string text;
  if (!sendRequest(request, reply, text)) return ErrorStatus(failureCode, text);
  return ErrorStatus();
}

// For commands whose reply holds nothing the caller wants: it is still read and judged, so a
// failure is reported, and then dropped.
ErrorStatus OrbiskDeviceImpl::exchange(const Json::Value& request, int failureCode) {
  Json::Value reply;
  return exchange(request, failureCode, reply);
}

ErrorStatus OrbiskDeviceImpl::getCameraParam(const std::string& name, Json::Value& value) {
  Json::Value request = legacyCommand(vocab::kCmdGetCameraParams);
  request[vocab::kPropertyName] = name;
  Json::Value reply;
  const ErrorStatus status = exchange(request, ErrorStatus::STATUS_READ_FAILED, reply);
  if (!succeeded(status)) return status;
  // The const reference matters: looking up a missing member through it gives null, while the
  // non-const operator would insert the member into reply. value is assigned only after a
  // successful exchange.
  const Json::Value& constReply = reply;
  value = constReply[vocab::kPropertyValue];
  return status;
}

ErrorStatus OrbiskDeviceImpl::setCameraParam(const std::string& name, const Json::Value& value) {
  Json::Value request = legacyCommand(vocab::kCmdSetCameraParams);
  request[vocab::kPropertyName] = name;
  request[vocab::kPropertyValue] = value;
  return exchange(request, ErrorStatus::STATUS_WRITE_FAILED);
}

ErrorStatus OrbiskDeviceImpl::getCameraConfig(Json::Value& reply) {
  return exchange(legacyCommand(vocab::kCmdGetCameraConfig), ErrorStatus::STATUS_READ_FAILED,
                  reply);
}

ErrorStatus OrbiskDeviceImpl::setCameraConfig(const Json::Value& config, bool persistent) {
  Json::Value request = legacyCommand(vocab::kCmdSetCameraConfig);
  request[vocab::kCameraConfig] = config;
  // The flag travels beside the configuration in the request, not inside it.
  request[vocab::kPersistent] = persistent;
  return exchange(request, ErrorStatus::STATUS_WRITE_FAILED);
}

// Picks one member out of a reply already fetched, without talking to the device. With two configs
// and a current index of 1, the result is configs[1][key]; an index of 2 or -1 gives null and
// still succeeds.
ErrorStatus OrbiskDeviceImpl::readCurrentConfigValue(const Json::Value& reply,
                                                     const std::string& key, Json::Value& value) {
  // Collected in a local first, so that value keeps its old content when the conversion fails.
  Json::Value found;
  const bool read = convertReply([&]() {
    const Json::Value& config = reply[vocab::kCameraConfig];
    const Json::Value& configs = config[vocab::kConfigs];
    // A missing index is null, which asInt turns into 0, so the first element is taken. An index
    // that cannot be converted throws, even when configs is missing, because this line runs before
    // that test.
    const int index = config[vocab::kCurrentIdx].asInt();
    // A return here leaves just the lambda, with found still null: absence is a valid answer. The
    // throw below is what marks a wrong shape as a failed read.
    if (configs.isNull()) return;
    if (!configs.isArray()) throw std::runtime_error("camera_config.configs is not an array");
    // The sign is tested first, so the casts to the unsigned ArrayIndex work on a value that is
    // zero or more.
    if (index < 0 || static_cast<Json::ArrayIndex>(index) >= configs.size()) return;
    found = configs[static_cast<Json::ArrayIndex>(index)][key];
  });
  if (!read) return readFailed();
  value = found;
  return ErrorStatus();
}

ErrorStatus OrbiskDeviceImpl::updateLightIndicator(uint8_t status, uint8_t type) {
  Json::Value request = legacyCommand(vocab::kCmdUpdateLightIndicator);
  // The uint8_t values are promoted to int and so travel as JSON numbers, not as characters.
  request[vocab::kLightIndicatorStatus] = status;
  request[vocab::kLightIndicatorType] = type;
  Json::Value reply;
  std::string text;
  if (!sendRequest(request, reply, text)) return readFailed(text);
  return ErrorStatus();
}

// Opens the client and words the failure: a refused port and a failed connect both end in the
// network text plus errorText, while a thread that cannot start returns its own reason.
ErrorStatus OrbiskDeviceImpl::connectClient(const std::string& ipAddress, int port, int timeoutMs,
                                            const char* opening) {
  std::string errorText;
  // A port outside the TCP range would be cut to another device port: refused instead.
  if (port < kPortMinimum || port > kPortMaximum) {
    // The leading space separates this from kNetworkText, giving "Please check the network
    // connection. Invalid port: 70000." Cut to 16 bits, 70000 would have become port 4464.
    errorText = " Invalid port: " + std::to_string(port) + ".";
  } else {
    // Another device, or the same one changed meanwhile: its profile count is read afresh.
    knownProfileLineCount = kUnknownProfileLineCount;
    try {
      if (client_->connect(ipAddress, timeoutMs, errorText, static_cast<unsigned short>(port))) {
        return ErrorStatus();
      }
    } catch (const ThreadStartFailure& failure) {
      // The network advice is left out, because the cause is a thread on this host and not the
      // connection.
      return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE, std::string(opening) + failure.what());
    }
  }
  return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE,
                     std::string(opening) + kNetworkText + errorText);
}

void OrbiskDeviceImpl::disconnect() { client_->disconnect(); }

// A malformed address is refused before the client is touched, so a connection that is already
// open stays as it was.
ErrorStatus OrbiskDeviceImpl::connectCamera(const std::string& ipAddress, int port, int timeoutMs) {
  if (!orbisk::isValidIPv4(ipAddress)) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE,
                       std::string(kCameraConnectFailed) + kInvalidIpText);
  }
  OrbiskDeviceInfo info;
  DeviceIntri intri;
  ErrorStatus status = connectClient(ipAddress, port, timeoutMs, kCameraConnectFailed);
  // The order of the operands counts: nothing is fetched unless the client connected, and the
  // intrinsics are asked for only after the description. Whichever read fails, its own reason is
  // replaced by the general network text.
  if (succeeded(status) &&
      (!succeeded(fetchDeviceInfo(info)) || !succeeded(fetchDeviceIntri(intri)))) {
    status = ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE,
                         std::string(kCameraConnectFailed) + kNetworkText);
  }
  if (!succeeded(status)) {
    disconnect();
    return status;
  }
  // info is certainly filled here, since a failed fetch has already returned. The client is still
  // open, hence the disconnect before refusing.
  if (!isCameraFirmwareSupported(info.firmwareVersion)) {
    disconnect();
    return ErrorStatus(ErrorStatus::STATUS_FIRMWARE_NOT_SUPPORTED,
                       firmwareRefusal(kCameraConnectFailed));
  }
  // Comes last, so the 10000 ms apply to the requests after the connect and not to the two reads
  // above. The profiler path has no such step.
  client_->setReceiveTimeout(kCameraReceiveTimeoutMs);
  return ErrorStatus();
}

// Shared by both connectProfiler overloads. Unlike a camera, a profiler is not asked for
// intrinsics.
ErrorStatus OrbiskDeviceImpl::connectProfilerClient(const std::string& ipAddress, int port,
                                                    int timeoutMs, OrbiskDeviceInfo& info) {
  ErrorStatus status = connectClient(ipAddress, port, timeoutMs, kProfilerConnectFailed);
  if (succeeded(status) && !succeeded(fetchDeviceInfo(info))) {
    status = ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE,
                         std::string(kProfilerConnectFailed) + kNetworkText);
  }
  if (!succeeded(status)) disconnect();
  return status;
}

// With just an address the firmware is known only after the device has answered, so the connection
// is opened first and dropped again if the version is refused.
ErrorStatus OrbiskDeviceImpl::connectProfiler(const std::string& ipAddress, int port,
                                              int timeoutMs) {
  if (!orbisk::isValidIPv4(ipAddress)) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE,
                       std::string(kProfilerConnectFailed) + kInvalidIpText);
  }
  OrbiskDeviceInfo info;
  const ErrorStatus status = connectProfilerClient(ipAddress, port, timeoutMs, info);
  if (!succeeded(status)) return status;
  if (!isFirmwareSupported(info.firmwareVersion)) {
    disconnect();
    return ErrorStatus(ErrorStatus::STATUS_FIRMWARE_NOT_SUPPORTED,
                       firmwareRefusal(kProfilerConnectFailed));
  }
  return ErrorStatus();
}

// The description already names the firmware, so an unsupported version is refused with no
// connection attempt, and an open connection is left alone. The local info merely satisfies the
// shared helper; the description read from the device stays in deviceInfo.
ErrorStatus OrbiskDeviceImpl::connectProfiler(const OrbiskDeviceInfo& description, int timeoutMs) {
  if (!orbisk::isValidIPv4(description.ipAddress)) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE,
                       std::string(kProfilerConnectFailed) + kInvalidIpText);
  }
  if (!isFirmwareSupported(description.firmwareVersion)) {
    return ErrorStatus(ErrorStatus::STATUS_FIRMWARE_NOT_SUPPORTED,
                       firmwareRefusal(kProfilerConnectFailed));
  }
  OrbiskDeviceInfo info;
  return connectProfilerClient(description.ipAddress, description.port, timeoutMs, info);
}

ErrorStatus OrbiskDeviceImpl::fetchDeviceInfo(OrbiskDeviceInfo& info) {
  Json::Value reply;
  ErrorStatus status =
      exchange(legacyCommand(vocab::kCmdGetCameraInfo), ErrorStatus::STATUS_READ_FAILED, reply);
  // Parsed into a local, so that a half-converted description reaches neither info nor the cache.
  // On failure info is reset to defaults, while deviceInfo keeps the last good description.
  OrbiskDeviceInfo read;
  const Json::Value& constReply = reply;
  if (succeeded(status) &&
      !convertReply([&]() { read = parseDeviceInfo(constReply[vocab::kCameraInfo]); })) {
    status = readFailed();
  }
  if (!succeeded(status)) {
    info = OrbiskDeviceInfo();
    return status;
  }
  // A device that reports no address gets the endpoint the client is connected to; this must
  // precede the two copies below so that both carry it.
  if (read.ipAddress.empty()) read.ipAddress = client_->currentEndpoint();
  info = read;
  deviceInfo = read;
  return ErrorStatus();
}

// The cache changes only when both cameras and the pose between them were read. Use intri only on
// success: a reply with a bad part may leave it partly filled.
ErrorStatus OrbiskDeviceImpl::fetchDeviceIntri(DeviceIntri& intri) {
  Json::Value reply;
  const ErrorStatus status =
      exchange(legacyCommand(vocab::kCmdGetGroupIntri), ErrorStatus::STATUS_READ_FAILED, reply);
  if (!succeeded(status)) {
    intri = DeviceIntri();
    return status;
  }
  const Json::Value& constReply = reply;
  // Starts false so that an exception during conversion counts as invalid too; that is why the
  // result of convertReply is not looked at. The && chain stops at the first unusable part.
  bool valid = false;
  orbisk::Transformation pose;
  // camera_intri of another type than an object is as unusable as a missing one.
  convertReply([&]() {
    const Json::Value& groups = constReply[vocab::kCameraIntri];
    valid = readCameraIntri(groups[vocab::kIntrinsic3dCamera], intri.depthCamera) &&
            readCameraIntri(groups[vocab::kIntrinsic2dCamera], intri.textureCamera) &&
            orbisk::poseArrayToTransformation(groups[vocab::kIntrinsicCam3dInCam2d], pose);
  });
  if (!valid)
    return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE, orbisk::kInvalidIntrinsicsMessage);
  // Copies the nine rotation values row after row: index 7, for example, is row 2, column 1 (2 * 3
  // + 1).
  std::copy(&pose.rotation[0][0], &pose.rotation[0][0] + 9, &intri.rotation[0][0]);
  std::copy(std::begin(pose.translation), std::end(pose.translation), intri.translation);
  intrinsics = intri;
  return ErrorStatus();
}

}  // namespace api
}  // namespace vantrel
