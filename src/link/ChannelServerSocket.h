#pragma once

// The host's end of a camera's event channel: a ZeroMQ ROUTER socket that the device connects
// to, with bind, multipart receive, acknowledgement send and unbind, and the search for a free
// TCP port to bind. Each operation reports its outcome in status() instead of throwing.
//
// Thread safety: receiveMultipart and sendAck serialise on the socket lock and may run on any
// thread; bind and unbind take no lock and must not overlap a receive or send (the receiver
// binds before it starts its thread and unbinds after joining it).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vantrel {
namespace orbisk {

// Outcome of the last operation of a ChannelServerSocket.
enum ChannelSocketStatus {
  kChannelSocketOk = 0,
  kChannelSocketError = 1,       // a ZeroMQ error other than the two below
  kChannelSocketWouldBlock = 2,  // receive time-out, or a send that would block
  kChannelSocketAddressInUse = 3,
};

// The largest inbound event message accepted; a peer that sends a larger one is disconnected.
inline constexpr int64_t kChannelMaxMessageSize = 64 * 1024;
inline constexpr int kChannelReceiveTimeoutMs = 1000;

// One received multipart message: the routing envelope frames, then the payload as the last
// frame; peerAddress is the IP address of the TCP peer it came from ("" when unknown).
struct ChannelMessage {
  std::vector<std::string> frames;
  std::string peerAddress;
};

class ChannelServerSocket {
 public:
  // Creates the context (1 I/O thread, at most 1023 sockets) and the ROUTER socket; throws
  // zmq::error_t when either cannot be created.
  ChannelServerSocket();
  // Closes the socket without waiting for unsent acknowledgements, then ends the context.
  ~ChannelServerSocket();
  ChannelServerSocket(const ChannelServerSocket&) = delete;
  ChannelServerSocket& operator=(const ChannelServerSocket&) = delete;

  // Sets keep-alive and the 1000 ms receive time-out, then binds "tcp://*:<port>".
  void bind(uint16_t port);
  // One whole message, or no frames after the receive time-out or an error.
  ChannelMessage receiveMultipart();
  // Sends every frame of `received` but the last (the envelope) and then `ack`.
  bool sendAck(const std::vector<std::string>& received, const std::string& ack);
  // Unbinds the last bound endpoint.
  void unbind();

  int status() const { return status_; }
  uint16_t boundPort() const { return boundPort_; }

 private:
  std::mutex socketMutex_;
  std::atomic<uint16_t> boundPort_{0};
  void* context_ = nullptr;
  void* socket_ = nullptr;
  std::atomic<int> status_{kChannelSocketOk};
};

// True when binding the port fails because it is in use; port 48000 always counts as in use.
bool isPortInUse(uint16_t port);
// The first port from startPort upwards that isPortInUse reports free.
uint16_t findFreePort(uint16_t startPort);

}  // namespace orbisk
}  // namespace vantrel
