#pragma once

// A mutex that is granted in the order it was asked for: a thread that releases it and asks
// again at once (a loop of requests) queues behind every thread already waiting, instead of
// taking it back before a woken waiter gets to run, as a plain mutex lets it do for as long as
// the loop lasts (most of all on a loaded machine). It is what makes "a call waits only for the
// request ahead of it" true on a shared connection.
//
//   FifoMutex turns;
//   { std::lock_guard<FifoMutex> lock(turns); ... }   // as a mutex
//   FifoMutex::Ticket place = turns.take();            // a place now ...
//   turns.wait(place); ... turns.unlock();             // ... used later
//
// A place taken with take() holds up everyone behind it until its owner has waited for it and
// unlocked: take it only where nothing stands between taking and waiting.
//
// Thread safety: every member may be called from any thread. Not recursive. The observer is
// called on the thread that took a place, after taking it and before waiting, without any lock
// of this mutex held.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace vantrel {

class FifoMutex {
 public:
  using Ticket = uint64_t;

  FifoMutex() = default;
  FifoMutex(const FifoMutex&) = delete;
  FifoMutex& operator=(const FifoMutex&) = delete;

  void lock() { wait(take()); }
  void unlock();

  // Takes the next place in the queue without waiting for it.
  Ticket take();
  // Waits until `place` (from take) is served; the caller then holds the mutex.
  void wait(Ticket place);

  // Tests: called whenever a thread has taken its place (see above); empty: none.
  void setQueuedObserver(std::function<void()> observer);

 private:
  std::mutex mutex;
  std::condition_variable served;
  Ticket nextPlace = 0;                  // guarded by mutex
  Ticket servedPlace = 0;                // guarded by mutex
  std::function<void()> queuedObserver;  // guarded by mutex
};

}  // namespace vantrel
