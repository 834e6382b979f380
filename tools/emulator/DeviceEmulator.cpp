/*
 * Runs a ZeroMQ ROUTER socket on a thread of its own and answers requests from a table of handlers
 * or a queue of one-shot replies. start() binds the socket and hands it to serve(), which uses it
 * alone and closes it; stop() raises a flag and joins. A request is parsed, then counted and
 * logged under the mutex, and replyFor() finds its answer, releasing the mutex before a handler
 * runs. The answer waits in a list local to serve() until it is due. lifecycleMutex orders start()
 * and stop() and is taken before mutex.
 */
#include "emulator/DeviceEmulator.h"

#include <json/json.h>
#include <zmq.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <utility>

#include "emulator/AddressReservation.h"
#include "link/ProtocolVocabulary.h"

namespace orbisk_emulator {

namespace vocab = vantrel::orbisk::vocab;

// The header's extern declarations give these two constants external linkage; a const defined
// without them would be private to this translation unit. The prefix has no terminating zero, so
// its size must be passed along with it.
const char kReplyPrefix[4] = {'\x5a', '\x01', '\x02', '\x7e'};
const char kHandlerFailed[] = "The device could not execute the command.";

namespace {

// Longest single wait in serve(). stop() does not wake the poll, so this bounds how long an idle
// emulator takes to notice it.
constexpr int kPollMs = 10;
// Messages ZeroMQ queues per connection each way. A client of the device has one request out at
// a time and a reply sent twice is two messages; ZeroMQ's default of 1000 would hold gigabytes of
// captures here for a client that sends without reading.
constexpr int kQueuedMessages = 8;
constexpr auto kRebindWindow = std::chrono::seconds(5);

std::string writeJson(const Json::Value& document) {
  return Json::writeString(Json::StreamWriterBuilder(), document);
}

// The request's document; null when the frame is not JSON.
Json::Value parseRequest(const std::string& bytes) {
  Json::Value document;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  // jsoncpp returns false for bad syntax but throws on text nested beyond its stack limit. Without
  // the catch such a request would end the serving thread, and the process with it.
  try {
    if (!reader->parse(bytes.data(), bytes.data() + bytes.size(), &document, &errors)) {
      return Json::Value();
    }
  } catch (const std::exception&) {
    return Json::Value();
  }
  return document;
}

bool receiveFrame(void* socket, std::string& frame, bool& more) {
  zmq_msg_t message;
  zmq_msg_init(&message);
  // DONTWAIT returns at once when nothing is queued. ZeroMQ delivers the frames of one message
  // together, so once the first is read the others are there too.
  if (zmq_msg_recv(&message, socket, ZMQ_DONTWAIT) < 0) {
    zmq_msg_close(&message);
    return false;
  }
  // The bytes and the more flag are taken before zmq_msg_close, which releases the message's
  // memory.
  frame.assign(static_cast<const char*>(zmq_msg_data(&message)), zmq_msg_size(&message));
  more = zmq_msg_more(&message) != 0;
  zmq_msg_close(&message);
  return true;
}

}  // namespace

Reply Reply::json(Json::Value document) {
  Reply reply;
  reply.kind = Kind::kJson;
  reply.document = std::move(document);
  return reply;
}

Reply Reply::raw(std::string bytes) {
  Reply reply;
  reply.kind = Kind::kRaw;
  reply.bytes = std::move(bytes);
  return reply;
}

Reply Reply::none() { return Reply(); }

Reply Reply::error(const std::string& message, int code) {
  Json::Value document(Json::objectValue);
  document[vocab::kErrMsg] = message;
  document[vocab::kErrCode] = code;
  return json(std::move(document));
}

Reply Reply::ok(Json::Value members) {
  // The status members are written after this, so an err_code or err_msg in `members` is
  // overwritten. Anything but an object is replaced by an empty one.
  Json::Value document = members.isObject() ? std::move(members) : Json::Value(Json::objectValue);
  document[vocab::kErrMsg] = "";
  document[vocab::kErrCode] = 0;
  return json(std::move(document));
}

// Works on a copy, so calls can be chained: Reply::error("busy").delayedBy(200).sentTwice() goes
// out twice, 200 ms after the request arrived.
Reply Reply::delayedBy(int ms) const {
  Reply copy = *this;
  copy.delay = std::chrono::milliseconds(ms);
  return copy;
}

Reply Reply::sentTimes(int count) const {
  Reply copy = *this;
  copy.copies = count;
  return copy;
}

std::string Reply::frame() const {
  if (kind == Kind::kJson)
    return std::string(kReplyPrefix, sizeof(kReplyPrefix)) + writeJson(document);
  return bytes;
}

DeviceEmulator::DeviceEmulator(std::string address, int port)
    : hostAddress(std::move(address)), boundPort(port), context(zmq_ctx_new()) {
  // A context that could not be created is not reported here; it shows as start() returning false.
  installDefaultHandlers();
}

DeviceEmulator::~DeviceEmulator() {
  // The order matters: zmq_ctx_term blocks while a socket of the context is open, and serve()
  // closes its socket before the thread that stop() joins ends.
  stop();
  if (context) zmq_ctx_term(context);
}

Json::Value DeviceEmulator::defaultCameraInfo(const std::string& address) {
  Json::Value info(Json::objectValue);
  info[vocab::kModel] = 13;
  info[vocab::kModelName] = "";
  info[vocab::kOrbiskId] = "EMU0000001";
  info[vocab::kCamVersion] = "3.0.0";
  info[vocab::kVersion] = "2.4.1";
  info[vocab::kIpAddress] = address;
  info[vocab::kNetmask] = "255.255.255.0";
  info[vocab::kIpStatusType] = 0;
  info[vocab::kPort] = 5577;
  info[vocab::kServerPlatform] = "RK3588";
  info[vocab::kIsLinux] = true;
  info[vocab::kIsUbuntu18] = false;
  info[vocab::kIsVirtual] = false;
  info[vocab::kCameraServiceStatus] = 0;
  return info;
}

void DeviceEmulator::installDefaultHandlers() {
  const std::string ownAddress = hostAddress;
  setHandler(vocab::kCmdGetCameraInfo, [ownAddress](const Json::Value&, const std::string&) {
    Json::Value members(Json::objectValue);
    members[vocab::kCameraInfo] = defaultCameraInfo(ownAddress);
    return Reply::ok(members);
  });
}

bool DeviceEmulator::start() {
  // Held to the end, so a concurrent start() or stop() waits until this one has succeeded or
  // failed.
  std::lock_guard<std::mutex> lifecycle(lifecycleMutex);
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (isRunning) return true;
  }
  if (!context) return false;
  void* socket = zmq_socket(context, ZMQ_ROUTER);
  if (!socket) return false;
  // With no linger, closing the socket discards unsent messages, so zmq_ctx_term does not wait for
  // a client that has stopped reading.
  const int linger = 0;
  zmq_setsockopt(socket, ZMQ_LINGER, &linger, sizeof(linger));
  // The queue limits affect only later binds and connections, so they are set before zmq_bind.
  zmq_setsockopt(socket, ZMQ_SNDHWM, &kQueuedMessages, sizeof(kQueuedMessages));
  zmq_setsockopt(socket, ZMQ_RCVHWM, &kQueuedMessages, sizeof(kQueuedMessages));
  // ZeroMQ closes a listener in the background, so right after stop() the port may still be
  // taken by our own earlier socket for a moment.
  const auto deadline = std::chrono::steady_clock::now() + kRebindWindow;
  while (zmq_bind(socket, endpoint().c_str()) != 0) {
    // Only our own earlier socket is worth waiting for. On a first start an occupied port fails at
    // once, so startOnFreeAddress() loses no time on a taken address.
    if (zmq_errno() != EADDRINUSE || !stoppedBefore ||
        std::chrono::steady_clock::now() >= deadline) {
      zmq_close(socket);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (boundPort.load() == 0) {
    // ZeroMQ picked the port: keep it, so a restart comes back on the same one.
    char bound[256] = {};
    size_t length = sizeof(bound);
    if (zmq_getsockopt(socket, ZMQ_LAST_ENDPOINT, bound, &length) != 0) {
      zmq_close(socket);
      return false;
    }
    const std::string text(bound);
    boundPort.store(std::atoi(text.substr(text.rfind(':') + 1).c_str()));
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Cleared before the thread exists: a flag left from an earlier stop() would end serve() in
    // its first pass.
    stopRequested = false;
    isRunning = true;
  }
  // The socket changes hands here. A ZeroMQ socket must not be used by two threads at once, so
  // start() leaves it alone from this point on.
  thread = std::thread(&DeviceEmulator::serve, this, socket);
  return true;
}

void DeviceEmulator::stop() {
  std::lock_guard<std::mutex> lifecycle(lifecycleMutex);
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The mutex is released again before the join, because serve() needs it to read this flag.
    stopRequested = true;
  }
  // Without a started thread there is nothing to join, and stoppedBefore keeps its value, so a
  // stop() before the first start() does not turn on the bind retries.
  if (thread.joinable()) {
    thread.join();
    stoppedBefore = true;
  }
  std::lock_guard<std::mutex> lock(mutex);
  isRunning = false;
}

std::unique_ptr<DeviceEmulator> DeviceEmulator::startOnFreeAddress(const std::string& network,
                                                                   int firstHost, int lastHost,
                                                                   int port) {
  std::unique_ptr<DeviceEmulator> device;
  auto reservation = AddressReservation::reserveFree(
      network, firstHost, lastHost, port, [&device, port](const std::string& address) {
        // Each candidate address gets a new emulator, which replaces the one tried before it.
        device = std::make_unique<DeviceEmulator>(address, port);
        return device->start();
      });
  if (!reservation) return nullptr;
  // The destructor's body stops the thread and ends the context before members are destroyed, so
  // the reservation outlives the socket.
  device->reservation = std::move(reservation);
  return device;
}

bool DeviceEmulator::running() const {
  std::lock_guard<std::mutex> lock(mutex);
  return isRunning;
}

std::string DeviceEmulator::endpoint() const {
  const int chosen = boundPort.load();
  return "tcp://" + hostAddress + ":" + (chosen == 0 ? std::string("*") : std::to_string(chosen));
}

void DeviceEmulator::setHandler(const std::string& cmd, Handler handler) {
  DocumentHandler reading;
  // An empty handler must stay empty: wrapped in the lambda it would count as set, and
  // setDocumentHandler() would install it instead of erasing the entry.
  if (handler) {
    reading = [handler = std::move(handler)](const std::shared_ptr<const Json::Value>& request,
                                             const std::string& text) {
      return handler(*request, text);
    };
  }
  setDocumentHandler(cmd, std::move(reading));
}

void DeviceEmulator::setDocumentHandler(const std::string& cmd, DocumentHandler handler) {
  std::lock_guard<std::mutex> lock(mutex);
  if (handler) {
    handlers[cmd] = std::move(handler);
  } else {
    handlers.erase(cmd);
  }
}

void DeviceEmulator::injectNext(const std::string& cmd, Reply reply) {
  std::lock_guard<std::mutex> lock(mutex);
  injected.emplace_back(cmd, std::move(reply));
}

void DeviceEmulator::setRequestLogBound(size_t requests, size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex);
  log.setBound(requests, bytes);
}

