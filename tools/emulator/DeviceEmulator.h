#pragma once

// A stand-in for a device's command port, for tests and for manual runs (orbisk-emulator).
//
// It binds a ZeroMQ ROUTER socket (so it can withhold, delay or double a reply) on
// tcp://address:port and answers each request with the Reply that the handler for the
// request's "cmd" returns. A JSON reply is sent as kReplyPrefix (4 non-zero bytes, so a client
// that interprets them is caught) followed by the JSON text; raw replies are sent as they are.
// ZeroMQ queues a few messages per connection each way: replies to a client that sends without
// reading are dropped once its queue is full.
//
// Delayed replies: a device answers the requests of one connection one after the other, so a
// client that asks again before its answer came has given up waiting for it. A connection holds
// at most kPendingRepliesPerConnection replies waiting for their delay, of at most
// kPendingReplyBytesPerConnection bytes together; a reply beyond either bound drops the
// connection's oldest waiting replies (whose clients have timed out already), and the newest is
// held even when it alone is larger. A reply sent several times is held once. A client that
// sends requests without reading thus holds a bounded amount of the emulator's memory, however
// long the delays.
//
// Typical use in a test:
//   auto device = orbisk_emulator::DeviceEmulator::startOnFreeAddress("127.0.4.");
//   ASSERT_TRUE(device);  // or: DeviceEmulator device("127.0.4.7"); device.start();
//   ... connect the client to device->address() ...
//   device->setHandler("GetCameraParams", [](const Json::Value& req, const std::string&) {
//     return Reply::json(...);
//   });
//   device->injectNext("GetCameraInfo", Reply::none());       // one-shot fault
//   ... client requests ...
//   ASSERT_TRUE(device->waitForRequests(2, std::chrono::seconds(5)));
//   EXPECT_EQ(device->requests()[0].bytes, expectedText);
//
// Request log: the emulator counts every request and holds the newest ones for tests to read,
// within a bound (setRequestLogBound); a program that serves for days switches the log off and
// keeps nothing that grows with each request.
//
// Thread safety: every member may be called from any thread while the device runs; handlers
// may be replaced at any time. Handlers run on the emulator's own thread without its lock, so a
// handler may call requests() or setHandler(); it must not call stop() or the destructor.

#include <json/value.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulator/RecentRecords.h"

namespace orbisk_emulator {

class AddressReservation;

// The 4 bytes before the JSON text of every JSON reply.
extern const char kReplyPrefix[4];

// The err_msg of a request whose handler failed.
extern const char kHandlerFailed[];

// What the device does with one request.
struct Reply {
  enum class Kind { kJson, kRaw, kNone };

  // The document, sent as kReplyPrefix + its JSON text (jsoncpp's default stream writer).
  // Documents are taken by value: a handler that moves its document in spares a copy, which
  // counts for documents of megabytes (a user-set file).
  static Reply json(Json::Value document);
  // Exactly these bytes as the reply frame (binary replies, truncation, 0..4-byte frames,
  // non-JSON text).
  static Reply raw(std::string bytes);
  // No reply at all: the client times out.
  static Reply none();
  // Shorthands for the status members: {"err_msg": message, "err_code": code}.
  static Reply error(const std::string& message, int code = 0);
  // A healthy reply: {"err_code": 0, "err_msg": ""} plus the members of `members`.
  static Reply ok(Json::Value members = Json::Value(Json::objectValue));

  // The same reply sent `ms` milliseconds after the request arrived (later requests are still
  // served meanwhile).
  Reply delayedBy(int ms) const;
  // The same reply sent `count` times (2: the device answers twice).
  Reply sentTimes(int count) const;
  Reply sentTwice() const { return sentTimes(2); }

  // The bytes of the reply frame.
  std::string frame() const;

  Kind kind = Kind::kNone;
  Json::Value document;
  std::string bytes;
  std::chrono::milliseconds delay{0};
  int copies = 1;
};

// One request as it arrived.
struct LoggedRequest {
  std::string bytes;  // the request frame, byte for byte
  Json::Value json;   // parsed; null when the frame is not JSON
  std::string cmd;    // json["cmd"] when it is a string, else ""
  std::chrono::steady_clock::time_point arrival;
  std::chrono::system_clock::time_point arrivalWallClock;
};

class DeviceEmulator {
 public:
  using Handler = std::function<Reply(const Json::Value& request, const std::string& requestText)>;
  // A handler that may keep the parsed request, which it shares with the log and which nobody
  // changes, instead of copying what it needs: a request of megabytes (a user-set file) is
  // parsed once and never copied on the way to the device's state.
  using DocumentHandler = std::function<Reply(const std::shared_ptr<const Json::Value>& request,
                                              const std::string& requestText)>;

  // port 0: any free port, chosen by the first start() (see port()).
  explicit DeviceEmulator(std::string address, int port = 5577);
  ~DeviceEmulator();
  DeviceEmulator(const DeviceEmulator&) = delete;
  DeviceEmulator& operator=(const DeviceEmulator&) = delete;

  // Binds the ROUTER socket and starts serving. False when the bind fails (or already running
  // counts as true). After stop(), start() brings the device back on the same address.
  bool start();
  // Closes the socket (the device goes away: clients see their connection drop) and stops
  // serving. Replies still waiting for their delay are dropped.
  void stop();
  bool running() const;
  const std::string& address() const { return hostAddress; }
  // The port the device serves on: the one given, or the one chosen for port 0 once started
  // (0 before that). A restart keeps the chosen port.
  int port() const { return boundPort.load(); }
  std::string endpoint() const;

