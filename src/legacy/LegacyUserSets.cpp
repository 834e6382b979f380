/*
 * Turns the user set calls into config-group commands for the device. The two readers send the
 * same command and pick different members from its reply, while selecting, adding and deleting go
 * through sendGroupCommand, which also drops the cached profile line count. Adding a set takes two
 * commands, the add and then the selection.
 */
#include "legacy/LegacyUserSets.h"

#include "legacy/LegacyReplyReading.h"
#include "link/ProtocolVocabulary.h"

namespace vantrel {
namespace api {

namespace vocab = orbisk::vocab;

namespace {

// One config-group command that names a group; a failure is a refused write (-4). Each may
// change which group is selected, and with it the profile count, so that is read afresh.
ErrorStatus sendGroupCommand(OrbiskDeviceImpl& device, const char* name, const std::string& group) {
  // Reset before the exchange, so the old count is gone even if the command fails after the device
  // has acted on it.
  device.knownProfileLineCount = OrbiskDeviceImpl::kUnknownProfileLineCount;
  Json::Value request = legacyCommand(name);
  request[vocab::kConfigName] = group;
  return device.exchange(request, ErrorStatus::STATUS_WRITE_FAILED);
}

}  // namespace

ErrorStatus getAllUserSets(OrbiskDeviceImpl& device, std::vector<std::string>& names) {
  const ErrorStatus connection = device.checkConnection();
  if (!succeeded(connection)) return connection;
  // Cleared only after the connection check: without a connection the caller's list stays as it
  // was, while any later failure leaves it empty.
  names.clear();
  Json::Value reply;
  const ErrorStatus status = device.exchange(legacyCommand(vocab::kCmdGetConfigGroup),
                                             ErrorStatus::STATUS_READ_FAILED, reply);
  if (!succeeded(status)) return status;
  // On a const Json::Value, operator[] gives null for an absent member; the non-const form would
  // insert one.
  const Json::Value& constReply = reply;
  std::vector<std::string> read;
  if (!convertReply([&]() {
        const Json::Value& available = constReply[vocab::kAvailableConfigNames];
        // An absent list counts as no user sets. Other types are rejected explicitly, since
        // iterating an object would take its member values for names.
        if (!available.isNull() && !available.isArray()) {
          throw std::runtime_error("available_config_names is not an array");
        }
        for (const Json::Value& name : available) read.push_back(name.asString());
      })) {
    return readFailed();
  }
  // Handed over only when each name has converted, so a bad entry never leaves a partial list.
  names = std::move(read);
  return ErrorStatus();
}

ErrorStatus getCurrentUserSet(OrbiskDeviceImpl& device, std::string& name) {
  name.clear();
  Json::Value reply;
  const ErrorStatus status = device.exchange(legacyCommand(vocab::kCmdGetConfigGroup),
                                             ErrorStatus::STATUS_READ_FAILED, reply);
  if (!succeeded(status)) return status;
  const Json::Value& constReply = reply;
  std::string read;
  // An absent member converts to an empty string, so success with an empty name is possible.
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
  if (!succeeded(connection)) return connection;
  if (name.empty()) return writeFailed("Input user set name is empty.");
  // size() counts bytes, not characters: 32 bytes pass, but eleven three-byte UTF-8 characters
  // make 33 and are refused.
  if (name.size() > kMaxUserSetNameLength) return writeFailed("Input user set name is too long.");
  const ErrorStatus added = sendGroupCommand(device, vocab::kCmdAddConfigGroup, name);
  if (!succeeded(added)) return added;
  // The new set also becomes the current one. If this second command fails, its status is returned
  // although the add itself succeeded.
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