std::vector<LoggedRequest> DeviceEmulator::requests() const {
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<LoggedRequest> copies;
  copies.reserve(log.size());
  for (const StoredRequest& stored : log.records()) {
    copies.push_back(stored.request);
    // The stored request has a null json; the shared document is deep-copied into the result here.
    copies.back().json = *stored.json;
  }
  return copies;
}

void DeviceEmulator::clearRequests() {
  std::lock_guard<std::mutex> lock(mutex);
  log.clear();
  arrived = 0;
  arrivedByCmd.clear();
}

// The caller holds mutex. A name once counted stays counted even if its handler is removed. With
// 256 names in the map, a new name without a handler adds only to `arrived` and to the log.
void DeviceEmulator::recordLocked(const std::string& cmd, const std::string& bytes,
                                  const std::shared_ptr<const Json::Value>& json,
                                  std::chrono::steady_clock::time_point arrival,
                                  std::chrono::system_clock::time_point arrivalWallClock) {
  ++arrived;
  auto counted = arrivedByCmd.find(cmd);
  if (counted != arrivedByCmd.end()) {
    ++counted->second;
  } else if (handlers.count(cmd) != 0 ||
             (arrivedByCmd.size() < kCountedCmds && cmd.size() <= kCountedCmdBytes)) {
    arrivedByCmd.emplace(cmd, 1);
  }
  if (!log.holds()) return;  // no copy of the request's bytes either
  StoredRequest entry;
  entry.request.bytes = bytes;
  entry.request.cmd = cmd;
  entry.request.arrival = arrival;
  entry.request.arrivalWallClock = arrivalWallClock;
  entry.json = json;
  log.add(std::move(entry), bytes.size());
}

