#pragma once

// Keeps an idle connection alive: whenever a whole interval passes without a successful request
// (or an earlier beat), the loop runs its callback once.
//
// Thread safety: every member may be called from any thread. The callback runs on the
// heartbeat's own thread without the heartbeat's lock; start()/stop()/wait() are meant for the
// owning client, and wait() must not be called from the callback.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vantrel {

class Heartbeat {
 public:
  static constexpr int kDefaultIntervalMs = 10000;
  static constexpr unsigned kMinIntervalMs = 1000;
  static constexpr unsigned kMaxIntervalMs = 3600000;

  explicit Heartbeat(std::function<void()> callback, int intervalMs = kDefaultIntervalMs);
  ~Heartbeat();
  Heartbeat(const Heartbeat&) = delete;
  Heartbeat& operator=(const Heartbeat&) = delete;

  // Starts the loop when idle (a loop that already ended is joined first); otherwise nothing.
  void start();
  // Asks a running loop to end and wakes it; it ends after the beat in progress, if any.
  void stop();
  // Waits until the loop thread has ended (after stop()).
  void wait();
  // Restarts the interval: called after every successful request and by every beat.
  void touch();
  // Accepts 1000..3600000 ms; the new value applies from the loop's next check.
  bool setInterval(unsigned ms);
  int interval() const;

 private:
  enum State { kIdle = 0, kRunning = 1, kStopRequested = 2 };

  void loop();

  mutable std::mutex mutex;
  int state = kIdle;
  std::chrono::steady_clock::time_point lastTouch;
  std::function<void()> callback;
  std::thread task;
  std::condition_variable wakeup;
  int intervalMs;
};

// The request a beat sends: {"cmd": "GetCameraInfo"} as the command path writes requests.
const std::string& heartbeatRequest();

}  // namespace vantrel
