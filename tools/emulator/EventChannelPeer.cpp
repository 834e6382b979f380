/*
 * Plays the device's side of an event channel over a ZeroMQ DEALER socket. The toggle handler
 * turns a host's request into connect() or disconnect(); after that send() and receive() exchange
 * multipart messages on the socket. One mutex covers every use of the socket, because ZeroMQ
 * sockets must not be used by several threads at once. A null socket_ means disconnected, and
 * send() and receive() then return at once with a failure or nothing.
 */
#include "emulator/EventChannelPeer.h"

#include <json/value.h>
#include <json/writer.h>
#include <zmq.h>

namespace orbisk_emulator {

EventChannelPeer::EventChannelPeer(std::string deviceAddress)
    : deviceAddress_(std::move(deviceAddress)), context_(zmq_ctx_new()) {}

EventChannelPeer::~EventChannelPeer() {
  // The socket has to be closed first: zmq_ctx_term blocks for as long as a socket of the context
  // is open.
  disconnect();
  if (context_ != nullptr) zmq_ctx_term(context_);
}

bool EventChannelPeer::connected() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return socket_ != nullptr;
}

bool EventChannelPeer::connect(const std::string& hostAddress, uint16_t port) {
  std::lock_guard<std::mutex> lock(mutex_);
  disconnectLocked();
  if (context_ == nullptr) return false;
  socket_ = zmq_socket(context_, ZMQ_DEALER);
  if (socket_ == nullptr) return false;
  // With no linger, closing the socket drops unsent messages, so ending the context does not wait
  // for a host that has gone.
  const int linger = 0;
  zmq_setsockopt(socket_, ZMQ_LINGER, &linger, sizeof(linger));
  // "source;destination": the connection leaves from the device's own address, as it would on
  // a network; on loopback the kernel would otherwise pick 127.0.0.1.
  const std::string endpoint =
      "tcp://" + deviceAddress_ + ":0;" + hostAddress + ":" + std::to_string(port);
  // Source port 0 leaves the local port to the system. zmq_connect returns before the TCP
  // connection is made, so success means the endpoint was accepted, not that the host is
  // listening.
  if (zmq_connect(socket_, endpoint.c_str()) != 0) {
    disconnectLocked();
    return false;
  }
  return true;
}

void EventChannelPeer::disconnect() {
  std::lock_guard<std::mutex> lock(mutex_);
  disconnectLocked();
}

// Expects the lock to be held. connect() calls this instead of disconnect(), which would lock the
// non-recursive mutex a second time.
void EventChannelPeer::disconnectLocked() {
  if (socket_ == nullptr) return;
  zmq_close(socket_);
  socket_ = nullptr;
}

bool EventChannelPeer::send(const std::string& payload, const std::vector<std::string>& envelope) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (socket_ == nullptr) return false;
  // ZMQ_SNDMORE ties the frames together: the host gets envelope and payload as one message.
  for (const std::string& frame : envelope) {
    if (zmq_send(socket_, frame.data(), frame.size(), ZMQ_SNDMORE) < 0) return false;
  }
  return zmq_send(socket_, payload.data(), payload.size(), 0) >= 0;
}

std::optional<std::vector<std::string>> EventChannelPeer::receive(
    std::chrono::milliseconds timeout) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (socket_ == nullptr) return std::nullopt;
  // The lock is held during the wait, so other calls on this peer block until a message arrives or
  // the timeout ends.
  zmq_pollitem_t item{socket_, 0, ZMQ_POLLIN, 0};
  if (zmq_poll(&item, 1, static_cast<long>(timeout.count())) <= 0) return std::nullopt;
  std::vector<std::string> frames;
  while (true) {
    zmq_msg_t frame;
    zmq_msg_init(&frame);
    if (zmq_msg_recv(&frame, socket_, 0) < 0) {
      zmq_msg_close(&frame);
      return std::nullopt;
    }
    frames.emplace_back(static_cast<const char*>(zmq_msg_data(&frame)), zmq_msg_size(&frame));
    // The flag belongs to this frame and must be read before the frame is closed. ZeroMQ delivers
    // a multipart message whole, so the remaining frames are already there.
    const bool more = zmq_msg_more(&frame) != 0;
    zmq_msg_close(&frame);
    if (!more) return frames;
  }
}

std::string EventChannelPeer::eventText(int32_t eventId, int64_t requestId, int32_t eventFlags,
                                        int64_t timestamp, int64_t frameId) {
  Json::Value event;
  event["event_flags"] = eventFlags;
  event["request_id"] = Json::Int64(requestId);
  event["event_id"] = eventId;
  event["timestamp"] = Json::Int64(timestamp);
  event["frame_id"] = Json::Int64(frameId);
  return Json::writeString(Json::StreamWriterBuilder(), event);
}

DeviceEmulator::Handler toggleMessageChannelHandler(std::shared_ptr<EventChannelPeer> peer,
                                                    std::string hostAddress,
                                                    std::string reportedIp) {
  return [peer, hostAddress, reportedIp](const Json::Value& request, const std::string&) {
    // A missing member reads as null, which is no boolean and no number, so it is refused. The
    // type is tested before the value is converted. "port" matters just when enabling: 70000 is
    // refused then, but ignored when "enable" is false.
    const Json::Value& enable = request["enable"];
    const Json::Value& port = request["port"];
    // Port 0 is no port a host listens on.
    if (!enable.isBool() ||
        (enable.asBool() && (!port.isUInt() || port.asUInt() == 0 || port.asUInt() > 65535))) {
      return Reply::error("Invalid event channel request.", 1);
    }
    if (enable.asBool()) {
      // connect() drops the earlier connection first, so after this error the channel is down,
      // whereas a request refused above leaves it as it was.
      if (!peer->connect(hostAddress, static_cast<uint16_t>(port.asUInt()))) {
        return Reply::error("cannot connect the event channel", 2564);
      }
    } else {
      peer->disconnect();
    }
    Json::Value members(Json::objectValue);
    if (!reportedIp.empty()) members["ip"] = reportedIp;
    return Reply::ok(members);
  };
}

}  // namespace orbisk_emulator
