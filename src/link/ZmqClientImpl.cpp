#include "link/ZmqClientImpl.h"

#include <zmq.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <utility>

#include "link/HostNetwork.h"
#include "link/StatusMessages.h"
#include "link/ThreadStarter.h"

namespace vantrel {
namespace {

constexpr char kSendTimedOut[] = "Sending timed out.";
constexpr char kReceiveTimedOut[] = "Receiving timed out.";
constexpr char kLoopbackAddress[] = "127.0.0.1";
constexpr int kIoThreads = 1;
constexpr int kMaxSockets = 1023;

RequestOutcome transportError(int error) {
  return RequestOutcome{RequestOutcome::kTransport, zmq_strerror(error)};
}

// Sets the socket's receive time-out for one exchange and puts the earlier value back on every
// way out of it.
class ReceiveTimeoutGuard {
 public:
  ReceiveTimeoutGuard(void* socket, bool active, int timeoutMs) {
    if (!active) return;
    size_t size = sizeof(savedTimeoutMs);
    if (zmq_getsockopt(socket, ZMQ_RCVTIMEO, &savedTimeoutMs, &size) != 0 ||
        zmq_setsockopt(socket, ZMQ_RCVTIMEO, &timeoutMs, sizeof(timeoutMs)) != 0) {
      failure = transportError(zmq_errno());
      return;
    }
    this->socket = socket;
  }
  ~ReceiveTimeoutGuard() {
    if (socket) zmq_setsockopt(socket, ZMQ_RCVTIMEO, &savedTimeoutMs, sizeof(savedTimeoutMs));
  }
  // Restores now, so that a failure to restore is reported with the exchange.
  bool restore(RequestOutcome& outcome) {
    if (!socket) return true;
    void* target = socket;
    socket = nullptr;
    if (zmq_setsockopt(target, ZMQ_RCVTIMEO, &savedTimeoutMs, sizeof(savedTimeoutMs)) == 0) {
      return true;
    }
    outcome = transportError(zmq_errno());
    return false;
  }
  ReceiveTimeoutGuard(const ReceiveTimeoutGuard&) = delete;
  ReceiveTimeoutGuard& operator=(const ReceiveTimeoutGuard&) = delete;

  RequestOutcome failure;

