#pragma once

// The machinery behind an acquisition callback, shared by a profiler's callback thread and a
// virtual profiler's replay thread: one background thread, its run/pause state, the batch each
// cycle refills and hands over, and the application's callback.
//
//   auto block = std::make_shared<CallbackBlock>();
//   block->setCallback(callback, userData);
//   block->startThread([owner]() { owner->oneCycle(); }, std::chrono::milliseconds(5));
//   block->resumeWith(batch, lines, budget);  // start: the thread runs cycles
//   block->pause();                          // stop: returns once no cycle is under way
//   block->shutdown();                       // owner going away: ends (joins) the thread
//
// State: kPaused after creation; resumeWith sets kRunning and counts a new start; pause (or a
// cycle that finds the device idle, pauseAfterCycle) sets kPauseRequested, and the thread
// answers with kPaused when it next looks. The thread wakes on every change of state, so a pause
// that follows a resume before the thread saw it is answered at once, and a resume that follows
// a pause request is never lost. The count of starts keeps threads from undoing each other: a
// pause waits for kPaused or for a newer start than the one it paused (which supersedes it, so
// the thread may never report kPaused), and a cycle pauses only the start it ran for.
//
// Thread safety: every member may be called from any thread. The mutex guards the state, the
// cycle parameters, the replacement of the batch and the callback; no lock is held while a cycle
// or the application's callback runs. A cycle takes its own reference to the batch
// (cycleInputs), so a start that replaces the batch never pulls it from under a running cycle.
// Called on the callback thread itself, pause only requests the pause and shutdown detaches
// instead of joining: nothing waits for itself. The owner must call shutdown before it releases
// the block (the thread holds a reference of its own until it ends).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "orbisk/ProfileBatch.h"

namespace vantrel {
namespace orbisk {

class CallbackBlock : public std::enable_shared_from_this<CallbackBlock> {
 public:
  enum State : int32_t { kRunning = 0, kPauseRequested = 1, kPaused = 2 };
  static constexpr int32_t kInitialRetrievalTimeoutMs = 4000;

  // What a cycle works on, taken together under the lock.
  struct CycleInputs {
    ProfileBatch batch{1};
    int32_t scanLineCount = 0;
    // Counts the batches resumeWith installed, so a cycle can tell a new batch from the last.
    uint64_t batchGeneration = 0;
    // The start the cycle runs for (the count of resumeWith calls).
    uint64_t start = 0;
  };

  CallbackBlock() = default;
  // Calls shutdown.
  ~CallbackBlock();
  CallbackBlock(const CallbackBlock&) = delete;
  CallbackBlock& operator=(const CallbackBlock&) = delete;

  // Starts the thread (once per block; the block must be held by a shared_ptr). While the block
  // runs, the thread calls `cycle` in state kRunning and then sleeps `pauseAfterCycle`; in any
  // other state it reports kPaused and sleeps on the condition. `cycle` must not throw (what it
  // throws is swallowed). Throws ThreadStartFailure (link/ThreadStarter.h) when no thread can be
  // started.
  void startThread(std::function<void()> cycle, std::chrono::milliseconds pauseAfterCycle);
  // Ends the thread: kPaused, running false, wake it; then joins it, or detaches it when called
  // on the thread itself (the cycle under way completes and the thread ends after it).
  void shutdown();
  bool onCallbackThread() const;

  State state() const;
  // A start: installs a new batch (released copies stay with their holders), the rows of a
  // delivered batch, optionally a new retrieval budget, then resumes.
  void resumeWith(ProfileBatch batch, int32_t scanLineCount,
                  std::optional<int32_t> retrievalTimeoutMs);
  // A stop: waitUntilPaused(requestPause()).
  void pause();
  // Unless paused already, requests the pause; returns the start it pauses, for waitUntilPaused.
  uint64_t requestPause();
  // Waits until the thread reports kPaused, a start newer than `start` has superseded the pause,
  // or the block is shut down. Returns at once on the callback thread (the pause takes effect
  // when the current cycle has ended) and when there is no thread.
  void waitUntilPaused(uint64_t start);
  // From a cycle that ran for `start`: if that start is still the one running, kRunning becomes
  // kPauseRequested, so the thread pauses after this cycle. A later start is left running.
  void pauseAfterCycle(uint64_t start);
  // Whether `start` is the current start and still running (no pause requested).
  bool runningFor(uint64_t start) const;

  CycleInputs cycleInputs() const;
  int32_t retrievalTimeoutMs() const;

  // Replaces the application's callback and its user data.
  void setCallback(AcquisitionCallback callback, void* userData);
  // Calls the application's callback (if any) with the batch on the calling thread. An exception
  // thrown by the callback is swallowed: it ends neither the cycle nor the thread.
  void deliver(const ProfileBatch& batch) const;

 private:
  void threadLoop(const std::function<void()>& cycle, std::chrono::milliseconds pauseAfterCycle);

  mutable std::mutex mutex;
  std::condition_variable condition;  // every change of `currentState` and `isRunning`
  State currentState = kPaused;
  uint64_t starts = 0;  // resumeWith calls so far
  std::atomic<bool> isRunning{true};
  CycleInputs inputs;
  int32_t budgetMs = kInitialRetrievalTimeoutMs;
  AcquisitionCallback callback;
  void* userData = nullptr;
  std::thread thread;
  std::atomic<std::thread::id> threadId{};
};

}  // namespace orbisk
}  // namespace vantrel
