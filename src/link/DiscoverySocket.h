#pragma once

// One UDP socket that runs discovery cycles: it broadcasts "find_camera" to every device on the
// local networks and collects the JSON descriptions they send back, one per sender.
//
// Thread safety: one socket is driven by one thread at a time (its cycle starts and joins its own
// sender thread). Distinct sockets may run cycles concurrently; they share only the process-wide
// sending flag.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {
namespace orbisk {

inline constexpr char kDiscoveryRequest[] = "find_camera";
inline constexpr uint16_t kDiscoveryRequestPort = 45455;
inline constexpr uint16_t kDiscoveryReplyPort = 45454;
// The largest reply kept; a longer datagram fails its receive.
inline constexpr size_t kDiscoveryReplyBufferSize = 2048;

// Limits of one cycle. A cycle ends when no new sender has been heard for quietWindow, when one
// receive waits receiveTimeout in vain, or at the latest after maxCycleLength, so a stream of
// new senders cannot keep it open forever; at most maxEntries senders are kept per cycle.
struct DiscoveryTiming {
  std::chrono::milliseconds quietWindow{1000};
  std::chrono::milliseconds receiveTimeout{3000};
  std::chrono::milliseconds broadcastInterval{1000};
  std::chrono::milliseconds maxCycleLength{10000};
  size_t maxEntries = 1024;
};

// One answer of a cycle: the sender's IPv4 address in dotted text and the bytes it sent.
using DiscoveryReply = std::pair<std::string, std::string>;

class DiscoverySocket {
 public:
  // Creates the UDP socket with its receive time-out; throws std::runtime_error with "Could not
  // create socket" when the system refuses one.
  explicit DiscoverySocket(uint16_t port, DiscoveryTiming timing = DiscoveryTiming());
  ~DiscoverySocket();
  DiscoverySocket(const DiscoverySocket&) = delete;
  DiscoverySocket& operator=(const DiscoverySocket&) = delete;

  // Enables address reuse and binds to any local address on the socket's port; false with
  // lastError() set when either step fails.
  bool bindReuse();

  // One cycle: broadcasts the request to requestPort (repeated every broadcastInterval while the
  // cycle lasts) and returns one reply per sender in ascending order of the "ip:port" text.
  // wakeFd, when not -1, is a descriptor whose readability ends the cycle at once (used to stop
  // the discovery worker promptly). An exception from collecting the replies (no memory left)
  // leaves it after the cycle's sender thread has stopped.
  std::vector<DiscoveryReply> discover(uint16_t requestPort = kDiscoveryRequestPort,
                                       int wakeFd = -1);

  int lastError() const { return lastError_; }
  uint16_t port() const { return port_; }

 private:
  int socket_ = -1;
  uint16_t port_;
  DiscoveryTiming timing_;
  int lastError_ = 0;
  std::chrono::steady_clock::time_point lastNewSender_;
};

}  // namespace orbisk
}  // namespace vantrel
