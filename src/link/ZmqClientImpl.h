#pragma once

// The one connection between the library and a device's command port: a ZeroMQ request socket
// that moves one request frame and one reply frame at a time, the connection state every device
// operation checks, the heartbeat that keeps an idle connection alive and the socket monitor
// that notices a lost connection.
//
// Thread safety: every member may be called from any thread. Lock order: the state lock, then
// the socket lock, then the error lock; the heartbeat's and monitor's locks are innermost.
// connect() and disconnect() take the state lock themselves. One exchange at a time travels on
// the socket; concurrent requests queue and are served in the order they asked for it (the
// socket lock is a FifoMutex), so a thread that sends request after request cannot keep another
// thread's request waiting for longer than the one exchange ahead of it. Never call disconnect()
// or destroy the client while holding the socket lock (there is no way to do that from outside
// anyway).
//
// A lost connection: while the monitor reports the connection lost (a disconnected event not yet
// followed by a connected event, and not cleared by a new connect), no request is sent. A
// request ends at once as a transport error with the text "Device is disconnected, please check
// the device status." and nothing is written to the socket; so does a request that was waiting
// for the socket when the loss was reported, and one waiting for its reply (its reply went with
// the connection). Once ZeroMQ reports the connection back, or connect() runs again, requests go
// out as before. A peer that is only slow (there, but not answering) keeps each request's
// receive time-out.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <zmq.hpp>

#include "link/FifoMutex.h"
#include "link/Heartbeat.h"
#include "link/Monitor.h"
#include "link/ReceivedMessage.h"

namespace vantrel {

// What became of one request-reply exchange, handed back to the caller of that very exchange
// so that a concurrent request or heartbeat can never change it.
struct RequestOutcome {
  enum Kind { kNone = 0, kTransport = 1, kTimeout = 2 };
  int errorKind = kNone;
  std::string errorText;
};

class ZmqClientImpl {
 public:
  enum State { kIdle = 0, kConnecting = 1, kConnected = 2, kDisconnecting = 3 };
  static constexpr int kDefaultTimeoutMs = 1000;
  static constexpr int kHeartbeatReceiveTimeoutMs = 500;
  static constexpr int kTcpMaxRetransmitMs = 5000;

  ZmqClientImpl();
  ~ZmqClientImpl();
  ZmqClientImpl(const ZmqClientImpl&) = delete;
  ZmqClientImpl& operator=(const ZmqClientImpl&) = delete;

  // Opens the connection to tcp://ip:port; timeout is the TCP connect time-out in ms. ZeroMQ
  // connects in the background, so true means only that the socket is set up. On failure
  // errorMessage receives the reason. A connection still open is closed first. Throws
  // ThreadStartFailure (ThreadStarter.h) when the heartbeat or the monitor gets no thread;
  // nothing of the new connection stays open then.
  bool connect(const std::string& ip, int timeout, std::string& errorMessage, unsigned short port);
  // Closes the connection (under the state lock, which it takes itself). Does nothing unless
  // connected.
  void disconnect();

  // The raw request: as requestMessage(), but only while connected and with the reply copied
  // into a string. When not connected it sends nothing, records nothing and reports a transport
  // error in outcome.
  std::string requestReplyString(const std::string& text, bool overrideReceiveTimeout,
                                 int timeoutMs, RequestOutcome& outcome);
  std::string requestReplyString(const std::string& text, bool overrideReceiveTimeout,
                                 int timeoutMs);
  // As requestReplyString, but the reply stays in the message it was received in (never null;
  // empty when the exchange failed), for replies that are only decoded.
  std::shared_ptr<const ReceivedMessage> requestReplyMessage(const std::string& text,
                                                             bool overrideReceiveTimeout,
                                                             int timeoutMs,
                                                             RequestOutcome& outcome);

  // Two or more exchanges that other threads see as one step: each text is sent as its own
  // request with the socket's receive time-out, one after the other under one hold of the
  // socket, so no request of another thread goes out between them. outcomes receives one entry
  // per text; a failed exchange does not keep the next one from being tried (a lost connection
  // refuses them all). Not connected: nothing is sent and every outcome is a transport error.
  void requestSeries(const std::vector<std::string>& texts, std::vector<RequestOutcome>& outcomes);

