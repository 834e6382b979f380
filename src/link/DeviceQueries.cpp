/*
 * Implements the connect, user-name and heartbeat requests as thin steps over the client, each
 * reporting through an ErrorStatus. Only the user name query goes through the JSON command path;
 * the other two act on the client directly.
 */
#include "link/DeviceQueries.h"

#include <json/value.h>

#include <climits>

#include "link/CommandPath.h"
#include "link/ProtocolVocabulary.h"
#include "link/StatusMessages.h"
#include "link/ThreadStarter.h"

namespace vantrel {
namespace orbisk {
namespace {

constexpr unsigned int kMinHeartbeatMs = 1000;
constexpr unsigned int kMaxHeartbeatMs = 3600000;

}  // namespace

ErrorStatus connectCommandPort(ZmqClientImpl& client, const std::string& ip, unsigned timeoutMs) {
  std::string clientError;
  // Clamped before the cast because a larger unsigned value does not fit in an int: 4294967295
  // becomes 2147483647, not a negative time-out.
  const int connectTimeout = timeoutMs > INT_MAX ? INT_MAX : static_cast<int>(timeoutMs);
  try {
    if (!client.connect(ip, connectTimeout, clientError, kCommandPort)) {
      return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE, cannotConnectMessage());
    }
  } catch (const ThreadStartFailure&) {
    return threadStartFailedStatus();
  }
  return ErrorStatus();
}

ErrorStatus queryDeviceUserName(const std::shared_ptr<ZmqClientImpl>& client,
                                std::string& userName) {
  Json::Value reply;
  const ErrorStatus status = runCommand(client, vocab::kCmdGetCameraInfo, reply);
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  // memberOf gives null for anything that is not an object, so a reply without camera_info falls
  // through to the empty name.
  const Json::Value& name = memberOf(memberOf(reply, vocab::kCameraInfo), vocab::kUserName);
  userName = name.isString() ? name.asString() : std::string();
  return ErrorStatus();
}

ErrorStatus setCheckedHeartbeatInterval(ZmqClientImpl& client, unsigned int ms) {
  // Both limits are accepted; 999 is refused before the heartbeat is touched, so its interval
  // stays.
  if (ms < kMinHeartbeatMs || ms > kMaxHeartbeatMs) {
    return ErrorStatus(ErrorStatus::STATUS_OUT_OF_RANGE,
                       "Invalid input. The valid range is from " + std::to_string(kMinHeartbeatMs) +
                           " to " + std::to_string(kMaxHeartbeatMs) + ".");
  }
  client.heartbeat.setInterval(ms);
  return ErrorStatus();
}

}  // namespace orbisk
}  // namespace vantrel
