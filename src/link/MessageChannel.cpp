/*
 * Turns a channel request into a device exchange and an ErrorStatus, and runs the sequence that
 * opens a camera's event channel. Replies pass through one chain: parseChannelCommandReply decodes
 * the frame, then channelReplyStatus maps its error members to a status. Establishment takes a
 * free port, binds it, starts the receiver thread and only then announces the port, so the
 * receiver is already listening when the device learns of it. Once start() has been called, each
 * failure goes through the receiver's stop().
 */
#include "link/MessageChannel.h"

#include <exception>
#include <memory>
#include <string>

#include "link/CommandPath.h"
#include "link/ProtocolVocabulary.h"
#include "link/StatusMessages.h"
#include "link/ThreadStarter.h"

namespace vantrel {
namespace orbisk {
namespace {

constexpr char kUnsupportedCommandText[] = "Unsupported command.";
constexpr int kUnsupportedCommandCode = 2;
constexpr char kFirmwareUnsupportedMessage[] =
    "The device firmware version does not support this method.\nPlease upgrade the firmware.";
constexpr char kEstablishFailedPrefix[] = "Failed to establish the message channel.\n";
constexpr char kEstablishFailedMessage[] =
    "Failed to establish the message channel.\nPlease contact Technical Support.";

// Throws when err_msg or err_code cannot be read as text and integer.
ErrorStatus channelReplyStatus(const Json::Value& reply) {
  if (reply.isNull()) return ErrorStatus();
  if (!reply.isObject()) return malformedReply(kNotAnObjectReason);
  // The text decides whether the reply is an error: without err_msg, or with an empty one, even a
  // nonzero err_code counts as success.
  if (!reply.isMember(vocab::kErrMsg)) return ErrorStatus();
  const std::string message = reply[vocab::kErrMsg].asString();
  if (message.empty()) return ErrorStatus();
  const Json::Value& codeMember = reply[vocab::kErrCode];
  const int code = codeMember.isNull() ? 0 : codeMember.asInt();
  // The order matters where text and code disagree: "Unsupported command." with code 2564 gives
  // STATUS_NOT_SUPPORTED, but with kDeviceErrorCode it stays a device error.
  if (code == kDeviceErrorCode) return ErrorStatus(ErrorStatus::STATUS_DEVICE_ERROR, message);
  if (message == kUnsupportedCommandText || code == kUnsupportedCommandCode) {
    return ErrorStatus(ErrorStatus::STATUS_NOT_SUPPORTED, kFirmwareUnsupportedMessage);
  }
  if (code == kChannelRefusedCode) return ErrorStatus(ErrorStatus::STATUS_CHANNEL_REFUSED, message);
  return ErrorStatus(ErrorStatus::STATUS_COMMAND_FAILED, message);
}

}  // namespace

std::string reportedHostAddress(const Json::Value& reply) {
  // A null reply counts as success in channelReplyStatus, so it can get this far and must yield
  // "".
  if (!reply.isObject() || !reply.isMember(vocab::kIp)) return std::string();
  const Json::Value& ip = reply[vocab::kIp];
  // Arrays and objects name no address.
  if (ip.isArray() || ip.isObject() || ip.isNull()) return std::string();
  return ip.asString();
}

Json::Value toggleMessageChannelRequest(bool enable, uint16_t port) {
  Json::Value request;
  request[vocab::kCmd] = vocab::kCmdToggleMessageChannel;
  request[vocab::kEnable] = enable;
  request[vocab::kPort] = port;
  request[vocab::kProtocolVersion] = 0;
  return request;
}

ErrorStatus executeChannelCommand(const std::shared_ptr<ZmqClientImpl>& client,
                                  const Json::Value& request, Json::Value& reply) {
  return sendCommand(client, request, reply, parseChannelCommandReply);
}

ErrorStatus parseChannelCommandReply(std::string_view frame, Json::Value& reply) {
  const ErrorStatus parsed = parseReplyFrame(frame, reply);
  if (parsed.code != ErrorStatus::STATUS_SUCCESS) return parsed;
  try {
    // jsoncpp throws on a failed conversion: an err_code sent as the text "2" ends as a malformed
    // reply, not as code 2.
    return channelReplyStatus(reply);
  } catch (const std::exception& error) {
    return malformedReply(error.what());
  }
}

std::string endpointHost(const std::string& endpoint) {
  const std::string scheme = "tcp://";
  if (endpoint.compare(0, scheme.size(), scheme) != 0) return std::string();
  const size_t colon = endpoint.rfind(':');
  if (colon == std::string::npos || colon < scheme.size()) return std::string();
  return endpoint.substr(scheme.size(), colon - scheme.size());
}

ErrorStatus establishMessageChannel(const std::shared_ptr<ZmqClientImpl>& client,
                                    MessageChannelReceiver& receiver) {
  const uint16_t port = findFreePort(receiver.startPort());
  // Stored before the bind, so the next search starts at this port even if the bind fails.
  receiver.setStartPort(port);
  const ErrorStatus establishFailed(ErrorStatus::STATUS_CHANNEL_ERROR, kEstablishFailedMessage);
  if (!receiver.bind(port)) return establishFailed;
  // The receiver drops messages from any peer whose address differs from this text.
  const std::string device = client ? endpointHost(client->currentEndpoint()) : std::string();
  bool started = false;
  try {
    started = receiver.start(device);
  } catch (const ThreadStartFailure& failure) {
    receiver.stop();
    return ErrorStatus(ErrorStatus::STATUS_CHANNEL_ERROR,
                       std::string(kEstablishFailedPrefix) + failure.what());
  }
  if (!started) {
    receiver.stop();
    return establishFailed;
  }

  Json::Value reply;
  const ErrorStatus status =
      executeChannelCommand(client, toggleMessageChannelRequest(true, port), reply);
  if (status.code != ErrorStatus::STATUS_SUCCESS) {
    // Besides ending the thread, stop() clears the registered callbacks once the unbind succeeds,
    // so a later attempt needs them added again.
    receiver.stop();
    return status;
  }
  const std::string host = reportedHostAddress(reply);
  if (host.empty()) return status;
  return ErrorStatus(ErrorStatus::STATUS_SUCCESS,
                     "The message channel for delivering the events of this device has been "
                     "established at " +
                         host + ":" + std::to_string(port) + ".");
}

}  // namespace orbisk
}  // namespace vantrel
