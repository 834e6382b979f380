/*
 * Wraps the ZeroMQ calls of the event channel's server socket and turns their failures into status
 * codes. The constructor creates context and socket together or throws; bind, receiveMultipart,
 * sendAck and unbind then record their outcome in status_, which is atomic so that it can be read
 * without the socket lock. The frames from receiveMultipart go back into sendAck, which reuses
 * their envelope to reach the sender. findFreePort finds a port through trial binds on short-lived
 * contexts of their own.
 */
#include "link/ChannelServerSocket.h"

#include <zmq.h>

#include <cerrno>
#include <iostream>
#include <zmq.hpp>

namespace vantrel {
namespace orbisk {
namespace {

// isPortInUse reports this port as taken without a probe, so a search that finds 47999 busy goes
// on to 48001.
constexpr uint16_t kNeverUsedPort = 48000;
constexpr int kIoThreads = 1;
constexpr int kMaxSockets = 1023;

void check(int rc) {
  // zmq::error_t reads the current ZeroMQ error number when constructed, so it must be created
  // before another ZeroMQ call can change that number.
  if (rc != 0) throw zmq::error_t();
}

template <typename T>
void setOption(void* socket, int option, T value) {
  // ZeroMQ checks the size of the value, so T must be the type the option expects: int64_t for
  // ZMQ_MAXMSGSIZE, int for the others set here.
  check(zmq_setsockopt(socket, option, &value, sizeof(value)));
}

std::string tcpEndpoint(uint16_t port) { return "tcp://*:" + std::to_string(port); }

void* newContext() {
  void* context = zmq_ctx_new();
  if (context == nullptr) throw zmq::error_t();
  if (zmq_ctx_set(context, ZMQ_IO_THREADS, kIoThreads) != 0 ||
      zmq_ctx_set(context, ZMQ_MAX_SOCKETS, kMaxSockets) != 0) {
    const zmq::error_t error;
    zmq_ctx_term(context);
    throw error;
  }
  return context;
}

// Closes a socket without waiting for unsent messages: nothing may hold up a teardown.
void closeAtOnce(void* socket) {
  // With a linger period, zmq_ctx_term would block until unsent messages had gone out or the
  // period had passed.
  const int linger = 0;
  zmq_setsockopt(socket, ZMQ_LINGER, &linger, sizeof(linger));
  zmq_close(socket);
}

}  // namespace

ChannelServerSocket::ChannelServerSocket() {
  context_ = newContext();
  socket_ = zmq_socket(context_, ZMQ_ROUTER);
  if (socket_ == nullptr) {
    const zmq::error_t error;
    // The destructor does not run when a constructor throws, so the context has to be ended here.
    zmq_ctx_term(context_);
    throw error;
  }
}

ChannelServerSocket::~ChannelServerSocket() {
  // The socket must be closed first, because zmq_ctx_term waits until the context has no open
  // sockets.
  closeAtOnce(socket_);
  zmq_ctx_term(context_);
}

void ChannelServerSocket::bind(uint16_t port) {
  try {
    setOption<int>(socket_, ZMQ_TCP_KEEPALIVE, 1);
    // A silent peer is given up after about 60 seconds: 10 idle, then 10 probes 5 seconds apart.
    setOption<int>(socket_, ZMQ_TCP_KEEPALIVE_CNT, 10);
    setOption<int>(socket_, ZMQ_TCP_KEEPALIVE_IDLE, 10);
    setOption<int>(socket_, ZMQ_TCP_KEEPALIVE_INTVL, 5);
    setOption<int>(socket_, ZMQ_RCVTIMEO, kChannelReceiveTimeoutMs);
    // The channel accepts connections from anywhere: an oversized message must not cost memory.
    setOption<int64_t>(socket_, ZMQ_MAXMSGSIZE, kChannelMaxMessageSize);
    boundPort_ = port;
    check(zmq_bind(socket_, tcpEndpoint(port).c_str()));
    status_ = kChannelSocketOk;
  } catch (const zmq::error_t& error) {
    status_ = error.num() == EADDRINUSE ? kChannelSocketAddressInUse : kChannelSocketError;
  }
}

ChannelMessage ChannelServerSocket::receiveMultipart() {
  // The lock is held while waiting for a message, so a sendAck on another thread may wait up to
  // the receive time-out.
  std::lock_guard<std::mutex> lock(socketMutex_);
  ChannelMessage message;
  while (true) {
    zmq_msg_t frame;
    zmq_msg_init(&frame);
    if (zmq_msg_recv(&frame, socket_, 0) < 0) {
      // The error number is saved before zmq_msg_close, which could overwrite it.
      const int error = zmq_errno();
      zmq_msg_close(&frame);
      // Frames already collected are dropped, so callers get a whole message or none.
      message = ChannelMessage();
      if (error == EAGAIN) {
        status_ = kChannelSocketWouldBlock;
      } else {
        status_ = kChannelSocketError;
        std::cerr << "\nFailed to receive event messages. Please contact Technical Support."
                  << std::endl;
      }
      return message;
    }
    status_ = kChannelSocketOk;
    if (message.frames.empty()) {
      const char* peer = zmq_msg_gets(&frame, "Peer-Address");
      if (peer != nullptr) message.peerAddress = peer;
    }
    message.frames.emplace_back(static_cast<const char*>(zmq_msg_data(&frame)),
                                zmq_msg_size(&frame));
    const bool more = zmq_msg_more(&frame) != 0;
    zmq_msg_close(&frame);
    if (!more) return message;
  }
}

bool ChannelServerSocket::sendAck(const std::vector<std::string>& received,
                                  const std::string& ack) {
  std::lock_guard<std::mutex> lock(socketMutex_);
  // For received frames {id, "", payload} the envelope is 2: id and "" go out with ZMQ_SNDMORE,
  // then ack as the last frame. With no received frames, ack is sent alone.
  const size_t envelope = received.empty() ? 0 : received.size() - 1;
  for (size_t i = 0; i <= envelope; ++i) {
    const std::string& bytes = i < envelope ? received[i] : ack;
    const int flags = i < envelope ? ZMQ_SNDMORE : 0;
    if (zmq_send(socket_, bytes.data(), bytes.size(), flags) < 0) {
      if (zmq_errno() == EAGAIN) {
        status_ = kChannelSocketWouldBlock;
      } else {
        status_ = kChannelSocketError;
        std::cerr << "\nFailed to send event ack messages. Please contact Technical Support."
                  << std::endl;
      }
      return false;
    }
    status_ = kChannelSocketOk;
  }
  return true;
}

void ChannelServerSocket::unbind() {
  char endpoint[1024] = {};
  size_t size = sizeof(endpoint);
  // The bind used a wildcard address, so ZeroMQ is asked for the endpoint as it resolved it.
  if (zmq_getsockopt(socket_, ZMQ_LAST_ENDPOINT, endpoint, &size) != 0 ||
      zmq_unbind(socket_, endpoint) != 0) {
    status_ = kChannelSocketError;
    return;
  }
  status_ = kChannelSocketOk;
}

bool isPortInUse(uint16_t port) {
  if (port == kNeverUsedPort) return true;
  void* context = zmq_ctx_new();
  if (context == nullptr) return zmq_errno() == EADDRINUSE;
  int error = 0;
  if (zmq_ctx_set(context, ZMQ_IO_THREADS, kIoThreads) != 0 ||
      zmq_ctx_set(context, ZMQ_MAX_SOCKETS, kMaxSockets) != 0) {
    error = zmq_errno();
  } else if (void* probe = zmq_socket(context, ZMQ_REP); probe == nullptr) {
    error = zmq_errno();
  } else {
    // The error is read before the probe is closed. Only EADDRINUSE counts as in use; another
    // failure gives false.
    if (zmq_bind(probe, tcpEndpoint(port).c_str()) != 0) error = zmq_errno();
    closeAtOnce(probe);
  }
  zmq_ctx_term(context);
  return error == EADDRINUSE;
}

uint16_t findFreePort(uint16_t startPort) {
  uint16_t port = startPort;
  // Every port is probed at most once; port 0 would mean "any port" and is never announced.
  for (uint32_t probes = 0; probes < 65535 && (port == 0 || isPortInUse(port)); ++probes) {
    // The 16-bit port wraps from 65535 to 0, which the loop condition skips, and the search goes
    // on at 1.
    ++port;
  }
  return port;
}

}  // namespace orbisk
}  // namespace vantrel
