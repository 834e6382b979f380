#pragma once

// Keeps an idle connection alive: whenever a whole interval passes without a successful request
// (or an earlier beat), the loop runs its callback once.
//
// The interval is measured on a HeartbeatClock: the steady clock, unless a test gives a clock
// of its own that moves only when told (setClock), so that what the loop does at each moment can
// be checked without depending on how busy the machine is.
//
// Thread safety: every member may be called from any thread. The callback runs on the
// heartbeat's own thread without the heartbeat's lock; start()/stop()/wait() are meant for the
// owning client, and wait() must not be called from the callback.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vantrel {

// The time a heartbeat measures its interval on, and how its loop waits for a moment of it.
class HeartbeatClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~HeartbeatClock() = default;
  virtual TimePoint now() = 0;
  // Called by the loop with `lock` (the heartbeat's) held: waits on `wakeup` until `deadline`
  // on this clock or a notification, and returns with the lock held. May return early; the loop
  // looks at the clock again.
  virtual void waitUntil(std::condition_variable& wakeup, std::unique_lock<std::mutex>& lock,
                         TimePoint deadline) = 0;
};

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
  // Throws ThreadStartFailure (ThreadStarter.h), staying idle, when no thread can be had.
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
  // Replaces the clock (null: the steady clock). Only while the loop is not running (before
  // start()).
  void setClock(std::shared_ptr<HeartbeatClock> clock);
  // Makes the loop look at its clock again now: a clock that moves only when told calls it
  // after each move.
  void recheck();

 private:
  enum State { kIdle = 0, kRunning = 1, kStopRequested = 2 };

  void loop();

  mutable std::mutex mutex;
  std::shared_ptr<HeartbeatClock> clock;  // never null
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
