#include "legacy/LegacyUserSets.h"

#include "legacy/LegacyReplyReading.h"
#include "link/ProtocolVocabulary.h"

namespace vantrel {
namespace api {

namespace vocab = orbisk::vocab;

namespace {

Json::Value command(const char* name) {
  Json::Value request(Json::objectValue);
  request[vocab::kCmd] = name;
  return request;
}

// One config-group command that names a group; a failure is a refused write (-4).
ErrorStatus sendGroupCommand(OrbiskDeviceImpl& device, const char* name, const std::string& group) {
  const ErrorStatus connection = device.checkConnection();
  if (!connection.isOK()) return connection;
  Json::Value request = command(name);
  request[vocab::kConfigName] = group;
  Json::Value reply;
  std::string text;
  if (!device.sendRequest(request, reply, text)) return writeFailed(text);
  return ErrorStatus();
}

}  // namespace

ErrorStatus getAllUserSets(OrbiskDeviceImpl& device, std::vector<std::string>& names) {
  const ErrorStatus connection = device.checkConnection();
  if (!connection.isOK()) return connection;
  names.clear();
  Json::Value reply;
  std::string text;
  if (!device.sendRequest(command(vocab::kCmdGetConfigGroup), reply, text)) {
    return readFailed(text);
  }
  const Json::Value& constReply = reply;
  std::vector<std::string> read;
  if (!convertReply([&]() {
        const Json::Value& available = constReply[vocab::kAvailableConfigNames];
        if (!available.isNull() && !available.isArray()) {
          throw std::runtime_error("available_config_names is not an array");
        }
        for (const Json::Value& name : available) read.push_back(name.asString());
      })) {
    return readFailed();
  }
  names = std::move(read);
  return ErrorStatus();
}

ErrorStatus getCurrentUserSet(OrbiskDeviceImpl& device, std::string& name) {
  name.clear();
  const ErrorStatus connection = device.checkConnection();
  if (!connection.isOK()) return connection;
  Json::Value reply;
  std::string text;
  if (!device.sendRequest(command(vocab::kCmdGetConfigGroup), reply, text)) {
    return readFailed(text);
  }
  const Json::Value& constReply = reply;
  std::string read;
  if (!convertReply([&]() { read = constReply[vocab::kCurrentConfig].asString(); })) {
    return readFailed();
  }
  name = read;
  return ErrorStatus();
}

ErrorStatus setCurrentUserSet(OrbiskDeviceImpl& device, const std::string& name) {
  return sendGroupCommand(device, vocab::kCmdSetConfigGroup, name);
}

ErrorStatus addUserSet(OrbiskDeviceImpl& device, const std::string& name) {
  const ErrorStatus connection = device.checkConnection();
  if (!connection.isOK()) return connection;
  if (name.empty()) return writeFailed("Input user set name is empty.");
  if (name.size() > kMaxUserSetNameLength) return writeFailed("Input user set name is too long.");
  const ErrorStatus added = sendGroupCommand(device, vocab::kCmdAddConfigGroup, name);
  if (!added.isOK()) return added;
  return setCurrentUserSet(device, name);
}

ErrorStatus deleteUserSet(OrbiskDeviceImpl& device, const std::string& name) {
  return sendGroupCommand(device, vocab::kCmdDeleteConfigGroup, name);
}

ErrorStatus saveAllSettingsToUserSets(OrbiskDeviceImpl& device) {
  return device.setCameraConfig(Json::Value(), true);
}

}  // namespace api
}  // namespace vantrel
