#pragma once

// Opening and closing a camera's event channel on the device: the ToggleMessageChannel request,
// its reply mapping, and the establishment that binds the host's port, starts the receiver and
// announces the port to the device.
//
// Thread safety: stateless; the client serialises exchanges. establishMessageChannel must not
// run twice at once for one receiver.

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "link/MessageChannelReceiver.h"
#include "link/ZmqClientImpl.h"
#include "orbisk/Common.h"

namespace vantrel {
namespace orbisk {

// err_code with which a device refuses to open the channel.
inline constexpr int kChannelRefusedCode = 2564;

// {"cmd": "ToggleMessageChannel", "enable": enable, "port": port, "protocol_version": 0}.
Json::Value toggleMessageChannelRequest(bool enable, uint16_t port);

// Sends a channel request on the client and maps the reply: -1 not connected, -2/-9 transport,
// -15 unreadable reply, -2 (4098), -3 (unsupported command), -19 (2564), -11 other refusals.
ErrorStatus executeChannelCommand(const std::shared_ptr<ZmqClientImpl>& client,
                                  const Json::Value& request, Json::Value& reply);

// Reads the reply frame of a channel request (4-byte prefix, JSON text) into `reply` and maps
// it as executeChannelCommand does; no exception leaves it.
ErrorStatus parseChannelCommandReply(std::string_view frame, Json::Value& reply);

// The reply's "ip" as text when it is a non-empty scalar; "" for arrays, objects and null.
std::string reportedHostAddress(const Json::Value& reply);

// Binds the first free port from the receiver's start port, starts the receiver (accepting the
// device's own address only) and announces the port. On success the message names the host
// address the device reported, or is empty; on failure nothing is left running.
ErrorStatus establishMessageChannel(const std::shared_ptr<ZmqClientImpl>& client,
                                    MessageChannelReceiver& receiver);

// The host part of "tcp://host:port"; "" when the text has no such form.
std::string endpointHost(const std::string& endpoint);

}  // namespace orbisk
}  // namespace vantrel
