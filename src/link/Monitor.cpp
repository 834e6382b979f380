#include "link/Monitor.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <new>
#include <utility>

namespace vantrel {

Monitor::Monitor() : lostSignal(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Monitor::~Monitor() {
  stop();
  if (lostSignal >= 0) ::close(lostSignal);
  std::list<Notification> remaining;
  {
    std::lock_guard<std::mutex> lock(mutex);
    remaining.swap(retired);
  }
  for (auto& task : remaining) {
    if (task.thread.get_id() == std::this_thread::get_id()) {
      // A callback destroys its own client; its thread cannot wait for itself, and after the
      // callback it must not come back to this monitor.
      {
        std::lock_guard<std::mutex> lock(task.notifier->mutex);
        task.notifier->abandoned = true;
      }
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
  try {
    // The notification thread first: the loop may see a loss as soon as it runs.
    auto shared = std::make_shared<Notifier>();
    current.thread = startBackgroundThread(BackgroundThread::kMonitorNotification,
                                           [this, shared]() { notifyLoop(shared); });
    current.notifier = shared;
    {
      std::lock_guard<std::mutex> lock(mutex);
      notifier = std::move(shared);
    }
    monitorTask = startBackgroundThread(BackgroundThread::kConnectionMonitor, [this]() { loop(); });
  } catch (...) {
    // Without both threads the loss of this connection would go unnoticed or unreported:
    // nothing of it stays, and the connect fails with the reason.
    const std::shared_ptr<Notifier> unused = std::move(current.notifier);
    {
      std::lock_guard<std::mutex> lock(mutex);
      notifier.reset();
    }
    if (current.thread.joinable()) {
      {
        std::lock_guard<std::mutex> lock(unused->mutex);
        unused->ending = true;
      }
      unused->wake.notify_all();
      current.thread.join();  // without the loop it has seen no loss, so it ends at once
    }
    static_cast<zmq::monitor_t&>(*this) = zmq::monitor_t();
    throw;
  }
  monitoredSocket = true;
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
  retireNotification();
}

void Monitor::retireNotification() {
  std::shared_ptr<Notifier> ending = std::move(current.notifier);
  {
    std::lock_guard<std::mutex> lock(mutex);
    notifier.reset();
  }
  if (ending) {
    {
      std::lock_guard<std::mutex> lock(ending->mutex);
      ending->ending = true;
    }
    ending->wake.notify_all();
  }
  // Lists, so that moving a notification from one to the other never allocates (and so never
  // throws while it owns a running thread).
  std::list<Notification> finished;
  std::thread unlisted;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (current.thread.joinable()) {
      try {
        retired.emplace_back();
        retired.back().thread = std::move(current.thread);
        retired.back().notifier = std::move(ending);
      } catch (const std::bad_alloc&) {
        unlisted = std::move(current.thread);  // no memory to keep it for later: waited for now
      }
    }
    // Reap notification threads that have ended; one still in a callback is never waited for
    // here, so a callback that disconnects the client (which comes here) cannot deadlock.
    for (auto it = retired.begin(); it != retired.end();) {
      bool done = false;
      {
        std::lock_guard<std::mutex> lockNotifier(it->notifier->mutex);
        done = it->notifier->done;
      }
      if (done) {
        finished.splice(finished.end(), retired, it++);
      } else {
        ++it;
      }
    }
  }
  for (auto& task : finished) task.thread.join();
  if (unlisted.joinable()) unlisted.join();
}

void Monitor::notifyLoop(const std::shared_ptr<Notifier>& shared) {
  std::unique_lock<std::mutex> lock(shared->mutex);
  while (true) {
    shared->wake.wait(lock, [&shared]() { return shared->pending > 0 || shared->ending; });
    if (shared->pending == 0) break;
    --shared->pending;
    lock.unlock();
    notifyLostConnection();
    lock.lock();
    if (shared->abandoned) break;
  }
  shared->done = true;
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
  std::shared_ptr<Notifier> shared;
  {
    std::lock_guard<std::mutex> lock(mutex);
    shared = notifier;
  }
  if (!shared) return;
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    ++shared->pending;
  }
  shared->wake.notify_all();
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
