#include "legacy/LegacyDeviceDescription.h"

#include <exception>
#include <tuple>

#include "legacy/LegacyReplyReading.h"
#include "link/DeviceDescriptions.h"
#include "link/ModelTable.h"
#include "link/ProtocolVocabulary.h"
#include "link/StatusMessages.h"

namespace vantrel {
namespace api {

namespace vocab = orbisk::vocab;

namespace {

constexpr size_t kLensValueCount = 4;
constexpr size_t kDistortionCount = 5;
constexpr uint32_t kPortMask = 0xFFFF;

}  // namespace

OrbiskDeviceInfo parseDeviceInfo(const Json::Value& value) {
  if (value.isNull() || value[vocab::kIsVirtual].asBool()) return OrbiskDeviceInfo();
  OrbiskDeviceInfo info;
  info.id = value[vocab::kOrbiskId].asString();
  info.model = orbisk::modelNameFromCode(value[vocab::kModel].asInt());
  info.hardwareVersion = value[vocab::kCamVersion].asString();
  info.firmwareVersion = value[vocab::kVersion].asString();
  info.ipAddress = value[vocab::kIpAddress].asString();
  info.port = static_cast<uint16_t>(value[vocab::kPort].asUInt() & kPortMask);
  const std::string ownName = value[vocab::kModelName].asString();
  if (!ownName.empty()) info.model = ownName;
  return info;
}

bool readCameraIntri(const Json::Value& value, CameraIntri& camera) {
  const Json::Value& lens = value[vocab::kIntrinsic];
  const Json::Value& distortion = value[vocab::kDistCoefficients];
  if (!lens.isArray() || lens.size() != kLensValueCount || !distortion.isArray() ||
      distortion.size() != kDistortionCount) {
    return false;
  }
  CameraIntri read;
  read.fx = lens[0].asDouble();
  read.fy = lens[1].asDouble();
  read.cx = lens[2].asDouble();
  read.cy = lens[3].asDouble();
  for (Json::ArrayIndex i = 0; i < kDistortionCount; ++i)
    read.distortion[i] = distortion[i].asDouble();
  camera = read;
  return true;
}

void rotationFromQuaternion(double w, double x, double y, double z, double rotation[3][3]) {
  rotation[0][0] = 1 - 2 * y * y - 2 * z * z;
  rotation[0][1] = 2 * x * y - 2 * z * w;
  rotation[0][2] = 2 * x * z + 2 * y * w;
  rotation[1][0] = 2 * x * y + 2 * z * w;
  rotation[1][1] = 1 - 2 * x * x - 2 * z * z;
  rotation[1][2] = 2 * y * z - 2 * x * w;
  rotation[2][0] = 2 * x * z - 2 * y * w;
  rotation[2][1] = 2 * y * z + 2 * x * w;
  rotation[2][2] = 1 - 2 * x * x - 2 * y * y;
}

orbisk::Version parseVersionString(const std::string& text) { return orbisk::parseVersion(text); }

bool isFirmwareSupported(const std::string& version) {
  // A text without three numbers parses as 0.0.0, which is below every supported version.
  const orbisk::Version device = parseVersionString(version);
  const orbisk::Version supported = parseVersionString(kSupportedFirmwareText);
  return std::tie(device.major, device.minor, device.patch) >=
         std::tie(supported.major, supported.minor, supported.patch);
}

bool isCameraFirmwareSupported(const std::string& version) {
  const orbisk::Version device = parseVersionString(version);
  const orbisk::Version supported = parseVersionString(kSupportedFirmwareText);
  return device.major > supported.major ||
         (device.major == supported.major && device.minor >= supported.minor);
}

OrbiskDeviceInfo parseDiscoveryReply(const std::string& senderAddress, const std::string& text,
                                     bool& ok) {
  ok = false;
  Json::Value document;
  if (!parseLegacyJson(text.data(), text.data() + text.size(), document)) return OrbiskDeviceInfo();
  OrbiskDeviceInfo info;
  if (!convertReply([&]() { info = parseDeviceInfo(document); })) return OrbiskDeviceInfo();
  if (info.id.empty()) return OrbiskDeviceInfo();
  if (info.ipAddress.empty()) info.ipAddress = senderAddress;
  ok = true;
  return info;
}

std::vector<OrbiskDeviceInfo> enumerateDevices(uint16_t replyPort, uint16_t requestPort,
                                               orbisk::DiscoveryTiming timing) {
  std::vector<orbisk::DiscoveryReply> replies;
  try {
    orbisk::DiscoverySocket socket(replyPort, timing);
    if (!socket.bindReuse()) return {};
    replies = socket.discover(requestPort);
  } catch (const std::exception&) {
    // No socket, or no thread for the cycle's broadcasts: nothing was found.
    return {};
  }
  std::vector<OrbiskDeviceInfo> devices;
  for (const auto& reply : replies) {
    bool ok = false;
    OrbiskDeviceInfo info = parseDiscoveryReply(reply.first, reply.second, ok);
    if (ok) devices.push_back(std::move(info));
  }
  return devices;
}

std::string cameraApiInformation() {
  return "Orbisk API V" + std::string(kSupportedFirmwareText) + " " + orbisk::buildDate() +
         ". Copyright (c) Vantrel. All rights reserved.";
}

std::string profilerApiInformation() {
  return "Orbisk API V" + std::string(kSupportedFirmwareText) + " " + orbisk::buildDate() +
         ". (c) Vantrel.";
}

}  // namespace api
}  // namespace vantrel