// The caller holds mutex. For a name without its own counter the result comes from the log, so it
// can fall as entries are dropped and is 0 while the log is off.
size_t DeviceEmulator::countLocked(const std::string& cmd) const {
  if (cmd.empty()) return arrived;
  auto counted = arrivedByCmd.find(cmd);
  if (counted != arrivedByCmd.end()) return counted->second;
  return static_cast<size_t>(
      std::count_if(log.records().begin(), log.records().end(),
                    [&cmd](const StoredRequest& entry) { return entry.request.cmd == cmd; }));
}

size_t DeviceEmulator::pendingReplies() const {
  std::lock_guard<std::mutex> lock(mutex);
  // Refreshed at the top of each pass of serve(), so a reply held during a pass shows up in the
  // next one.
  return waitingReplies;
}

size_t DeviceEmulator::countRequests(const std::string& cmd) const {
  std::lock_guard<std::mutex> lock(mutex);
  return countLocked(cmd);
}

bool DeviceEmulator::waitForRequests(size_t count, std::chrono::milliseconds timeout,
                                     const std::string& cmd) const {
  std::unique_lock<std::mutex> lock(mutex);
  // The wait releases mutex while it sleeps, so serve() can record. The condition is tested before
  // sleeping, so requests that arrived before the call count too.
  return logChanged.wait_for(lock, timeout, [&]() { return countLocked(cmd) >= count; });
}

