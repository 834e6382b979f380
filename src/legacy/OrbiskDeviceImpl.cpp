#include "legacy/OrbiskDeviceImpl.h"

#include <mutex>

#include "legacy/LegacyDeviceDescription.h"
#include "legacy/LegacyReplyReading.h"
#include "link/ProtocolVocabulary.h"
#include "link/StatusMessages.h"

namespace vantrel {
namespace api {

namespace vocab = orbisk::vocab;

namespace {

constexpr int kPortMinimum = 1;
constexpr int kPortMaximum = 65535;
// The quaternion and translation of the depth camera in the texture camera's frame.
constexpr Json::ArrayIndex kPoseValueCount = 7;
constexpr double kMetresToMillimetres = 1000.0;

constexpr char kCameraConnectFailed[] = "Failed to connect to the Orbisk Industrial 3D Camera. ";
constexpr char kProfilerConnectFailed[] = "Failed to connect to the camera. ";
constexpr char kInvalidIpText[] = "IP Address is invalid.";
constexpr char kNetworkText[] = "Please check the network connection.";
constexpr char kInvalidIntrinsicsText[] = "Invalid device intrinsic parameters.";

std::string firmwareRefusal(const char* prefix) {
  return std::string(prefix) + "Only camera with firmware above V" + kSupportedFirmwareText +
         " is supported in this SDK. Please use Orbisk Viewer to upgrade.";
}

Json::Value command(const char* name) {
  Json::Value request(Json::objectValue);
  request[vocab::kCmd] = name;
  return request;
}

}  // namespace

DeviceIntri resetDeviceIntri() { return DeviceIntri(); }

ErrorStatus readFailed(const std::string& text) {
  return ErrorStatus(ErrorStatus::STATUS_READ_FAILED, text);
}

ErrorStatus writeFailed(const std::string& text) {
  return ErrorStatus(ErrorStatus::STATUS_WRITE_FAILED, text);
}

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

bool OrbiskDeviceImpl::sendRequest(const Json::Value& request, Json::Value& reply,
                                   std::string& text) {
  return readLegacyReply(requestRaw(request), reply, text);
}

ErrorStatus OrbiskDeviceImpl::getCameraParam(const std::string& name, Json::Value& value) {
  const ErrorStatus connection = checkConnection();
  if (!connection.isOK()) return connection;
  Json::Value request = command(vocab::kCmdGetCameraParams);
  request[vocab::kPropertyName] = name;
  Json::Value reply;
  std::string text;
  if (!sendRequest(request, reply, text)) return readFailed(text);
  const Json::Value& constReply = reply;
  value = constReply[vocab::kPropertyValue];
  return ErrorStatus();
}

ErrorStatus OrbiskDeviceImpl::setCameraParam(const std::string& name, const Json::Value& value) {
  const ErrorStatus connection = checkConnection();
  if (!connection.isOK()) return connection;
  Json::Value request = command(vocab::kCmdSetCameraParams);
  request[vocab::kPropertyName] = name;
  request[vocab::kPropertyValue] = value;
  Json::Value reply;
  std::string text;
  if (!sendRequest(request, reply, text)) return writeFailed(text);
  return ErrorStatus();
}

ErrorStatus OrbiskDeviceImpl::getCameraConfig(Json::Value& reply) {
  const ErrorStatus connection = checkConnection();
  if (!connection.isOK()) return connection;
  std::string text;
  if (!sendRequest(command(vocab::kCmdGetCameraConfig), reply, text)) return readFailed(text);
  return ErrorStatus();
}

ErrorStatus OrbiskDeviceImpl::setCameraConfig(const Json::Value& config, bool persistent) {
  const ErrorStatus connection = checkConnection();
  if (!connection.isOK()) return connection;
  Json::Value request = command(vocab::kCmdSetCameraConfig);
  request[vocab::kCameraConfig] = config;
  request[vocab::kPersistent] = persistent;
  Json::Value reply;
  std::string text;
  if (!sendRequest(request, reply, text)) return writeFailed(text);
  return ErrorStatus();
}

ErrorStatus OrbiskDeviceImpl::readCurrentConfigValue(const Json::Value& reply,
                                                     const std::string& key, Json::Value& value) {
  Json::Value found;
  const bool read = convertReply([&]() {
    const Json::Value& config = reply[vocab::kCameraConfig];
    const Json::Value& configs = config[vocab::kConfigs];
    const int index = config[vocab::kCurrentIdx].asInt();
    if (configs.isNull()) return;
    if (!configs.isArray()) throw std::runtime_error("camera_config.configs is not an array");
    if (index < 0 || static_cast<Json::ArrayIndex>(index) >= configs.size()) return;
    found = configs[static_cast<Json::ArrayIndex>(index)][key];
  });
  if (!read) return readFailed();
  value = found;
  return ErrorStatus();
}

ErrorStatus OrbiskDeviceImpl::updateLightIndicator(uint8_t status, uint8_t type) {
  Json::Value request = command(vocab::kCmdUpdateLightIndicator);
  request[vocab::kLightIndicatorStatus] = status;
  request[vocab::kLightIndicatorType] = type;
  Json::Value reply;
  std::string text;
  if (!sendRequest(request, reply, text)) return readFailed(text);
  return ErrorStatus();
}

bool OrbiskDeviceImpl::connectClient(const std::string& ipAddress, int port, int timeoutMs,
                                     std::string& errorText) {
  // A port outside the TCP range would be cut to another device port: refused instead.
  if (port < kPortMinimum || port > kPortMaximum) {
    errorText = " Invalid port: " + std::to_string(port) + ".";
    return false;
  }
  return client_->connect(ipAddress, timeoutMs, errorText, static_cast<unsigned short>(port));
}

void OrbiskDeviceImpl::disconnectClient() {
  std::lock_guard<std::mutex> lock(client_->stateMutex);
  client_->disconnect();
}

void OrbiskDeviceImpl::disconnect() { disconnectClient(); }

ErrorStatus OrbiskDeviceImpl::connectCamera(const std::string& ipAddress, int port, int timeoutMs) {
  if (!orbisk::isValidIPv4(ipAddress)) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE,
                       std::string(kCameraConnectFailed) + kInvalidIpText);
  }
  std::string errorText;
  OrbiskDeviceInfo info;
  DeviceIntri intri;
  const bool connected = connectClient(ipAddress, port, timeoutMs, errorText) &&
                         fetchDeviceInfo(info).isOK() && fetchDeviceIntri(intri).isOK();
  if (!connected) {
    disconnectClient();
    return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE,
                       std::string(kCameraConnectFailed) + kNetworkText + errorText);
  }
  if (!isCameraFirmwareSupported(info.firmwareVersion)) {
    disconnectClient();
    return ErrorStatus(ErrorStatus::STATUS_FIRMWARE_NOT_SUPPORTED,
                       firmwareRefusal(kCameraConnectFailed));
  }
  client_->setReceiveTimeout(kCameraReceiveTimeoutMs);
  return ErrorStatus();
}

