/*
 * Sends a JSON command through the request client and reduces the exchange to one ErrorStatus.
 * executeCommand checks the client, writes the request as text, waits for the reply frame and
 * hands it to parseCommandReply. That has parseReplyFrame strip the prefix and parse the JSON,
 * then reads the status members the device put in the reply. Exceptions on the way are caught and
 * come back as parse errors built by malformedReply, so callers look at the status alone.
 */
#include "link/CommandPath.h"

#include <json/json.h>

#include <exception>
#include <string>

#include "link/ProtocolVocabulary.h"
#include "link/StatusMessages.h"

namespace vantrel {
namespace orbisk {
namespace {

// What a too-short reply reports: the reply prefix is missing.
constexpr char kShortReplyReason[] = "invalid string position";
constexpr char kNotAnObjectReason[] = "the reply is not a JSON object";

// The status that a parsed reply carries. jsoncpp throws for a status member that cannot be
// converted; the caller turns that into a parse error.
ErrorStatus replyStatus(const Json::Value& reply, const std::string& replyMemberName) {
  if (!reply.isObject()) return malformedReply(kNotAnObjectReason);
  // The command's own status is checked first and wins over the general error message and code. An
  // empty name, or a reply without that member, skips this check.
  if (!replyMemberName.empty() && reply.isMember(replyMemberName)) {
    const Json::Value& member = reply[replyMemberName];
    if (member.isObject() && member.isMember(vocab::kErrStatus) &&
        !member[vocab::kErrStatus].asBool()) {
      std::string message = "Failed to execute " + replyMemberName + ".";
      // For a member "X" whose status is false and an error message "busy", the text is "Failed to
      // execute X. busy"; without a message it ends after the full stop.
      if (reply.isMember(vocab::kErrMsg)) message += " " + reply[vocab::kErrMsg].asString();
      return ErrorStatus(ErrorStatus::STATUS_COMMAND_FAILED, message);
    }
  }
  if (reply.isMember(vocab::kErrMsg)) {
    const std::string message = reply[vocab::kErrMsg].asString();
    // An empty message means no error, whatever the code says; the code is only read to sort a
    // failure into one of two kinds.
    if (!message.empty()) {
      // On a const value, operator[] gives a null value for a missing member and inserts nothing,
      // so a reply without a code counts as 0.
      const Json::Value& code = reply[vocab::kErrCode];
      const int errorCode = code.isNull() ? 0 : code.asInt();
      return ErrorStatus(errorCode == kDeviceErrorCode ? ErrorStatus::STATUS_DEVICE_ERROR
                                                       : ErrorStatus::STATUS_COMMAND_FAILED,
                         message);
    }
  }
  return ErrorStatus();
}

}  // namespace

ErrorStatus malformedReply(const std::string& reason) {
  return ErrorStatus(ErrorStatus::STATUS_MESSAGE_PARSE_ERROR, kMessageParseErrorPrefix + reason);
}

Json::Value commandRequest(const char* command) {
  Json::Value request(Json::objectValue);
  request[vocab::kCmd] = command;
  return request;
}

// Looks a member up without throwing: a value that is not an object and a missing name both give
// the shared null. Otherwise the result refers into value, which must outlive it.
const Json::Value& memberOf(const Json::Value& value, const char* name) {
  static const Json::Value null;
  if (!value.isObject()) return null;
  const Json::Value* found = value.find(name, name + std::char_traits<char>::length(name));
  return found ? *found : null;
}

ErrorStatus connectionErrorStatus(int errorKind) {
  switch (errorKind) {
    case RequestOutcome::kTransport:
      return ErrorStatus(ErrorStatus::STATUS_DEVICE_ERROR, kDisconnectedMessage);
    case RequestOutcome::kTimeout:
      return ErrorStatus(ErrorStatus::STATUS_TIMEOUT, kTimedOutMessage);
    default:
      // Other kinds map to success, so a caller must pass only the kind of an exchange that
      // failed.
      return ErrorStatus();
  }
}

ErrorStatus executeCommand(const std::shared_ptr<ZmqClientImpl>& client, const Json::Value& request,
                           Json::Value& reply, const std::string& replyMemberName) {
  if (!client) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE, invalidDeviceMessage(kDeviceKindDevice));
  }
  // A client that exists but is not connected gives the same status as no client, and nothing is
  // sent.
  if (!client->isConnected()) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE, invalidDeviceMessage(kDeviceKindDevice));
  }
  try {
    const std::string text = Json::writeString(Json::StreamWriterBuilder(), request);
    RequestOutcome outcome;
    const std::shared_ptr<const ReceivedMessage> frame =
        client->requestReplyMessage(text, false, ZmqClientImpl::kDefaultTimeoutMs, outcome);
    // The outcome is checked before frame is dereferenced, since a failed exchange has no reply to
    // parse.
    if (outcome.errorKind != RequestOutcome::kNone) {
      // Every failed exchange is a transport error or a time-out; nothing else reaches here.
      return connectionErrorStatus(outcome.errorKind);
    }
    return parseCommandReply(frame->bytes(), reply, replyMemberName);
  } catch (const std::exception& error) {
    // Writing the request can fail only for want of memory.
    return malformedReply(error.what());
  }
}

ErrorStatus parseReplyFrame(std::string_view frame, Json::Value& reply) {
  try {
    // A reply without content (also a zero-length frame) is never success.
    if (frame.size() < kReplyPrefixSize) return malformedReply(kShortReplyReason);

    // A frame of exactly the prefix size leaves an empty text here, which the parser rejects, so
    // it too ends as a parse error.
    const char* begin = frame.data() + kReplyPrefixSize;
    const char* end = frame.data() + frame.size();
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (!reader->parse(begin, end, &reply, &errors)) return malformedReply(errors);
    return ErrorStatus();
  } catch (const std::exception& error) {
    // jsoncpp throws for documents nested too deeply.
    return malformedReply(error.what());
  }
}

ErrorStatus parseCommandReply(std::string_view frame, Json::Value& reply,
                              const std::string& replyMemberName) {
  // The reply is filled before its status is judged, so after a command failure the caller can
  // still read what the device sent.
  const ErrorStatus parsed = parseReplyFrame(frame, reply);
  if (parsed.code != ErrorStatus::STATUS_SUCCESS) return parsed;
  try {
    return replyStatus(reply, replyMemberName);
  } catch (const std::exception& error) {
    // jsoncpp throws for status members of the wrong type.
    return malformedReply(error.what());
  }
}

ErrorStatus executeCommand(const std::shared_ptr<ZmqClientImpl>& client, const Json::Value& request,
                           const std::string& replyMemberName) {
  // For callers that need only the status: the reply is parsed and checked as usual, then
  // discarded.
  Json::Value reply;
  return executeCommand(client, request, reply, replyMemberName);
}

ErrorStatus runCommand(const std::shared_ptr<ZmqClientImpl>& client, const char* command,
                       Json::Value& reply) {
  // With an empty member name no per-command status is looked up; a non-empty general error
  // message alone marks the parsed reply as failed.
  return executeCommand(client, commandRequest(command), reply, "");
}

}  // namespace orbisk
}  // namespace vantrel
