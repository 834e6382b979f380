#include "link/Heartbeat.h"

#include <json/json.h>

#include "link/ProtocolVocabulary.h"
#include "link/ThreadStarter.h"

namespace vantrel {
namespace {

// The steady clock, waited on with the condition's own timed wait.
class SteadyHeartbeatClock : public HeartbeatClock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  void waitUntil(std::condition_variable& wakeup, std::unique_lock<std::mutex>& lock,
                 TimePoint deadline) override {
    wakeup.wait_until(lock, deadline);
  }
};

std::shared_ptr<HeartbeatClock> steadyClock() {
  static const std::shared_ptr<HeartbeatClock> shared = std::make_shared<SteadyHeartbeatClock>();
  return shared;
}

std::string buildHeartbeatRequest() {
  Json::Value request(Json::objectValue);
  request[orbisk::vocab::kCmd] = orbisk::vocab::kCmdGetCameraInfo;
  return Json::writeString(Json::StreamWriterBuilder(), request);
}

}  // namespace

// Made at library load; never changes afterwards, so readers take no lock.
static const std::string gHeartbeatRequest = buildHeartbeatRequest();

const std::string& heartbeatRequest() { return gHeartbeatRequest; }

Heartbeat::Heartbeat(std::function<void()> callback, int intervalMs)
    : clock(steadyClock()), callback(std::move(callback)), intervalMs(intervalMs) {}

Heartbeat::~Heartbeat() {
  stop();
  wait();
}

void Heartbeat::start() {
  std::unique_lock<std::mutex> lock(mutex);
  if (state != kIdle) return;
  // A loop that has ended on its own may still be finishing its last instructions.
  if (task.joinable()) {
    std::thread finished = std::move(task);
    lock.unlock();
    finished.join();
    lock.lock();
    if (state != kIdle || task.joinable()) return;
  }
  lastTouch = clock->now();
  state = kRunning;
  try {
    task = startBackgroundThread(BackgroundThread::kHeartbeat, [this]() { loop(); });
  } catch (const ThreadStartFailure&) {
    // No loop runs: idle again, so that a later start can try anew.
    state = kIdle;
    throw;
  }
}

void Heartbeat::stop() {
  std::lock_guard<std::mutex> lock(mutex);
  if (state != kRunning) return;
  state = kStopRequested;
  wakeup.notify_all();
}

void Heartbeat::wait() {
  std::thread finished;
  {
    std::lock_guard<std::mutex> lock(mutex);
    finished = std::move(task);
  }
  // Only the owner waits; the loop never calls wait() on itself.
  if (finished.joinable()) finished.join();
}

void Heartbeat::touch() {
  std::lock_guard<std::mutex> lock(mutex);
  lastTouch = clock->now();
}

void Heartbeat::setClock(std::shared_ptr<HeartbeatClock> newClock) {
  std::lock_guard<std::mutex> lock(mutex);
  if (state != kIdle) return;
  clock = newClock ? std::move(newClock) : steadyClock();
}

void Heartbeat::recheck() {
  std::lock_guard<std::mutex> lock(mutex);
  wakeup.notify_all();
}

bool Heartbeat::setInterval(unsigned ms) {
  if (ms < kMinIntervalMs || ms > kMaxIntervalMs) return false;
  std::lock_guard<std::mutex> lock(mutex);
  intervalMs = static_cast<int>(ms);
  return true;
}

int Heartbeat::interval() const {
  std::lock_guard<std::mutex> lock(mutex);
  return intervalMs;
}

void Heartbeat::loop() {
  std::unique_lock<std::mutex> lock(mutex);
  if (!callback) {
    state = kIdle;
    return;
  }
  for (;;) {
    for (;;) {
      if (state == kStopRequested) {
        state = kIdle;
        return;
      }
      const auto deadline = lastTouch + std::chrono::milliseconds(intervalMs);
      if (clock->now() >= deadline) break;
      clock->waitUntil(wakeup, lock, deadline);
    }
    lock.unlock();
    callback();
    lock.lock();
  }
}

}  // namespace vantrel