 private:
  int savedTimeoutMs = ZmqClientImpl::kDefaultTimeoutMs;
  void* socket = nullptr;
};

// Waits for the reply to the request just sent, for the socket's receive time-out (-1: no
// limit), and receives its first frame into `reply`. The wait ends early, with a transport
// error, when the monitor reports a lost connection after `lostBefore`: a request lost with its
// TCP connection never gets a reply, and ZeroMQ would otherwise let it wait out its time-out.
RequestOutcome receiveReply(void* socket, Monitor& monitor, uint64_t lostBefore,
                            ReceivedMessage& reply) {
  int timeoutMs = ZmqClientImpl::kDefaultTimeoutMs;
  size_t size = sizeof(timeoutMs);
  if (zmq_getsockopt(socket, ZMQ_RCVTIMEO, &timeoutMs, &size) != 0) {
    return transportError(zmq_errno());
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  const int signal = monitor.lostConnectionDescriptor();
  for (;;) {
    long waitMs = -1;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      waitMs = std::max<long>(0, static_cast<long>(left.count()));
    }
    zmq_pollitem_t items[] = {{socket, 0, ZMQ_POLLIN, 0}, {nullptr, signal, ZMQ_POLLIN, 0}};
    if (zmq_poll(items, signal >= 0 ? 2 : 1, waitMs) < 0) {
      const int error = zmq_errno();
      if (error == EINTR) continue;
      return transportError(error);
    }
    if (items[0].revents & ZMQ_POLLIN) {
      if (zmq_msg_recv(reply.frame(), socket, ZMQ_DONTWAIT) >= 0) return RequestOutcome();
      const int error = zmq_errno();
      reply.clear();
      // EAGAIN: the socket held only a late reply to an earlier request, which it dropped.
      if (error != EAGAIN) return transportError(error);
    }
    if (signal >= 0 && (items[1].revents & ZMQ_POLLIN)) monitor.drainLostConnectionSignal();
    // Checked on every wake-up, so a loss signalled before this request was sent (and drained
    // now) does not end it, while one counted after it always does.
    if (monitor.lostConnectionCount() != lostBefore) {
      return RequestOutcome{RequestOutcome::kTransport, orbisk::kDisconnectedMessage};
    }
    if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) {
      return RequestOutcome{RequestOutcome::kTimeout, kReceiveTimedOut};
    }
  }
}

// One send and one receive on a request socket; the reply's first frame lands in `reply`, which
// is empty when the exchange failed. Nothing at all is done with the socket while the monitor
// reports the connection lost: ZeroMQ would queue the request for a reconnection that may never
// come, and a request socket refused before its send stays ready for the next one.
RequestOutcome exchange(void* socket, Monitor& monitor, const std::string& text,
                        bool overrideReceiveTimeout, int timeoutMs, ReceivedMessage& reply) {
  // Read before the lost flag: the monitor raises the flag before it counts a loss, so a loss
  // that the flag below does not show yet is counted after this read and ends the wait for the
  // reply (receiveReply); one that it shows refuses the request.
  const uint64_t lostBefore = monitor.lostConnectionCount();
  if (monitor.isDisconnected()) {
    return RequestOutcome{RequestOutcome::kTransport, orbisk::kDisconnectedMessage};
  }
  ReceiveTimeoutGuard guard(socket, overrideReceiveTimeout, timeoutMs);
  if (guard.failure.errorKind != RequestOutcome::kNone) return guard.failure;

  if (zmq_send(socket, text.data(), text.size(), 0) < 0) {
    const int error = zmq_errno();
    if (error == EAGAIN) return RequestOutcome{RequestOutcome::kTimeout, kSendTimedOut};
    return transportError(error);
  }

  const RequestOutcome received = receiveReply(socket, monitor, lostBefore, reply);
  if (received.errorKind != RequestOutcome::kNone) {
    reply.clear();
    return received;
  }
  // Only the first frame counts; drain any further ones so the socket is ready for the next
  // request.
  if (zmq_msg_more(reply.frame())) {
    zmq_msg_t further;
    zmq_msg_init(&further);
    do {
      if (zmq_msg_recv(&further, socket, ZMQ_DONTWAIT) < 0) break;
    } while (zmq_msg_more(&further));
    zmq_msg_close(&further);
  }

  RequestOutcome outcome;
  if (!guard.restore(outcome)) reply.clear();
  return outcome;
}

}  // namespace

ZmqClientImpl::ZmqClientImpl()
    : heartbeat([this]() { heartbeatBeat(); }, Heartbeat::kDefaultIntervalMs),
      context(std::make_unique<zmq::context_t>()),
      hostAddressLookup(&hostEthernetAddress) {}

ZmqClientImpl::~ZmqClientImpl() {
  disconnect();
  monitor.stop();
  heartbeat.stop();
  heartbeat.wait();
  std::lock_guard<std::mutex> lock(stateMutex);
  closeSocketAndContext();
}

void ZmqClientImpl::closeSocketAndContext() {
  {
    std::lock_guard<FifoMutex> socketLock(socketMutex);
    socket.reset();
    socketContext = nullptr;
  }
  context.reset();
}

