// Discovery cycles against emulated devices, inside a private network namespace.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "discovery/AllocationFailure.h"
#include "discovery/FixedReplyDevice.h"
#include "discovery/PrivateNetwork.h"
#include "emulator/DiscoveryResponder.h"
#include "link/DiscoverySocket.h"

namespace vantrel {
namespace orbisk {
namespace {

using namespace std::chrono_literals;
using orbisk_emulator::DiscoveryResponder;

// The serial goes in unescaped, so it must hold no quote or backslash. cameraText("A") gives
// {"orbiskId":"A","model":8}, and the tests compare replies with such texts byte for byte.
std::string cameraText(const std::string& serial) {
  return R"({"orbiskId":")" + serial + R"(","model":8})";
}

class DiscoverySocketTest : public discovery_test::PrivateNetworkTest {
 protected:
  // The returned reference stays valid while more responders are added, because the vector moves
  // only the owning pointers; it dies when responders_ is cleared. A failed start is recorded with
  // its address but does not stop the test.
  DiscoveryResponder& addResponder(const std::string& address,
                                   std::vector<std::string> descriptions, uint16_t sourcePort = 0) {
    responders_.push_back(std::make_unique<DiscoveryResponder>(address, sourcePort));
    responders_.back()->setDescriptions(std::move(descriptions));
    EXPECT_TRUE(responders_.back()->start()) << address;
    return *responders_.back();
  }

  // Shorter waits than a real network needs; loopback answers within microseconds.
  static DiscoveryTiming fastTiming() {
    DiscoveryTiming timing;
    timing.quietWindow = 300ms;
    timing.receiveTimeout = 1000ms;
    timing.broadcastInterval = 100ms;
    return timing;
  }

  std::vector<std::unique_ptr<DiscoveryResponder>> responders_;
};

TEST_F(DiscoverySocketTest, RepliesAreOrderedByTheirSenderText) {
  // Fixed source ports make the sender texts known in advance. The responder that must come last
  // is started first, so a list in start order would not pass.
  addResponder("127.0.2.3", {cameraText("A")}, 40003);
  addResponder("127.0.2.20", {cameraText("B")}, 40020);
  DiscoverySocket socket(kDiscoveryReplyPort, fastTiming());
  ASSERT_TRUE(socket.bindReuse());
  const auto replies = socket.discover();
  ASSERT_EQ(replies.size(), 2u);
  // "127.0.2.20:40020" sorts before "127.0.2.3:40003".
  EXPECT_EQ(replies[0].first, "127.0.2.20");
  EXPECT_EQ(replies[0].second, cameraText("B"));
  EXPECT_EQ(replies[1].first, "127.0.2.3");
  EXPECT_EQ(replies[1].second, cameraText("A"));
}

TEST_F(DiscoverySocketTest, AllocationFailingWhileRepliesAreCollectedStopsTheSenderFirst) {
  if (!discovery_test::allocationFailureCanBeForced()) {
    GTEST_SKIP() << "this build's sanitizer runtime owns operator new";
  }
  // The cycle's sender thread runs while the replies come in; an exception that destroyed it
  // still joinable would end the process.
  const std::string reply = discovery_test::paddedObjectText(cameraText("LARGE"), 1233);
  discovery_test::FixedReplyDevice device(reply);
  ASSERT_TRUE(device.started());
  DiscoverySocket socket(kDiscoveryReplyPort, fastTiming());
  ASSERT_TRUE(socket.bindReuse());
  // Armed last, when the device and the socket exist, so that the setup cannot use up the failure.
  // A copy of the 1233-character reply asks for 1234 bytes with its terminating null.
  discovery_test::failNextAllocationOf(reply.size() + 1);
  EXPECT_THROW(socket.discover(), std::bad_alloc);
  // A false result means that the armed failure has been used. Were it still pending, the
  // exception would have had another cause and the next cycle could be hit instead.
  EXPECT_FALSE(discovery_test::disarmAllocationFailure()) << "the copy of the reply failed";

  // The socket is whole: the next cycle collects the reply.
  const auto replies = socket.discover();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].second, reply);
}

TEST_F(DiscoverySocketTest, OneSenderCountsOnceAndSourcePortsAreDistinctSenders) {
  // Answers twice to every broadcast, and the cycle spans several broadcasts.
  DiscoveryResponder& twice =
      addResponder("127.0.2.5", {cameraText("first"), cameraText("second")});
  addResponder("127.0.2.6", {cameraText("X")}, 41000);
  addResponder("127.0.2.6", {cameraText("Y")}, 41001);
  DiscoveryTiming timing = fastTiming();
  // Six broadcast intervals of 100 ms fit into this window, which leaves ample time for the second
  // request expected below.
  timing.quietWindow = 600ms;
  DiscoverySocket socket(kDiscoveryReplyPort, timing);
  ASSERT_TRUE(socket.bindReuse());
  const auto replies = socket.discover();
  EXPECT_GE(twice.requestsReceived(), 2u) << "the broadcast repeats while the cycle lasts";
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0].first, "127.0.2.5");
  // A sender's first text is kept; its second one and its answers to later broadcasts do not
  // replace it.
  EXPECT_EQ(replies[0].second, cameraText("first"));
  EXPECT_EQ(replies[1].second, cameraText("X"));
  EXPECT_EQ(replies[2].second, cameraText("Y"));
}

