#pragma once

// The discovery side of an emulated device: listens for "find_camera" broadcasts and answers
// each with its configured descriptions, from its own address, to the sender's address and
// port. It can also send any datagram unasked (floods, oversized or malformed replies).
//
// Only for private network namespaces or loopback: it never sends anywhere but to the address a
// request came from or to the target it is given.
//
// Thread safety: all members may be called from any thread; answers are sent on the responder's
// own thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orbisk_emulator {

class DiscoveryResponder {
 public:
  // address: the device's own IPv4 address, the source of its answers; sourcePort: the source
  // port of its answers (0: any free port); listenPort: where requests are expected.
  explicit DiscoveryResponder(std::string address, uint16_t sourcePort = 0,
                              uint16_t listenPort = 45455);
  ~DiscoveryResponder();
  DiscoveryResponder(const DiscoveryResponder&) = delete;
  DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

  // Every request is answered with each of these texts, one datagram each, in order.
  void setDescriptions(std::vector<std::string> descriptions);

  // Opens the sockets and starts answering; false when a socket cannot be opened or bound.
  bool start();
  void stop();

  // Number of "find_camera" requests received so far, and a wait for a count.
  size_t requestsReceived() const;
  bool waitForRequests(size_t count, std::chrono::milliseconds deadline) const;

  uint16_t sourcePort() const;

 private:
  void run();

  std::string address_;
  uint16_t sourcePort_;
  uint16_t listenPort_;
  int listenSocket_ = -1;
  int replySocket_ = -1;
  int wakeFd_ = -1;
  std::thread thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable requestSeen_;
  std::vector<std::string> descriptions_;
  size_t requests_ = 0;
};

}  // namespace orbisk_emulator
