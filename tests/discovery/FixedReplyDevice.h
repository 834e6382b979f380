#pragma once

// A discovery device that allocates nothing while it answers: it sends the same bytes, prepared
// before it starts, to every request. Tests that force one allocation of a reply's size to fail
// (AllocationFailure.h) need a device that does not make that allocation itself.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "link/DiscoverySocket.h"

namespace discovery_test {

// A JSON object's text with blanks before its closing brace, to exactly `length` bytes (at least
// its own): a reply of an unusual length, whose copy is the one allocation of its size.
inline std::string paddedObjectText(const std::string& objectText, size_t length) {
  std::string text = objectText;
  if (length > text.size()) text.insert(text.size() - 1, length - text.size(), ' ');
  return text;
}

// Listens on every local address and answers from there, so its replies come from 127.0.0.1.
class FixedReplyDevice {
 public:
  explicit FixedReplyDevice(std::string reply) : reply_(std::move(reply)) {
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    const int one = 1;
    ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(vantrel::orbisk::kDiscoveryRequestPort);
    if (socket_ >= 0 && ::bind(socket_, reinterpret_cast<sockaddr*>(&any), sizeof(any)) == 0) {
      thread_ = std::thread(&FixedReplyDevice::run, this);
    }
  }
  ~FixedReplyDevice() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (socket_ >= 0) ::close(socket_);
  }
  FixedReplyDevice(const FixedReplyDevice&) = delete;
  FixedReplyDevice& operator=(const FixedReplyDevice&) = delete;

  bool started() const { return thread_.joinable(); }

 private:
  void run() {
    const size_t expected = sizeof(vantrel::orbisk::kDiscoveryRequest) - 1;
    char request[64];
    while (!stopping_) {
      pollfd ready{socket_, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;  // the time-out only looks at stopping_ again
      sockaddr_in from{};
      socklen_t fromLength = sizeof(from);
      const ssize_t received = ::recvfrom(socket_, request, sizeof(request), MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (received == static_cast<ssize_t>(expected) &&
          std::memcmp(request, vantrel::orbisk::kDiscoveryRequest, expected) == 0) {
        ::sendto(socket_, reply_.data(), reply_.size(), 0, reinterpret_cast<sockaddr*>(&from),
                 fromLength);
      }
    }
  }

  const std::string reply_;
  int socket_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace discovery_test
