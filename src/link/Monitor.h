#pragma once

// Watches a request socket through ZeroMQ's socket monitor, remembers whether the peer is
// currently disconnected, and reports each lost connection as event 1 to the callback
// registered for it.
//
// Each lost connection is also counted and raises a signal that a request waiting for its
// reply polls beside its socket, so that the request ends at once instead of waiting for a reply
// that cannot come; while the connection is lost the client sends nothing (ZmqClientImpl).
// start() (at every connect) clears the lost state of an earlier connection.
//
// Thread safety: addCallback, removeCallback, isDisconnected and lostConnectionCount may be
// called from any thread; drainLostConnectionSignal only by the one request waiting on the
// client's socket (under the client's socket lock). start()/stop() belong to the owning client
// (under its state lock). The lost-connection callback runs on a notification thread of its own,
// without any lock held, so it may register or unregister callbacks and may disconnect or
// destroy its client; it must not throw. When no notification thread can be started, the loss is
// still recorded (isDisconnected, the count and the signal) but the callback of that loss is not
// called.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <zmq.hpp>

#include "link/ThreadStarter.h"

namespace vantrel {

class Monitor : public zmq::monitor_t {
 public:
  // The record handed to callbacks; same fields as orbisk::EventData.
  struct EventData {
    int32_t eventId = 0;
    int64_t timestamp = 0;
    int64_t frameId = 0;
  };
  using Callback = std::function<void(const EventData*)>;
  // Starts a thread running the function, as std::thread does (std::system_error when the
  // system has no thread to give).
  using ThreadStarter = vantrel::ThreadStarter;

  static constexpr int kLostConnectionEvent = 1;
  static constexpr char kAddress[] = "inproc://monitor.req";
  static constexpr int kAllEvents = 0xFFFF;
  static constexpr int kPollMs = 500;

  Monitor();
  ~Monitor() override;

  // False for an empty callback or an id that already has one (the earlier one stays).
  bool addCallback(int eventId, Callback callback);
  // Removes the callback of eventId, if any.
  void removeCallback(int eventId);
  // True after a disconnected event until the next connected event or start().
  bool isDisconnected() const;

  // The lost connections seen so far (disconnected events, on every connection of the client).
  uint64_t lostConnectionCount() const { return lostConnections.load(); }
  // A descriptor that becomes readable with each lost connection and stays so until drained;
  // -1 when the system gave none (then nothing wakes a waiting request early).
  int lostConnectionDescriptor() const { return lostSignal; }
  void drainLostConnectionSignal();

  // Starts the socket monitor on `socket` (before it connects, so no event is missed) and the
  // loop thread that dispatches its events. A ZeroMQ failure, or no thread to be had, leaves the
  // connection unmonitored.
  void start(zmq::socket_t& socket, const std::string& address = kAddress, int events = kAllEvents);
  // Stops the socket monitor and waits for the loop thread. Call before the socket is closed.
  void stop();

  // How the loop and notification threads are started (tests make it fail); applies from the
  // next thread started. An empty starter puts std::thread back.
  void setThreadStarter(ThreadStarter starter);

  void on_event_connected(const zmq_event_t& event, const char* address) override;
  void on_event_disconnected(const zmq_event_t& event, const char* address) override;

 private:
  struct Notification {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void loop();
  void notifyLostConnection();

  std::atomic<bool> stopFlag{false};
  std::atomic<uint64_t> lostConnections{0};
  int lostSignal = -1;           // an eventfd, made by the constructor
  bool monitoredSocket = false;  // touched only by start()/stop() of the owner
  mutable std::mutex mutex;
  std::map<int32_t, Callback> callbacks;
  std::list<Notification> notifyTasks;
  bool disconnected = false;
  ThreadStarter startThread;  // guarded by mutex
  std::thread monitorTask;
};

}  // namespace vantrel
