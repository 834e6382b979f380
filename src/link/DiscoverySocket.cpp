/*
 * Runs UDP discovery cycles in which two threads share one socket: a background sender repeats the
 * request while the calling thread polls for replies. discover() starts the sender, gathers the
 * first reply of each sender in a map keyed by address and port, then joins the thread and turns
 * the map into the result. The sending flag is guarded by a mutex; the replies, lastError_ and
 * lastNewSender_ need none, as the sender thread does not touch them.
 */
#include "link/DiscoverySocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "link/ThreadStarter.h"

namespace vantrel {
namespace orbisk {
namespace {

using Clock = std::chrono::steady_clock;

// The sender thread of a cycle: it broadcasts at once and then every interval until stopped.
// It lives on the cycle's stack and uses it, so its owner stops and joins it on every way out of
// the cycle, an exception included (a joinable thread destroyed would end the process).
class BroadcastSender {
 public:
  BroadcastSender() = default;
  ~BroadcastSender() { stop(); }
  BroadcastSender(const BroadcastSender&) = delete;
  BroadcastSender& operator=(const BroadcastSender&) = delete;

  // False when no thread can be had; send must outlive this object.
  template <typename Send>
  bool start(const Send& send, std::chrono::milliseconds interval) {
    // Set before the thread exists, because the loop tests the flag first and would otherwise end
    // without a single broadcast.
    setSending(true);
    try {
      thread_ =
          startBackgroundThread(BackgroundThread::kDiscoveryBroadcast, [this, &send, interval]() {
            std::unique_lock<std::mutex> lock(mutex_);
            while (sending_) {
              lock.unlock();
              send();
              lock.lock();
              // The send above runs unlocked, so stop() can clear the flag meanwhile. The
              // predicate is tested before sleeping and after each wake-up: such a stop is not
              // missed, and a spurious wake-up brings no early broadcast.
              changed_.wait_for(lock, interval, [this]() { return !sending_; });
            }
          });
    } catch (const ThreadStartFailure&) {
      return false;
    }
    return true;
  }

  // Cuts the wait between two broadcasts short and joins the thread.
  void stop() {
    setSending(false);
    if (thread_.joinable()) thread_.join();
  }

 private:
  void setSending(bool value) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sending_ = value;
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool sending_ = false;
  std::thread thread_;
};

sockaddr_in ipv4Address(uint32_t hostOrderAddress, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(hostOrderAddress);
  address.sin_port = htons(port);
  return address;
}

// The port is part of the key, so two sockets on one host count as two senders.
std::string senderKey(const sockaddr_in& sender) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &sender.sin_addr, text, sizeof(text));
  return std::string(text) + ":" + std::to_string(ntohs(sender.sin_port));
}

int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Clamped at 0 because poll() takes a negative time-out as none at all and would wait past the
  // deadline.
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

DiscoverySocket::DiscoverySocket(uint16_t port, DiscoveryTiming timing)
    : port_(port), timing_(timing), lastNewSender_(Clock::now()) {
  socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (socket_ < 0) throw std::runtime_error("Could not create socket");
  timeval timeout{};
  // Splits milliseconds into the two timeval fields: 1500 ms becomes 1 s and 500000 us.
  timeout.tv_sec = static_cast<time_t>(timing_.receiveTimeout.count() / 1000);
  timeout.tv_usec = static_cast<suseconds_t>((timing_.receiveTimeout.count() % 1000) * 1000);
  ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
}

DiscoverySocket::~DiscoverySocket() {
  if (socket_ >= 0) ::close(socket_);
}

bool DiscoverySocket::bindReuse() {
  const int reuse = 1;
  if (::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) != 0) {
    lastError_ = errno;
    return false;
  }
  const sockaddr_in local = ipv4Address(INADDR_ANY, port_);
  if (::bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
    lastError_ = errno;
    return false;
  }
  return true;
}

std::vector<DiscoveryReply> DiscoverySocket::discover(uint16_t requestPort, int wakeFd) {
  const Clock::time_point cycleStart = Clock::now();
  const Clock::time_point cycleEnd = cycleStart + timing_.maxCycleLength;
  lastNewSender_ = cycleStart;

  // Without this option the kernel refuses a send to the broadcast address.
  const int broadcast = 1;
  ::setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, &broadcast, sizeof(broadcast));
  const sockaddr_in target = ipv4Address(INADDR_BROADCAST, requestPort);
  auto sendRequest = [this, &target]() {
    const ssize_t sent = ::sendto(socket_, kDiscoveryRequest, sizeof(kDiscoveryRequest) - 1, 0,
                                  reinterpret_cast<const sockaddr*>(&target), sizeof(target));
    if (sent < 0) std::printf("sendto SOCKET_ERROR\n");
  };
  // Declared after target and sendRequest, so on an exception it is destroyed, and its thread
  // joined, before the things that thread uses.
  BroadcastSender sender;
  if (!sender.start(sendRequest, timing_.broadcastInterval)) {
    sendRequest();  // no thread to be had: this cycle broadcasts once, from here
  }

  std::map<std::string, std::string> replies;
  char buffer[kDiscoveryReplyBufferSize];
  // Both limits are tested only between receives. With the default timing, a cycle that hears
  // nobody ends through the 3000 ms poll time-out below, not through the 1000 ms quiet window.
  while (Clock::now() - lastNewSender_ < timing_.quietWindow && Clock::now() < cycleEnd) {
    pollfd fds[2] = {{socket_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int waitMs =
        std::min(static_cast<int>(timing_.receiveTimeout.count()), millisecondsUntil(cycleEnd));
    const int ready = ::poll(fds, wakeFd >= 0 ? 2 : 1, waitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      lastError_ = errno;
      break;
    }
    if (ready == 0) {
      lastError_ = EAGAIN;
      break;
    }
    // Tested before the socket, so a stop wins over a reply already queued; the descriptor is not
    // read here and stays readable.
    if (wakeFd >= 0 && (fds[1].revents & POLLIN)) break;

    sockaddr_in from{};
    socklen_t fromLength = sizeof(from);
    // MSG_TRUNC reports the datagram's full length, so an oversized reply is noticed instead of
    // being kept cut short.
    const ssize_t received = ::recvfrom(socket_, buffer, sizeof(buffer), MSG_TRUNC | MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (received < 0) {
      if (errno == EINTR) continue;
      lastError_ = errno;
      break;
    }
    // A reply of 2048 bytes still fits; one of 2049 ends the cycle, which returns what it has
    // gathered so far.
    if (static_cast<size_t>(received) > sizeof(buffer)) {
      lastError_ = EMSGSIZE;
      break;
    }
    std::string key = senderKey(from);
    // Repeated answers from a known sender neither replace the first one nor extend the quiet
    // window; nor do new senders once maxEntries is reached.
    if (replies.count(key) == 0 && replies.size() < timing_.maxEntries) {
      replies.emplace(std::move(key), std::string(buffer, static_cast<size_t>(received)));
      lastNewSender_ = Clock::now();
    }
  }

  sender.stop();

  std::vector<DiscoveryReply> result;
  result.reserve(replies.size());
  for (auto& [key, text] : replies) {
    // Cutting at the colon drops the port, so one address can appear more than once in the result.
    result.emplace_back(key.substr(0, key.find(':')), std::move(text));
  }
  return result;
}

}  // namespace orbisk
}  // namespace vantrel
