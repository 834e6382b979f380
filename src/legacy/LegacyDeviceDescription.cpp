/*
 * Turns JSON self-descriptions and lens values into the older interface's records, and decides
 * which firmware is accepted. Enumeration collects the raw replies of one discovery cycle, then
 * passes each through parseDiscoveryReply, which builds on parseDeviceInfo and drops what cannot
 * be listed. Conversion errors from the JSON library are caught there, so one bad reply does not
 * end the listing.
 */
#include "legacy/LegacyDeviceDescription.h"

#include <algorithm>
#include <exception>
#include <iterator>

#include "camera/IntrinsicsReply.h"
#include "legacy/LegacyReplyReading.h"
#include "link/DeviceDescriptions.h"
#include "link/ModelTable.h"
#include "link/ProtocolVocabulary.h"
#include "link/StatusMessages.h"
#include "orbisk/ApiVersion.h"

namespace vantrel {
namespace api {

namespace vocab = orbisk::vocab;

OrbiskDeviceInfo parseDeviceInfo(const Json::Value& value) {
  if (value.isNull() || value[vocab::kIsVirtual].asBool()) return OrbiskDeviceInfo();
  OrbiskDeviceInfo info;
  info.id = value[vocab::kOrbiskId].asString();
  info.model = orbisk::modelNameFromCode(value[vocab::kModel].asInt());
  info.hardwareVersion = value[vocab::kCamVersion].asString();
  info.firmwareVersion = value[vocab::kVersion].asString();
  info.ipAddress = value[vocab::kIpAddress].asString();
  info.port = static_cast<uint16_t>(value[vocab::kPort].asUInt());
  // A name sent by the device takes precedence over the one looked up from its model code.
  const std::string ownName = value[vocab::kModelName].asString();
  if (!ownName.empty()) info.model = ownName;
  return info;
}

bool readCameraIntri(const Json::Value& value, CameraIntri& camera) {
  orbisk::LensIntrinsics lens;
  // Parsing into a local first keeps camera whole: it is written only after both lists were
  // accepted.
  if (!orbisk::parseLensIntrinsics(value, lens)) return false;
  camera.fx = lens.fx;
  camera.fy = lens.fy;
  camera.cx = lens.cx;
  camera.cy = lens.cy;
  std::copy(std::begin(lens.distortion), std::end(lens.distortion), camera.distortion);
  return true;
}

bool isFirmwareSupported(const std::string& version) {
  // A text without three numbers parses as 0.0.0, which is below every supported version.
  return !orbisk::versionBelow(orbisk::parseVersion(version), kSupportedFirmware);
}

// Unlike isFirmwareSupported, accepts "2.4.0": major and minor match and the patch is not
// compared. "3.0.0" passes on its major number alone, while "2.3.9" fails.
bool isCameraFirmwareSupported(const std::string& version) {
  const orbisk::Version device = orbisk::parseVersion(version);
  return device.major > kSupportedFirmware.major ||
         (device.major == kSupportedFirmware.major && device.minor >= kSupportedFirmware.minor);
}

OrbiskDeviceInfo parseDiscoveryReply(const std::string& senderAddress, const std::string& text,
                                     bool& ok) {
  ok = false;
  Json::Value document;
  if (!parseLegacyJson(text.data(), text.data() + text.size(), document)) return OrbiskDeviceInfo();
  OrbiskDeviceInfo info;
  if (!convertReply([&]() { info = parseDeviceInfo(document); })) return OrbiskDeviceInfo();
  // This also drops null documents and virtual devices, for which parseDeviceInfo returns the
  // empty record.
  if (info.id.empty()) return OrbiskDeviceInfo();
  if (info.ipAddress.empty()) info.ipAddress = senderAddress;
  ok = true;
  return info;
}

std::vector<OrbiskDeviceInfo> enumerateDevices(uint16_t replyPort, uint16_t requestPort,
                                               orbisk::DiscoveryTiming timing) {
  std::vector<orbisk::DiscoveryReply> replies;
  try {
    // The socket lives only inside the try block, so it is gone before the replies are parsed.
    orbisk::DiscoverySocket socket(replyPort, timing);
    if (!socket.bindReuse()) return {};
    replies = socket.discover(requestPort);
  } catch (const std::exception&) {
    // No socket, or no thread for the cycle's broadcasts: nothing was found.
    return {};
  }
  std::vector<OrbiskDeviceInfo> devices;
  // Replies are not merged here: each one that parses adds an entry.
  for (const auto& reply : replies) {
    bool ok = false;
    OrbiskDeviceInfo info = parseDiscoveryReply(reply.first, reply.second, ok);
    if (ok) devices.push_back(std::move(info));
  }
  return devices;
}

std::string cameraApiInformation() { return orbisk::getApiVersionInfo(); }

std::string profilerApiInformation() {
  return "Orbisk API V" + orbisk::apiVersion() + " " + orbisk::buildDate() + ". (c) Vantrel.";
}

}  // namespace api
}  // namespace vantrel
