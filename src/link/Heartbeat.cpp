#include "link/Heartbeat.h"

#include <json/json.h>

#include "link/ProtocolVocabulary.h"

namespace vantrel {
namespace {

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
    : callback(std::move(callback)), intervalMs(intervalMs) {}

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
  lastTouch = std::chrono::steady_clock::now();
  state = kRunning;
  task = std::thread(&Heartbeat::loop, this);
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
  lastTouch = std::chrono::steady_clock::now();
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
      if (std::chrono::steady_clock::now() >= deadline) break;
      wakeup.wait_until(lock, deadline);
    }
    lock.unlock();
    callback();
    lock.lock();
  }
}

}  // namespace vantrel
