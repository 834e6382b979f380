/*
 * Answers UDP discovery requests on a thread of its own. start() opens one socket for requests,
 * one whose bound address becomes the source of the answers, and an eventfd through which stop()
 * wakes the thread. For each matching datagram the thread counts the request, copies the current
 * descriptions and sends them to the sender. The mutex guards the count and the descriptions,
 * which callers use while the thread runs; the descriptors are closed after the thread has been
 * joined.
 */
#include "emulator/DiscoveryResponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace orbisk_emulator {
namespace {

constexpr char kRequest[] = "find_camera";

bool makeAddress(const std::string& host, uint16_t port, sockaddr_in& out) {
  out = sockaddr_in{};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  return inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1;
}

int openUdpSocket(const sockaddr_in& local, bool reuse) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return -1;
  const int one = 1;
  if (reuse) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

DiscoveryResponder::DiscoveryResponder(std::string address, uint16_t sourcePort,
                                       uint16_t listenPort)
    : address_(std::move(address)), sourcePort_(sourcePort), listenPort_(listenPort) {}

DiscoveryResponder::~DiscoveryResponder() { stop(); }

void DiscoveryResponder::setDescriptions(std::vector<std::string> descriptions) {
  std::lock_guard<std::mutex> lock(mutex_);
  descriptions_ = std::move(descriptions);
}

bool DiscoveryResponder::start() {
  if (thread_.joinable()) return true;
  sockaddr_in replyFrom{};
  if (!makeAddress(address_, sourcePort_, replyFrom)) return false;
  // Every responder of a namespace listens on the same port: address reuse lets each of them
  // receive every broadcast.
  sockaddr_in listenOn{};
  makeAddress("0.0.0.0", listenPort_, listenOn);
  listenSocket_ = openUdpSocket(listenOn, true);
  replySocket_ = openUdpSocket(replyFrom, false);
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (listenSocket_ < 0 || replySocket_ < 0 || wakeFd_ < 0) {
    // No thread runs yet, so stop() just closes whichever descriptors did open and sets all three
    // back to -1.
    stop();
    return false;
  }
  // With source port 0 the kernel picks a free port at bind. Reading it back lets sourcePort()
  // report the real one, and a later start() asks for that same port again.
  sockaddr_in bound{};
  socklen_t length = sizeof(bound);
  ::getsockname(replySocket_, reinterpret_cast<sockaddr*>(&bound), &length);
  sourcePort_ = ntohs(bound.sin_port);
  thread_ = std::thread(&DiscoveryResponder::run, this);
  return true;
}

void DiscoveryResponder::stop() {
  if (thread_.joinable()) {
    // The eventfd stays readable once written, so the thread sees the wake-up even if it has not
    // reached poll yet.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof(one));
    thread_.join();
  }
  for (int* fd : {&listenSocket_, &replySocket_, &wakeFd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

size_t DiscoveryResponder::requestsReceived() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

bool DiscoveryResponder::waitForRequests(size_t count, std::chrono::milliseconds deadline) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return requestSeen_.wait_for(lock, deadline, [&]() { return requests_ >= count; });
}

uint16_t DiscoveryResponder::sourcePort() const { return sourcePort_; }

void DiscoveryResponder::run() {
  char buffer[2048];
  while (true) {
    pollfd fds[2] = {{listenSocket_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents & POLLIN) return;
    sockaddr_in sender{};
    socklen_t senderLength = sizeof(sender);
    const ssize_t received = ::recvfrom(listenSocket_, buffer, sizeof(buffer), MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&sender), &senderLength);
    // The terminating NUL is left out: exactly 11 bytes must match, so a 12-byte datagram that
    // includes the NUL is ignored, and so is a failed receive (-1).
    if (received != static_cast<ssize_t>(sizeof(kRequest) - 1) ||
        std::memcmp(buffer, kRequest, sizeof(kRequest) - 1) != 0) {
      continue;
    }
    std::vector<std::string> descriptions;
    {
      // The copy lets the sends below run without the lock. The count rises before they start, so
      // waitForRequests() can return before the answers are out.
      std::lock_guard<std::mutex> lock(mutex_);
      ++requests_;
      descriptions = descriptions_;
    }
    requestSeen_.notify_all();
    for (const std::string& text : descriptions) {
      ::sendto(replySocket_, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&sender),
               senderLength);
    }
  }
}

}  // namespace orbisk_emulator
