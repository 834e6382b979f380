#pragma once

// The command path: every JSON command of the parameter, camera and profiler layers goes
// through executeCommand, which checks the connection, sends the request, strips the reply
// prefix, parses the reply and turns transport failures and the reply's status members into an
// ErrorStatus.
//
// Thread safety: stateless; may be called from any thread. The client serialises exchanges.

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "link/ZmqClientImpl.h"
#include "orbisk/Common.h"

namespace vantrel {
namespace orbisk {

// Bytes of every ordinary reply before its JSON text; never interpreted.
inline constexpr size_t kReplyPrefixSize = 4;
// err_code value that makes a device-reported failure a device error (-2) instead of -11.
inline constexpr int kDeviceErrorCode = 4098;

// {"cmd": command}.
Json::Value commandRequest(const char* command);

// The member `name` of `value` when `value` is an object; null otherwise. Never inserts, so a
// reply can be read through it as it came.
const Json::Value& memberOf(const Json::Value& value, const char* name);

// Reads a reply frame into `reply` and maps it to the command's result; no exception leaves it.
using ReplyReader = std::function<ErrorStatus(std::string_view frame, Json::Value& reply)>;

// The sending half of every JSON command: -1 when the client is missing or not connected;
// otherwise the request is written and sent with the client's own receive time-out, a failed
// exchange gives -2 or -9, and the reply frame goes to readReply. No exception leaves it.
ErrorStatus sendCommand(const std::shared_ptr<ZmqClientImpl>& client, const Json::Value& request,
                        Json::Value& reply, const ReplyReader& readReply);

// Sends `request` (an object whose "cmd" names the command) and parses the reply into `reply`,
// also when the result is a failure. replyMemberName names the member object whose err_status
// decides the result; empty for all but a few profiler commands.
ErrorStatus executeCommand(const std::shared_ptr<ZmqClientImpl>& client, const Json::Value& request,
                           Json::Value& reply, const std::string& replyMemberName);
// The same, for commands whose reply carries no data.
ErrorStatus executeCommand(const std::shared_ptr<ZmqClientImpl>& client, const Json::Value& request,
                           const std::string& replyMemberName);
// executeCommand for a request that is nothing but the command, read without a reply member.
ErrorStatus runCommand(const std::shared_ptr<ZmqClientImpl>& client, const char* command,
                       Json::Value& reply);

// -15 with the message-parse prefix and `reason`.
ErrorStatus malformedReply(const std::string& reason);

// Parses the JSON text behind the 4-byte prefix of an ordinary reply frame into `reply` (also
// when the result is a failure). A frame shorter than the prefix and text that does not parse
// give -15; no exception leaves it. The callers map the reply's status members themselves.
ErrorStatus parseReplyFrame(std::string_view frame, Json::Value& reply);

// Reads an ordinary reply frame as the command path does: parseReplyFrame, then the status
// members give the result. A reply that is not an object or status members of the wrong type
// give -15 as well; no exception leaves it.
ErrorStatus parseCommandReply(std::string_view frame, Json::Value& reply,
                              const std::string& replyMemberName);

// 1 (transport): -2 "Device is disconnected, ..."; 2 (time-out): -9 "Command execution timed
// out."; anything else {0, ""}.
ErrorStatus connectionErrorStatus(int errorKind);

}  // namespace orbisk
}  // namespace vantrel
