#pragma once

// Requests that cameras and laser profilers make alike: the connect to the command port, the
// user name stored on the device and the heartbeat interval of the connection. The callers check
// the connection first, each with its own device-kind phrase.
//
// Thread safety: as the client's requests; any thread.

#include <memory>
#include <string>

#include "link/ZmqClientImpl.h"
#include "orbisk/Common.h"

namespace vantrel {
namespace orbisk {

// The command port of cameras and laser profilers.
inline constexpr unsigned short kCommandPort = 5577;

// Sets up the client's connection to the command port of ip, the TCP connect time-out being
// timeoutMs (at most INT_MAX); -1 "cannot connect" when the socket cannot be set up, -6 with
// kThreadStartFailedMessage when the connection's heartbeat or monitor gets no thread.
ErrorStatus connectCommandPort(ZmqClientImpl& client, const std::string& ip, unsigned timeoutMs);

// camera_info.userName of GetCameraInfo ("" when it is not a string); userName is left as it was
// when the request fails.
ErrorStatus queryDeviceUserName(const std::shared_ptr<ZmqClientImpl>& client,
                                std::string& userName);

// Hands ms to the client's heartbeat when it lies from 1000 to 3600000; otherwise -4 "Invalid
// input. The valid range is from 1000 to 3600000.".
ErrorStatus setCheckedHeartbeatInterval(ZmqClientImpl& client, unsigned int ms);

}  // namespace orbisk
}  // namespace vantrel
