// The host's event-channel socket and the free-port search. This program runs in a private
// network namespace of its own, so the ports from 48000 up are free unless a test takes them.

#include <gtest/gtest.h>
#include <zmq.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "WaitUntil.h"
#include "emulator/EventChannelPeer.h"
#include "link/ChannelServerSocket.h"

namespace vantrel {
namespace orbisk {
namespace {

using namespace std::chrono_literals;
using orbisk_emulator::EventChannelPeer;

// A plain ZeroMQ socket bound to a port, standing for another program that holds it.
class PortHolder {
 public:
  explicit PortHolder(uint16_t port) : context_(zmq_ctx_new()) {
    socket_ = zmq_socket(context_, ZMQ_REP);
    bound_ = zmq_bind(socket_, ("tcp://*:" + std::to_string(port)).c_str()) == 0;
  }
  ~PortHolder() {
    // The socket has to be closed first: zmq_ctx_term() blocks while a socket of its context is
    // still open.
    zmq_close(socket_);
    zmq_ctx_term(context_);
  }
  bool bound() const { return bound_; }

 private:
  void* context_;
  void* socket_;
  bool bound_ = false;
};

// Receives until a message arrives or the deadline passes (each receive waits 1 s at most).
ChannelMessage receiveWithin(ChannelServerSocket& socket, std::chrono::seconds deadline) {
  ChannelMessage message;
  testsupport::waitUntil(
      [&]() {
        message = socket.receiveMultipart();
        return !message.frames.empty();
      },
      deadline);
  // After a missed deadline this is the last, empty result, so callers check the number of frames
  // before they index them.
  return message;
}

TEST(FreePortSearch, StartsAbove48000AndSkipsPortsInUse) {
  // Port 48000 counts as in use although nothing holds it here, which makes 48001 the lowest port
  // the search can give.
  EXPECT_TRUE(isPortInUse(48000)) << "48000 is never used";
  EXPECT_FALSE(isPortInUse(48001));
  EXPECT_EQ(findFreePort(48000), 48001);

  PortHolder holder(48001);
  ASSERT_TRUE(holder.bound());
  EXPECT_TRUE(isPortInUse(48001));
  EXPECT_EQ(findFreePort(48000), 48002);
  // With 48001 held, the search gives 48002 from either starting point.
  EXPECT_EQ(findFreePort(48001), 48002);
}

TEST(ChannelServerSocket, BindToAPortInUseGivesAddressInUse) {
  PortHolder holder(48010);
  ASSERT_TRUE(holder.bound());
  ChannelServerSocket socket;
  socket.bind(48010);
  EXPECT_EQ(socket.status(), kChannelSocketAddressInUse);
  // The port is remembered even though the bind failed, so boundPort() alone does not tell that
  // the socket is listening; status() does. The same object can then be bound to another port.
  EXPECT_EQ(socket.boundPort(), 48010);
  socket.bind(48011);
  EXPECT_EQ(socket.status(), kChannelSocketOk);
  EXPECT_EQ(socket.boundPort(), 48011);
}

TEST(ChannelServerSocket, QuietReceiveTimesOutSilently) {
  ChannelServerSocket socket;
  socket.bind(48020);
  ASSERT_EQ(socket.status(), kChannelSocketOk);
  testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  const ChannelMessage message = socket.receiveMultipart();
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(message.frames.empty());
  // A quiet second is an ordinary result: it shows as would-block in the status and writes nothing
  // to standard error.
  EXPECT_EQ(socket.status(), kChannelSocketWouldBlock);
  // The lower bound proves that the call really waits. It lies a little under the 1 s timeout to
  // allow for timer tolerance.
  EXPECT_GE(waited, 900ms);
}

TEST(ChannelServerSocket, AcknowledgementGoesBackBehindTheReceivedEnvelope) {
  ChannelServerSocket socket;
  socket.bind(48030);
  ASSERT_EQ(socket.status(), kChannelSocketOk);
  EventChannelPeer device("127.0.2.40");
  ASSERT_TRUE(device.connect("127.0.0.1", 48030));
  ASSERT_TRUE(device.send("payload", {"device-envelope"}));

  const ChannelMessage message = receiveWithin(socket, 10s);
  ASSERT_EQ(message.frames.size(), 3u) << "identity, the device's envelope, the payload";
  EXPECT_EQ(message.frames[1], "device-envelope");
  EXPECT_EQ(message.frames[2], "payload");
  EXPECT_EQ(message.peerAddress, "127.0.2.40");

  // The whole received message goes in, and the acknowledgement takes the place of the payload.
  // The identity frame is used up in routing, so the device sees only its envelope and the text.
  ASSERT_TRUE(socket.sendAck(message.frames, "ack text"));
  EXPECT_EQ(socket.status(), kChannelSocketOk);
  const auto reply = device.receive(10s);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(*reply, (std::vector<std::string>{"device-envelope", "ack text"}));
}

TEST(ChannelServerSocket, OversizedMessageIsNotDelivered) {
  ChannelServerSocket socket;
  socket.bind(48040);
  EventChannelPeer device("127.0.2.41");
  ASSERT_TRUE(device.connect("127.0.0.1", 48040));
  // One byte over the limit is the smallest message that must be refused.
  ASSERT_TRUE(device.send(std::string(kChannelMaxMessageSize + 1, 'x'), {}));
  EXPECT_TRUE(socket.receiveMultipart().frames.empty());

  // The peer is dropped; a well-behaved one is still served.
  EventChannelPeer other("127.0.2.42");
  ASSERT_TRUE(other.connect("127.0.0.1", 48040));
  ASSERT_TRUE(other.send("small", {}));
  const ChannelMessage message = receiveWithin(socket, 10s);
  // No envelope was sent this time, which leaves the identity and the payload.
  ASSERT_EQ(message.frames.size(), 2u);
  EXPECT_EQ(message.frames[1], "small");
}

TEST(ChannelServerSocket, UnbindFreesThePortForTheNextBind) {
  ChannelServerSocket socket;
  socket.bind(48050);
  ASSERT_EQ(socket.status(), kChannelSocketOk);
  socket.unbind();
  EXPECT_EQ(socket.status(), kChannelSocketOk);
  // ZeroMQ closes the listener in its I/O thread, shortly after unbind returns.
  EXPECT_TRUE(testsupport::waitUntil([]() { return !isPortInUse(48050); }));
  // Without the wait above, this bind could still meet the old listener and report the address as
  // in use.
  socket.bind(48050);
  EXPECT_EQ(socket.status(), kChannelSocketOk);
}

TEST(ChannelServerSocket, DestructionDoesNotWaitForUnreadAcknowledgements) {
  // A device that stops reading: tiny queue and socket buffer, so acknowledgements pile up on
  // the host's side.
  void* deviceContext = zmq_ctx_new();
  void* device = zmq_socket(deviceContext, ZMQ_DEALER);
  const int one = 1;
  const int smallBuffer = 4096;
  const int linger = 0;
  // The queue limit and buffer size are set before connecting, because ZeroMQ applies them to
  // later connections only. Zero linger lets the device's context end without waiting for unsent
  // messages.
  zmq_setsockopt(device, ZMQ_RCVHWM, &one, sizeof(one));
  zmq_setsockopt(device, ZMQ_RCVBUF, &smallBuffer, sizeof(smallBuffer));
  zmq_setsockopt(device, ZMQ_LINGER, &linger, sizeof(linger));

  auto socket = std::make_unique<ChannelServerSocket>();
  socket->bind(48060);
  // The part before the semicolon is the source address, with port 0 leaving the choice of port to
  // the system.
  ASSERT_EQ(zmq_connect(device, "tcp://127.0.2.43:0;127.0.0.1:48060"), 0);
  ASSERT_GE(zmq_send(device, "event", 5, 0), 0);
  const ChannelMessage message = receiveWithin(*socket, 10s);
  ASSERT_FALSE(message.frames.empty());
  const std::string ack(60 * 1024, 'a');
  // 1500 acknowledgements of 60 KiB come to about 88 MiB, far beyond the device's 4096-byte
  // buffer. Single results are ignored, since a send refused by a full queue does no harm here.
  for (int i = 0; i < 1500; ++i) socket->sendAck(message.frames, ack);

  // Destruction runs on another thread so that it can be timed. The check on it is not fatal, so
  // the device is closed in either case.
  auto destroyed = std::async(std::launch::async, [&socket]() { socket.reset(); });
  const bool returned = destroyed.wait_for(20s) == std::future_status::ready;
  EXPECT_TRUE(returned) << "destruction waited for the device to read its acknowledgements";
  zmq_close(device);
  zmq_ctx_term(deviceContext);
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