  // A place on the connection taken now for a series sent later: the requests of other threads
  // that ask after reserveTurn() go out after that series. A turn holds up every later request
  // until it is used (or dropped, which gives it up): hand it to requestSeries at once.
  class Turn {
   public:
    Turn(Turn&& other) noexcept : turns(other.turns), place(other.place) { other.turns = nullptr; }
    Turn& operator=(Turn&&) = delete;
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn();

   private:
    friend class ZmqClientImpl;
    Turn(FifoMutex& turns, FifoMutex::Ticket place) : turns(&turns), place(place) {}
    FifoMutex* turns;
    FifoMutex::Ticket place;
  };
  // Takes no other lock of the client, so it may be called under a caller's own lock.
  Turn reserveTurn();
  // requestSeries on a reserved turn. It does not look at the connection state first (that
  // would take the state lock while holding a place, which a disconnect waiting for its own
  // place behind it holds): a connection closed meanwhile refuses each exchange.
  void requestSeries(Turn turn, const std::vector<std::string>& texts,
                     std::vector<RequestOutcome>& outcomes);

  // Sets the socket's receive time-out until the next call or connect (which sets 1000 ms).
  bool setReceiveTimeout(int ms);

  // The outcome of the last exchange on this client, whichever thread made it, for those who
  // inspect the client (the tests do). The library's own decisions never use it: each request
  // hands its own outcome back (RequestOutcome), which a concurrent request or heartbeat cannot
  // change.
  void setError(int kind, const std::string& text);
  int errorState();
  std::string errorText();

  // The state, read under the state lock (the lock is released on return).
  int currentState();
  bool isConnected() { return currentState() == kConnected; }
  // The endpoint of the current connection, empty when not connected (under the state lock).
  std::string currentEndpoint();
  // The socket's current receive time-out, or nothing when not connected.
  bool receiveTimeout(int& ms);

  // Replaces the lookup of this computer's wired Ethernet address used by connect (tests).
  void setHostAddressLookup(std::function<std::string()> lookup);

  // Seams for tests of the order on the connection, empty for none. `queued` is called on a
  // thread that has taken its place for the socket, before it waits for it; `exchanged` on the
  // thread that made an exchange, with the request text and its outcome, while it still holds
  // the socket. Neither may make a request on this client.
  using ExchangeObserver = std::function<void(const std::string&, const RequestOutcome&)>;
  void setConnectionObservers(std::function<void()> queued, ExchangeObserver exchanged);

 private:
  // Declared first: the heartbeat and monitor below are destroyed before it.
  std::mutex stateMutex;
  int state = kIdle;  // guarded by stateMutex

 public:
  Heartbeat heartbeat;
  Monitor monitor;

 private:
  // Tests reach the state lock through it (to show what a busy lock does to the heartbeat).
  friend class ZmqClientImplTestAccess;

  void heartbeatBeat();
  // disconnect() with the state lock already held.
  void disconnectLocked();
  // Sends `text` as one frame and returns the first frame of the reply; empty when the exchange
  // failed (then outcome says why), also when the connection was lost while it waited. With
  // overrideReceiveTimeout, timeoutMs (-1: no limit) is the receive time-out of this exchange
  // only. Records the outcome as the client's last error.
  std::shared_ptr<const ReceivedMessage> requestMessage(const std::string& text,
                                                        bool overrideReceiveTimeout, int timeoutMs,
                                                        RequestOutcome& outcome);
  // requestMessage with the socket lock already held.
  std::shared_ptr<const ReceivedMessage> requestMessageLocked(const std::string& text,
                                                              bool overrideReceiveTimeout,
                                                              int timeoutMs,
                                                              RequestOutcome& outcome);
  void closeSocketAndContext();

  std::unique_ptr<zmq::context_t> context;  // guarded by stateMutex
  std::string endpoint;                     // guarded by stateMutex
  FifoMutex socketMutex;
  std::unique_ptr<zmq::socket_t> socket;  // guarded by socketMutex
  void* socketContext = nullptr;          // guarded by socketMutex
  std::mutex errorMutex;
  int errorKind = RequestOutcome::kNone;           // guarded by errorMutex
  std::string errorMessage;                        // guarded by errorMutex
  std::function<std::string()> hostAddressLookup;  // guarded by stateMutex
  std::mutex observerMutex;                        // innermost
  ExchangeObserver exchangeObserver;               // guarded by observerMutex
};

}  // namespace vantrel