Reply DeviceEmulator::replyFor(const std::string& cmd,
                               const std::shared_ptr<const Json::Value>& json,
                               const std::string& bytes) {
  DocumentHandler handler;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Queue order decides, not the closer match: with entries for "A", "" and "B" queued, a
    // request "B" takes the "" entry.
    for (auto it = injected.begin(); it != injected.end(); ++it) {
      if (it->first.empty() || it->first == cmd) {
        Reply reply = std::move(it->second);
        injected.erase(it);
        return reply;
      }
    }
    auto found = handlers.find(cmd);
    // Copied so that it can run after the mutex is released, and stays intact if setHandler()
    // replaces it meanwhile.
    if (found != handlers.end()) handler = found->second;
  }
  if (!handler) return Reply::error("Unknown command: " + cmd, 1);
  // A handler that failed must neither take the emulator's thread down nor show the device's
  // user its exception: a device answers in its own words. The developer finds the reason on
  // standard error.
  std::string reason;
  try {
    return handler(json, bytes);
  } catch (const std::exception& error) {
    reason = error.what();
  } catch (...) {
    reason = "an exception of unknown type";
  }
  std::cerr << "orbisk-emulator: the handler of \"" << cmd << "\" failed: " << reason << std::endl;
  return Reply::error(kHandlerFailed, 1);
}