bool ZmqClientImpl::connect(const std::string& ip, int timeout, std::string& errorMessage,
                            unsigned short port) {
  if (ip.empty()) return false;
  std::lock_guard<std::mutex> stateLock(stateMutex);
  if (state == kConnected) disconnectLocked();
  state = kConnecting;
  setError(RequestOutcome::kNone, std::string());

  const std::string host = (hostAddressLookup && ip == hostAddressLookup()) ? kLoopbackAddress : ip;
  endpoint = "tcp://" + host + ":" + std::to_string(port);

  std::lock_guard<FifoMutex> socketLock(socketMutex);
  // A connection that could not be set up whole leaves nothing of itself open.
  auto abandon = [this](const std::string& text) {
    monitor.stop();
    socket.reset();
    socketContext = nullptr;
    context.reset();
    setError(RequestOutcome::kTransport, text);
    endpoint.clear();
    state = kIdle;
  };
  try {
    socket.reset();
    context.reset();
    context = std::make_unique<zmq::context_t>();
    context->set(zmq::ctxopt::io_threads, kIoThreads);
    context->set(zmq::ctxopt::max_sockets, kMaxSockets);
    socket = std::make_unique<zmq::socket_t>(*context, ZMQ_REQ);
    socketContext = context->handle();
    socket->set(zmq::sockopt::req_correlate, 1);
    socket->set(zmq::sockopt::req_relaxed, 1);
    socket->set(zmq::sockopt::connect_timeout, timeout);
    socket->set(zmq::sockopt::rcvtimeo, kDefaultTimeoutMs);
    socket->set(zmq::sockopt::sndtimeo, kDefaultTimeoutMs);
    socket->set(zmq::sockopt::linger, 0);
    socket->set(zmq::sockopt::tcp_maxrt, kTcpMaxRetransmitMs);
    // The monitor starts before the socket connects, so the first connected event is seen.
    monitor.start(*socket);
    socket->connect(endpoint);
  } catch (const zmq::error_t& error) {
    errorMessage = endpoint + ". ZMQ error code: " + std::to_string(error.num()) +
                   ". Error message: " + error.what();
    abandon(errorMessage);
    return false;
  } catch (const ThreadStartFailure& failure) {
    // A connection whose loss would go unnoticed is not set up.
    abandon(failure.what());
    throw;
  }
  try {
    heartbeat.start();
  } catch (const ThreadStartFailure& failure) {
    // A connection without its heartbeat is not set up.
    abandon(failure.what());
    throw;
  }
  state = kConnected;
  return true;
}

void ZmqClientImpl::disconnect() {
  std::lock_guard<std::mutex> stateLock(stateMutex);
  disconnectLocked();
}

void ZmqClientImpl::disconnectLocked() {
  if (state != kConnected) return;
  state = kDisconnecting;
  heartbeat.stop();
  monitor.stop();
  // Wakes an exchange blocked on the socket (a heartbeat or another thread's request); it
  // returns with an error and releases the socket lock.
  if (context) zmq_ctx_shutdown(context->handle());
  {
    std::lock_guard<FifoMutex> socketLock(socketMutex);
    socket.reset();
    socketContext = nullptr;
  }
  context.reset();
  heartbeat.wait();
  endpoint.clear();
  state = kIdle;
}

std::shared_ptr<const ReceivedMessage> ZmqClientImpl::requestMessage(const std::string& text,
                                                                     bool overrideReceiveTimeout,
                                                                     int timeoutMs,
                                                                     RequestOutcome& outcome) {
  std::lock_guard<FifoMutex> socketLock(socketMutex);
  return requestMessageLocked(text, overrideReceiveTimeout, timeoutMs, outcome);
}

std::shared_ptr<const ReceivedMessage> ZmqClientImpl::requestMessageLocked(
    const std::string& text, bool overrideReceiveTimeout, int timeoutMs, RequestOutcome& outcome) {
  auto reply = std::make_shared<ReceivedMessage>();
  if (!socket || !socket->handle()) {
    outcome = transportError(ENOTSOCK);
  } else {
    outcome = exchange(socket->handle(), monitor, text, overrideReceiveTimeout, timeoutMs, *reply);
  }
  setError(outcome.errorKind, outcome.errorText);
  if (outcome.errorKind == RequestOutcome::kNone) heartbeat.touch();
  ExchangeObserver observer;
  {
    std::lock_guard<std::mutex> lock(observerMutex);
    observer = exchangeObserver;
  }
  if (observer) observer(text, outcome);
  return reply;
}

void ZmqClientImpl::requestSeries(const std::vector<std::string>& texts,
                                  std::vector<RequestOutcome>& outcomes) {
  outcomes.assign(texts.size(), RequestOutcome());
  if (!isConnected()) {
    for (RequestOutcome& outcome : outcomes) {
      outcome = RequestOutcome{RequestOutcome::kTransport, orbisk::kDisconnectedMessage};
    }
    return;
  }
  requestSeries(reserveTurn(), texts, outcomes);
}

ZmqClientImpl::Turn::~Turn() {
  if (!turns) return;
  turns->wait(place);
  turns->unlock();
}

ZmqClientImpl::Turn ZmqClientImpl::reserveTurn() { return Turn(socketMutex, socketMutex.take()); }