ErrorStatus OrbiskDeviceImpl::connectProfiler(const std::string& ipAddress, int port,
                                              int timeoutMs) {
  if (!orbisk::isValidIPv4(ipAddress)) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE,
                       std::string(kProfilerConnectFailed) + kInvalidIpText);
  }
  std::string errorText;
  OrbiskDeviceInfo info;
  if (!connectClient(ipAddress, port, timeoutMs, errorText) || !fetchDeviceInfo(info).isOK()) {
    disconnectClient();
    return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE,
                       std::string(kProfilerConnectFailed) + kNetworkText + errorText);
  }
  if (!isFirmwareSupported(info.firmwareVersion)) {
    disconnectClient();
    return ErrorStatus(ErrorStatus::STATUS_FIRMWARE_NOT_SUPPORTED,
                       firmwareRefusal(kProfilerConnectFailed));
  }
  return ErrorStatus();
}

ErrorStatus OrbiskDeviceImpl::connectProfiler(const OrbiskDeviceInfo& description, int timeoutMs) {
  if (!orbisk::isValidIPv4(description.ipAddress)) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE,
                       std::string(kProfilerConnectFailed) + kInvalidIpText);
  }
  if (!isFirmwareSupported(description.firmwareVersion)) {
    return ErrorStatus(ErrorStatus::STATUS_FIRMWARE_NOT_SUPPORTED,
                       firmwareRefusal(kProfilerConnectFailed));
  }
  std::string errorText;
  OrbiskDeviceInfo info;
  if (!connectClient(description.ipAddress, description.port, timeoutMs, errorText) ||
      !fetchDeviceInfo(info).isOK()) {
    disconnectClient();
    return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE,
                       std::string(kProfilerConnectFailed) + kNetworkText + errorText);
  }
  return ErrorStatus();
}

ErrorStatus OrbiskDeviceImpl::fetchDeviceInfo(OrbiskDeviceInfo& info) {
  const ErrorStatus connection = checkConnection();
  if (!connection.isOK()) {
    info = OrbiskDeviceInfo();
    return connection;
  }
  Json::Value reply;
  std::string text;
  OrbiskDeviceInfo read;
  const Json::Value& constReply = reply;
  if (!sendRequest(command(vocab::kCmdGetCameraInfo), reply, text) ||
      !convertReply([&]() { read = parseDeviceInfo(constReply[vocab::kCameraInfo]); })) {
    info = OrbiskDeviceInfo();
    return readFailed(text);
  }
  if (read.ipAddress.empty()) read.ipAddress = client_->currentEndpoint();
  info = read;
  deviceInfo = read;
  return ErrorStatus();
}

ErrorStatus OrbiskDeviceImpl::fetchDeviceIntri(DeviceIntri& intri) {
  const ErrorStatus connection = checkConnection();
  if (!connection.isOK()) {
    intri = resetDeviceIntri();
    return connection;
  }
  Json::Value reply;
  std::string text;
  if (!sendRequest(command(vocab::kCmdGetGroupIntri), reply, text)) {
    intri = resetDeviceIntri();
    return readFailed(text);
  }
  const Json::Value& constReply = reply;
  bool valid = false;
  double pose[kPoseValueCount] = {};
  // A member of the wrong type makes the intrinsics as unusable as a missing one.
  convertReply([&]() {
    const Json::Value& groups = constReply[vocab::kCameraIntri];
    if (!readCameraIntri(groups[vocab::kIntrinsic3dCamera], intri.depthCamera)) return;
    if (!readCameraIntri(groups[vocab::kIntrinsic2dCamera], intri.textureCamera)) return;
    const Json::Value& transform = groups[vocab::kIntrinsicCam3dInCam2d];
    if (!transform.isArray() || transform.size() != kPoseValueCount) return;
    for (Json::ArrayIndex i = 0; i < kPoseValueCount; ++i) pose[i] = transform[i].asDouble();
    valid = true;
  });
  if (!valid) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE, kInvalidIntrinsicsText);
  }
  for (int i = 0; i < 3; ++i) intri.translation[i] = pose[i] * kMetresToMillimetres;
  rotationFromQuaternion(pose[3], pose[4], pose[5], pose[6], intri.rotation);
  intrinsics = intri;
  return ErrorStatus();
}

}  // namespace api
}  // namespace vantrel
