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
// (under its state lock). Each connection has a notification thread of its own, started with the
// monitor's loop thread; the lost-connection callback runs there, one loss after the other,
// without any lock held, so it may register or unregister callbacks and may disconnect or
// destroy its client; it must not throw. A connection is never monitored by halves: without a
// thread for either, start() fails and the connect with it.

#include <atomic>
#include <condition_variable>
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

  // Starts the socket monitor on `socket` (before it connects, so no event is missed), the loop
  // thread that dispatches its events and the notification thread of this connection. A ZeroMQ
  // failure leaves the connection unmonitored; when the system gives no thread for either, the
  // monitor is stopped again and ThreadStartFailure (ThreadStarter.h) is thrown.
  void start(zmq::socket_t& socket, const std::string& address = kAddress, int events = kAllEvents);
  // Stops the socket monitor and waits for the loop thread; the notification thread still
  // delivers the losses already seen and then ends (it is not waited for here: its callback may
  // be waiting for the owner). Call before the socket is closed.
  void stop();

  void on_event_connected(const zmq_event_t& event, const char* address) override;
  void on_event_disconnected(const zmq_event_t& event, const char* address) override;

 private:
  // What a connection's notification thread shares with the monitor; it outlives the monitor
  // when a callback destroys its client.
  struct Notifier {
    std::mutex mutex;
    std::condition_variable wake;
    unsigned pending = 0;    // losses not yet delivered
    bool ending = false;     // the connection is over: deliver what is pending, then end
    bool abandoned = false;  // the monitor was destroyed by a callback: touch nothing of it
    bool done = false;       // the thread has finished its work
  };
  struct Notification {
    std::thread thread;
    std::shared_ptr<Notifier> notifier;
  };

  void loop();
  void notifyLoop(const std::shared_ptr<Notifier>& notifier);
  void notifyLostConnection();
  void retireNotification();

  std::atomic<bool> stopFlag{false};
  std::atomic<uint64_t> lostConnections{0};
  int lostSignal = -1;           // an eventfd, made by the constructor
  bool monitoredSocket = false;  // touched only by start()/stop() of the owner
  mutable std::mutex mutex;
  std::map<int32_t, Callback> callbacks;
  Notification current;                // this connection's; touched only by start()/stop()
  std::shared_ptr<Notifier> notifier;  // current.notifier, for the loop thread; guarded by mutex
  std::list<Notification> retired;     // of connections that have ended; guarded by mutex
  bool disconnected = false;
  std::thread monitorTask;
};

}  // namespace vantrel