void ZmqClientImpl::requestSeries(Turn turn, const std::vector<std::string>& texts,
                                  std::vector<RequestOutcome>& outcomes) {
  outcomes.assign(texts.size(), RequestOutcome());
  socketMutex.wait(turn.place);
  // Held from here: the turn's place is this lock's.
  turn.turns = nullptr;
  std::lock_guard<FifoMutex> socketLock(socketMutex, std::adopt_lock);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    requestMessageLocked(texts[i], false, kDefaultTimeoutMs, outcomes[i]);
  }
}

void ZmqClientImpl::setConnectionObservers(std::function<void()> queued,
                                           ExchangeObserver exchanged) {
  socketMutex.setQueuedObserver(std::move(queued));
  std::lock_guard<std::mutex> lock(observerMutex);
  exchangeObserver = std::move(exchanged);
}

std::string ZmqClientImpl::requestReplyString(const std::string& text, bool overrideReceiveTimeout,
                                              int timeoutMs, RequestOutcome& outcome) {
  return std::string(
      requestReplyMessage(text, overrideReceiveTimeout, timeoutMs, outcome)->bytes());
}

std::shared_ptr<const ReceivedMessage> ZmqClientImpl::requestReplyMessage(
    const std::string& text, bool overrideReceiveTimeout, int timeoutMs, RequestOutcome& outcome) {
  {
    std::lock_guard<std::mutex> stateLock(stateMutex);
    if (state != kConnected) {
      outcome = RequestOutcome{RequestOutcome::kTransport, orbisk::kDisconnectedMessage};
      return std::make_shared<const ReceivedMessage>();
    }
  }
  return requestMessage(text, overrideReceiveTimeout, timeoutMs, outcome);
}

std::string ZmqClientImpl::requestReplyString(const std::string& text, bool overrideReceiveTimeout,
                                              int timeoutMs) {
  RequestOutcome outcome;
  return requestReplyString(text, overrideReceiveTimeout, timeoutMs, outcome);
}

bool ZmqClientImpl::setReceiveTimeout(int ms) {
  // The state lock is not held while the socket is awaited: an exchange may hold the socket for
  // as long as its time-out, and a disconnect (which needs the state lock) is what ends it.
  if (!isConnected()) return false;
  std::lock_guard<FifoMutex> socketLock(socketMutex);
  // Closed by a disconnect meanwhile: not connected, as above.
  if (!socket) return false;
  if (zmq_setsockopt(socket->handle(), ZMQ_RCVTIMEO, &ms, sizeof(ms)) != 0) {
    const RequestOutcome failure = transportError(zmq_errno());
    setError(failure.errorKind, failure.errorText);
    return false;
  }
  setError(RequestOutcome::kNone, std::string());
  return true;
}

bool ZmqClientImpl::receiveTimeout(int& ms) {
  if (!isConnected()) return false;
  std::lock_guard<FifoMutex> socketLock(socketMutex);
  size_t size = sizeof(ms);
  return socket && zmq_getsockopt(socket->handle(), ZMQ_RCVTIMEO, &ms, &size) == 0;
}

void ZmqClientImpl::setError(int kind, const std::string& text) {
  std::lock_guard<std::mutex> errorLock(errorMutex);
  errorKind = kind;
  errorMessage = text;
}

int ZmqClientImpl::errorState() {
  std::lock_guard<std::mutex> errorLock(errorMutex);
  return errorKind;
}

std::string ZmqClientImpl::errorText() {
  std::lock_guard<std::mutex> errorLock(errorMutex);
  return errorMessage;
}

int ZmqClientImpl::currentState() {
  std::lock_guard<std::mutex> stateLock(stateMutex);
  return state;
}

std::string ZmqClientImpl::currentEndpoint() {
  std::lock_guard<std::mutex> stateLock(stateMutex);
  return endpoint;
}

void ZmqClientImpl::setHostAddressLookup(std::function<std::string()> lookup) {
  std::lock_guard<std::mutex> stateLock(stateMutex);
  hostAddressLookup = std::move(lookup);
}

void ZmqClientImpl::heartbeatBeat() {
  heartbeat.touch();
  std::unique_lock<std::mutex> stateLock(stateMutex, std::try_to_lock);
  if (!stateLock.owns_lock()) return;
  const bool connected = state == kConnected;
  stateLock.unlock();
  if (!connected) return;
  RequestOutcome outcome;
  requestMessage(heartbeatRequest(), true, kHeartbeatReceiveTimeoutMs, outcome);
}

}  // namespace vantrel
