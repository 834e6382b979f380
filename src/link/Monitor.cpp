#include "link/Monitor.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <utility>

namespace vantrel {

Monitor::Monitor()
    : lostSignal(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), startThread(&startStdThread) {}

Monitor::~Monitor() {
  stop();
  if (lostSignal >= 0) ::close(lostSignal);
  std::list<Notification> remaining;
  {
    std::lock_guard<std::mutex> lock(mutex);
    remaining.swap(notifyTasks);
  }
  for (auto& task : remaining) {
    // A callback may destroy its own client; its thread cannot wait for itself.
    if (task.thread.get_id() == std::this_thread::get_id()) {
      task.thread.detach();
    } else if (task.thread.joinable()) {
      task.thread.join();
    }
  }
}

bool Monitor::addCallback(int eventId, Callback callback) {
  if (!callback) return false;
  std::lock_guard<std::mutex> lock(mutex);
  return callbacks.emplace(eventId, std::move(callback)).second;
}

void Monitor::removeCallback(int eventId) {
  std::lock_guard<std::mutex> lock(mutex);
  callbacks.erase(eventId);
}

bool Monitor::isDisconnected() const {
  std::lock_guard<std::mutex> lock(mutex);
  return disconnected;
}

void Monitor::start(zmq::socket_t& socket, const std::string& address, int events) {
  stop();
  stopFlag = false;
  {
    // A new connection starts as not lost; a loss of the previous one no longer holds.
    std::lock_guard<std::mutex> lock(mutex);
    disconnected = false;
  }
  try {
    init(socket, address, events);
  } catch (const zmq::error_t&) {
    // Reset the base so that nothing half-made stays open in the socket's context.
    static_cast<zmq::monitor_t&>(*this) = zmq::monitor_t();
    return;
  }
  ThreadStarter starter;
  {
    std::lock_guard<std::mutex> lock(mutex);
    starter = startThread;
  }
  try {
    monitorTask = starter([this]() { loop(); });
  } catch (const std::exception&) {
    // No thread to be had now: the connection goes unmonitored, as after a ZeroMQ failure
    // above, and the next connect tries again.
    static_cast<zmq::monitor_t&>(*this) = zmq::monitor_t();
    return;
  }
  monitoredSocket = true;
}

void Monitor::setThreadStarter(ThreadStarter starter) {
  std::lock_guard<std::mutex> lock(mutex);
  startThread = starter ? std::move(starter) : ThreadStarter(&startStdThread);
}

void Monitor::stop() {
  if (!monitoredSocket) return;
  // The flag goes first, so the monitor-stopped event is the loop's last.
  stopFlag = true;
  abort();
  if (monitorTask.joinable()) monitorTask.join();
  // Closes the pair socket, which would otherwise hold the context's termination up.
  static_cast<zmq::monitor_t&>(*this) = zmq::monitor_t();
  monitoredSocket = false;
}

void Monitor::loop() {
  try {
    while (!stopFlag) check_event(kPollMs);
  } catch (const zmq::error_t&) {
    // A terminated context or a failed poll ends the loop.
  }
}

void Monitor::on_event_connected(const zmq_event_t&, const char*) {
  std::lock_guard<std::mutex> lock(mutex);
  disconnected = false;
}

void Monitor::drainLostConnectionSignal() {
  uint64_t raised = 0;
  if (lostSignal >= 0) (void)!::read(lostSignal, &raised, sizeof(raised));
}

void Monitor::on_event_disconnected(const zmq_event_t&, const char*) {
  // The flag first, then the count, then the signal: a request that reads the count and then
  // finds the flag clear is sure to see the count change while it waits for its reply, and a
  // request woken by the signal sees the new count.
  {
    std::lock_guard<std::mutex> lock(mutex);
    disconnected = true;
  }
  lostConnections.fetch_add(1);
  if (lostSignal >= 0) {
    const uint64_t one = 1;
    (void)!::write(lostSignal, &one, sizeof(one));
  }
  // Lists, so that moving a notification from one to the other never allocates (and so never
  // throws while it owns a running thread).
  std::list<Notification> finished;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Reap notifications that have ended; one still running is never waited for here, so a
    // callback that disconnects the client (which waits for this thread) cannot deadlock.
    for (auto it = notifyTasks.begin(); it != notifyTasks.end();) {
      if (it->done->load()) {
        finished.splice(finished.end(), notifyTasks, it++);
      } else {
        ++it;
      }
    }
    try {
      auto done = std::make_shared<std::atomic<bool>>(false);
      // The entry exists before its thread does: a started thread is never left without one.
      notifyTasks.emplace_back();
      try {
        notifyTasks.back().done = done;
        notifyTasks.back().thread = startThread([this, done]() {
          notifyLostConnection();
          done->store(true);
        });
      } catch (...) {
        notifyTasks.pop_back();
        throw;
      }
    } catch (const std::exception&) {
      // No thread (or no memory) for the notification: the loss stays recorded above, so
      // requests still end at once; only this notification is dropped, where an exception
      // here would end the monitor's thread and with it the process.
    }
  }
  for (auto& task : finished) task.thread.join();
}

void Monitor::notifyLostConnection() {
  EventData record;
  record.eventId = kLostConnectionEvent;
  record.timestamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  record.frameId = 0;
  Callback callback;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = callbacks.find(kLostConnectionEvent);
    if (it == callbacks.end()) return;
    callback = it->second;
  }
  callback(&record);
}

}  // namespace vantrel