TEST_F(DiscoverySocketTest, WithoutAnswersTheCycleEndsAtTheReceiveTimeout) {
  // An empty description list makes a device that counts requests but stays silent.
  DiscoveryResponder& listener = addResponder("127.0.2.8", {});
  DiscoveryTiming timing = fastTiming();
  timing.receiveTimeout = 400ms;
  DiscoverySocket socket(kDiscoveryReplyPort, timing);
  ASSERT_TRUE(socket.bindReuse());
  EXPECT_TRUE(socket.discover().empty());
  // EAGAIN marks a receive that timed out, which tells this ending apart from a failed receive
  // that also gives an empty list.
  EXPECT_EQ(socket.lastError(), EAGAIN);
  EXPECT_GE(listener.requestsReceived(), 1u) << "exactly \"find_camera\" was broadcast";
}

TEST_F(DiscoverySocketTest, OversizedReplyFailsTheReceiveAndEndsTheCycle) {
  addResponder("127.0.2.9", {std::string(kDiscoveryReplyBufferSize + 1, ' ')});
  DiscoverySocket socket(kDiscoveryReplyPort, fastTiming());
  ASSERT_TRUE(socket.bindReuse());
  EXPECT_TRUE(socket.discover().empty());
  EXPECT_EQ(socket.lastError(), EMSGSIZE);

  // A reply of exactly the buffer size is whole and kept.
  DiscoveryResponder exact("127.0.2.10");
  exact.setDescriptions({std::string(kDiscoveryReplyBufferSize, 'x')});
  // The oversized responder has to go before the next cycle, since its reply would end that one
  // too. The new device is held outside the vector and so survives the clear.
  responders_.clear();
  ASSERT_TRUE(exact.start());
  const auto replies = socket.discover();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].second.size(), kDiscoveryReplyBufferSize);
}

// Sends descriptions to the discovery port from a fresh source port each time, so that every
// datagram comes from a new sender, until destroyed.
class SenderFlood {
 public:
  SenderFlood() : thread_([this]() { run(); }) {}
  // The flag must be cleared before the join, or run would loop for good. Destroying the thread
  // while it is still joinable would end the process.
  ~SenderFlood() {
    flooding_ = false;
    thread_.join();
  }

 private:
  void run() {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(kDiscoveryReplyPort);
    inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
    // The port stays 0, so each bind lets the system pick a free one for the fresh socket while
    // the address remains the same.
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.2.11", &source.sin_addr);
    const std::string text = cameraText("flood");
    while (flooding_) {
      const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
      ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof(source));
      ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&target),
               sizeof(target));
      ::close(fd);
      std::this_thread::sleep_for(5ms);  // the flood's pace, not a wait for a result
    }
  }

  // Declared ahead of thread_ because members are initialized in this order, and the thread reads
  // the flag as soon as it starts.
  std::atomic<bool> flooding_{true};
  std::thread thread_;
};

TEST_F(DiscoverySocketTest, FloodOfNewSendersCannotStallTheCycle) {
  struct Case {
    const char* name;
    size_t maxEntries;
    std::chrono::milliseconds maxCycleLength;
  };
  // Each case leaves one cap to do the work. In the first, 60 s lies beyond the 20 s limit below;
  // in the second, 100000 entries at one per 5 ms would take at least 500 s, so the 1500 ms cap
  // comes first.
  const Case cases[] = {
      {"entry cap reached", 50, 60000ms},
      {"cycle length cap reached", 100000, 1500ms},
  };
  for (const Case& c : cases) {
    DiscoveryTiming timing = fastTiming();
    timing.maxEntries = c.maxEntries;
    timing.maxCycleLength = c.maxCycleLength;
    DiscoverySocket socket(kDiscoveryReplyPort, timing);
    ASSERT_TRUE(socket.bindReuse()) << c.name;
    SenderFlood flood;
    const auto start = std::chrono::steady_clock::now();
    const auto replies = socket.discover();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LE(replies.size(), c.maxEntries) << c.name;
    EXPECT_GE(replies.size(), 2u) << c.name;
    EXPECT_LT(took, 20s) << c.name << ": the cycle must end although new senders keep arriving";
  }
}

TEST_F(DiscoverySocketTest, WakeDescriptorEndsTheCycleAtOnce) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  DiscoveryTiming timing;  // the real 3 s receive time-out
  DiscoverySocket socket(kDiscoveryReplyPort, timing);
  ASSERT_TRUE(socket.bindReuse());
  // The byte is in the pipe before the cycle starts, so the descriptor is readable from the outset
  // and no second thread is needed.
  ASSERT_EQ(::write(pipeFds[1], "x", 1), 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(socket.discover(kDiscoveryRequestPort, pipeFds[0]).empty());
  // Two seconds lie below the receive time-out, so a cycle that ignored the descriptor and merely
  // timed out would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