void DeviceEmulator::serve(void* socket) {
  std::vector<PendingReply> pending;
  // Each copy is a complete message, envelope frames first and the body as its last frame.
  // DONTWAIT keeps one slow client from holding up the thread.
  auto sendReply = [socket](const PendingReply& reply) {
    for (int copy = 0; copy < reply.copies; ++copy) {
      for (const auto& part : reply.envelope) {
        zmq_send(socket, part.data(), part.size(), ZMQ_SNDMORE | ZMQ_DONTWAIT);
      }
      zmq_send(socket, reply.frame.data(), reply.frame.size(), ZMQ_DONTWAIT);
    }
  };
  // Holds a new reply and drops the oldest replies of its connection beyond the bound: the
  // connection's replies are kept from the newest back while they fit, the newest always.
  auto hold = [&pending](PendingReply reply) {
    // Copied before the move below takes the envelope away.
    const std::string connection = reply.envelope.empty() ? std::string() : reply.envelope[0];
    pending.push_back(std::move(reply));
    size_t count = 0;
    size_t bytes = 0;
    bool dropping = false;
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
      const std::string& other = it->envelope.empty() ? std::string() : it->envelope[0];
      if (other != connection) continue;
      ++count;
      bytes += it->frame.size();
      // The totals include replies already marked, so once one is over a bound all older ones are
      // too. With 5, 20 and 20 MiB held, oldest first, and a bound of 32 MiB, the newest stays,
      // the next makes 40 and goes, and the 5 MiB one goes as well.
      if (count > 1 &&
          (count > kPendingRepliesPerConnection || bytes > kPendingReplyBytesPerConnection)) {
        dropping = true;
        // Zero copies serves as the mark for removal; it cannot clash with a live reply, since
        // serve() holds only replies with at least one copy.
        it->copies = 0;
      }
    }
    if (dropping) {
      pending.erase(std::remove_if(pending.begin(), pending.end(),
                                   [](const PendingReply& held) { return held.copies == 0; }),
                    pending.end());
    }
  };

  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      waitingReplies = pending.size();
      if (stopRequested) break;
    }
    const auto now = std::chrono::steady_clock::now();
    long waitMs = kPollMs;
    // The wait shrinks to the earliest due time: 3 ms left gives 3, 50 ms left stays at 10, and an
    // overdue reply gives 0.
    for (const auto& reply : pending) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(reply.due - now).count();
      waitMs = std::max(0L, std::min(waitMs, left));
    }
    zmq_pollitem_t item = {socket, 0, ZMQ_POLLIN, 0};
    const int polled = zmq_poll(&item, 1, waitMs);
    // ETERM means the context is being ended. Other errors, such as an interrupted poll, just lead
    // to another pass.
    if (polled < 0 && zmq_errno() == ETERM) break;

    if (polled > 0 && (item.revents & ZMQ_POLLIN)) {
      // A request: the envelope (identity, request id, empty delimiter) then the body.
      std::vector<std::string> frames;
      std::string frame;
      bool more = true;
      while (more && receiveFrame(socket, frame, more)) frames.push_back(frame);
      if (!frames.empty()) {
        PendingReply envelope;
        // Frame 0 is the identity that ROUTER adds. Identity, empty frame, body gives body 2 and a
        // two-frame envelope; without an empty frame the body is frame 1 and the envelope is the
        // identity alone.
        size_t body = 1;
        for (size_t i = 0; i < frames.size(); ++i) {
          if (frames[i].empty() && i > 0) {
            body = i + 1;
            break;
          }
        }
        envelope.envelope.assign(frames.begin(), frames.begin() + std::min(body, frames.size()));

        // The envelope above holds copies, so the body can be moved out. A message that ends with
        // its envelope counts as an empty request.
        const std::string bytes = body < frames.size() ? std::move(frames[body]) : std::string();
        // Taken before parsing and handling, so a reply's delay includes the time both take.
        const auto arrival = std::chrono::steady_clock::now();
        const auto arrivalWallClock = std::chrono::system_clock::now();
        const auto json = std::make_shared<const Json::Value>(parseRequest(bytes));
        std::string cmd;
        // jsoncpp's lookup by key is valid only on objects and null, so arrays and plain values
        // must be ruled out first. They keep an empty cmd.
        if (json->isObject() && (*json)[vocab::kCmd].isString()) {
          cmd = (*json)[vocab::kCmd].asString();
        }
        {
          std::lock_guard<std::mutex> lock(mutex);
          recordLocked(cmd, bytes, json, arrival, arrivalWallClock);
        }
        // Waiters wake before the handler runs, so a counted request may not have been answered
        // yet.
        logChanged.notify_all();
        const Reply reply = replyFor(cmd, json, bytes);
        if (reply.kind != Reply::Kind::kNone && reply.copies > 0) {
          envelope.frame = reply.frame();
          envelope.due = arrival + reply.delay;
          envelope.copies = reply.copies;
          hold(std::move(envelope));
        }
      }
    }

    // Read after the handler, so a reply without delay, due at its arrival, leaves in this same
    // pass. Due replies go out in the order they were held.
    const auto sendTime = std::chrono::steady_clock::now();
    for (auto it = pending.begin(); it != pending.end();) {
      if (it->due <= sendTime) {
        sendReply(*it);
        it = pending.erase(it);
      } else {
        ++it;
      }
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    waitingReplies = 0;
  }
  // Closed by the thread that used it; replies still pending are discarded with the local list.
  zmq_close(socket);
}

}  // namespace orbisk_emulator
