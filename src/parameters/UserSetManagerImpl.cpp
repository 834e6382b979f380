/*
 * Turns user-set operations into device commands sent through the shared client. The commands
 * first ask the implementation of `current` whether the device is connected, then check their
 * input, and only then send a request. File operations move the whole camera_config document
 * between the device and UserSetFile, while reloading acts on `current` alone.
 */
#include "parameters/UserSetManagerImpl.h"

#include <utility>

#include "link/CommandPath.h"
#include "link/ProtocolVocabulary.h"
#include "parameters/SettingImpl.h"
#include "parameters/UserSetFactory.h"
#include "parameters/UserSetFile.h"
#include "parameters/UserSetName.h"
#include "parameters/UserSetReplies.h"

namespace vantrel {
namespace orbisk {

// Both initialisers read the parameter `client`, not the member, so it must not be moved into the
// member: `current` would then be created with an empty pointer.
UserSetManagerImpl::UserSetManagerImpl(std::shared_ptr<ZmqClientImpl> client)
    : client(client), current(UserSetFactory::createUserSet(client)) {}

ErrorStatus UserSetManagerImpl::getAllUserSetNames(std::vector<std::string>& names) const {
  ErrorStatus status = UserSetFactory::implOf(current).checkConnected();
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  // Cleared only after the connection check: without a connection the caller's list stays as it
  // was, while any later failure leaves it empty.
  names.clear();
  status = guardReplyHandling([&]() {
    Json::Value reply;
    ErrorStatus sent = executeCommand(client, commandRequest(vocab::kCmdGetConfigGroup), reply, "");
    if (sent.code != ErrorStatus::STATUS_SUCCESS) return sent;
    return configGroupNames(reply, names);
  });
  // configGroupNames may have appended some names before it met a malformed element; a partial
  // list must not reach the caller.
  if (status.code != ErrorStatus::STATUS_SUCCESS) names.clear();
  return status;
}

ErrorStatus UserSetManagerImpl::sendNameCommand(const char* command,
                                                const std::string& name) const {
  ErrorStatus status = UserSetFactory::implOf(current).checkConnected();
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  std::string normalized;
  status = validateUserSetName(name, normalized);
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  Json::Value request = commandRequest(command);
  // The trimmed name is sent, so "  A" reaches the device as "A".
  request[vocab::kConfigName] = normalized;
  return executeCommand(client, request, "");
}

ErrorStatus UserSetManagerImpl::addUserSet(const std::string& name) const {
  ErrorStatus status = sendNameCommand(vocab::kCmdAddConfigGroup, name);
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  // sendNameCommand trims the same input again in the same way, so the select names the group just
  // added. If the select fails, its status is returned and the add is not undone here.
  return selectUserSet(name);
}

ErrorStatus UserSetManagerImpl::deleteUserSet(const std::string& name) const {
  return sendNameCommand(vocab::kCmdDeleteConfigGroup, name);
}

ErrorStatus UserSetManagerImpl::selectUserSet(const std::string& name) const {
  return sendNameCommand(vocab::kCmdSetConfigGroup, name);
}

ErrorStatus UserSetManagerImpl::saveToFile(const std::string& path) const {
  ErrorStatus status = UserSetFactory::implOf(current).checkConnected();
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  Json::Value reply;
  status = executeCommand(client, commandRequest(vocab::kCmdGetCameraConfig), reply, "");
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  return saveUserSetFile(memberOf(reply, vocab::kCameraConfig), path);
}

ErrorStatus UserSetManagerImpl::loadFromFile(const std::string& path) const {
  ErrorStatus status = UserSetFactory::implOf(current).checkConnected();
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  Json::Value document;
  // The file is read and checked in full before the request is built, so a file that fails its
  // checks sends nothing to the device.
  status = loadUserSetFile(path, document);
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  Json::Value request = commandRequest(vocab::kCmdSetCameraConfig);
  request[vocab::kCameraConfig] = std::move(document);
  return executeCommand(client, request, "");
}

ErrorStatus UserSetManagerImpl::reloadCurrentUserSet() {
  // Reloads inside the existing object instead of assigning a new UserSet, so references to
  // `current` still refer to the set in use.
  return UserSetFactory::implOf(current).loadParameters();
}

}  // namespace orbisk
}  // namespace vantrel