  // A started emulator on the first free address network + N, N from firstHost to lastHost
  // (for example "127.0.1." and 10..250), or nullptr when none is free. Test programs of several
  // checkouts may run at once on one machine; picking a free address keeps them apart. The
  // address stays reserved (AddressReservation) for the emulator's life, also while stopped.
  static std::unique_ptr<DeviceEmulator> startOnFreeAddress(const std::string& network,
                                                            int firstHost = 10, int lastHost = 250,
                                                            int port = 5577);

  // Handler for one command; an empty handler removes it. A request whose cmd has no handler
  // gets an error reply with a non-empty err_msg and err_code 1. The handler for "" serves requests
  // that are not JSON objects or carry no string cmd. Handlers check a request before they change
  // anything; one that throws all the same is answered with a device error (kHandlerFailed,
  // err_code 1) whose text says nothing of the exception, which goes to standard error.
  void setHandler(const std::string& cmd, Handler handler);
  void setDocumentHandler(const std::string& cmd, DocumentHandler handler);
  // Replies used once, in order, ahead of the handlers: the first queued entry whose cmd equals
  // the request's cmd (or is "", which matches any request) is taken.
  void injectNext(const std::string& cmd, Reply reply);

  // The request log holds at most `requests` requests whose frames add up to at most `bytes`
  // bytes, dropping the oldest first; the newest request is held even when it alone is larger.
  // Each held request also keeps its parsed document, commonly a few times the size of its text.
  // 0 requests switches the log off: requests() stays empty while the counts below go on. The
  // default bound is more than any test sends; a new bound applies at once.
  static constexpr size_t kDefaultLogRequests = 10000;
  static constexpr size_t kDefaultLogBytes = size_t{64} << 20;
  void setRequestLogBound(size_t requests, size_t bytes);

  // The requests the log holds, oldest first: the newest ones within the bound.
  std::vector<LoggedRequest> requests() const;
  // Empties the log and sets the counts back to 0.
  void clearRequests();
  // The counts: the requests (of `cmd`; "" for every request) that arrived since the start or
  // the last clearRequests(), also those the log has dropped or, switched off, never held. Each
  // cmd that has a handler is counted by name, and so are the first kCountedCmds other names of
  // at most kCountedCmdBytes bytes; any further name (a hostile client's inventions) is counted
  // among the requests the log holds, so that invented names cannot grow the counts.
  static constexpr size_t kCountedCmds = 256;
  static constexpr size_t kCountedCmdBytes = 64;
  // Waits until the count (of `cmd`, when given) is at least `count`.
  bool waitForRequests(size_t count, std::chrono::milliseconds timeout,
                       const std::string& cmd = std::string()) const;
  size_t countRequests(const std::string& cmd) const;

  // The bound of the replies that wait for their delay, per connection (see the top).
  static constexpr size_t kPendingRepliesPerConnection = 32;
  static constexpr size_t kPendingReplyBytesPerConnection = size_t{32} << 20;
  // The replies of every connection that wait for their delay now.
  size_t pendingReplies() const;

  // The camera_info document of the default GetCameraInfo handler.
  static Json::Value defaultCameraInfo(const std::string& address);

 private:
  // A logged request, its parsed document shared with the handler that serves it (a request of
  // megabytes is parsed once and never copied on its way to the handler).
  struct StoredRequest {
    LoggedRequest request;  // json left null
    std::shared_ptr<const Json::Value> json;
  };

  struct PendingReply {
    std::chrono::steady_clock::time_point due;
    std::vector<std::string> envelope;  // the connection's identity first
    std::string frame;
    int copies = 1;
  };

  void serve(void* socket);
  Reply replyFor(const std::string& cmd, const std::shared_ptr<const Json::Value>& json,
                 const std::string& bytes);
  void installDefaultHandlers();
  // Counts a request that arrived and holds it in the log when the log is on.
  void recordLocked(const std::string& cmd, const std::string& bytes,
                    const std::shared_ptr<const Json::Value>& json,
                    std::chrono::steady_clock::time_point arrival,
                    std::chrono::system_clock::time_point arrivalWallClock);
  size_t countLocked(const std::string& cmd) const;

  const std::string hostAddress;
  std::atomic<int> boundPort;
  void* context = nullptr;

  mutable std::mutex mutex;
  mutable std::condition_variable logChanged;
  std::map<std::string, DocumentHandler> handlers;
  std::deque<std::pair<std::string, Reply>> injected;
  RecentRecords<StoredRequest> log{kDefaultLogRequests, kDefaultLogBytes};
  size_t arrived = 0;                          // requests counted
  size_t waitingReplies = 0;                   // pendingReplies(), kept by the serving thread
  std::map<std::string, size_t> arrivedByCmd;  // the counts of the names counted by name

  std::mutex lifecycleMutex;  // start/stop
  std::thread thread;
  bool stoppedBefore = false;  // guarded by lifecycleMutex
  std::unique_ptr<AddressReservation> reservation;
  bool stopRequested = false;  // guarded by mutex
  bool isRunning = false;      // guarded by mutex
};

}  // namespace orbisk_emulator
