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
// State: kPaused after creation; resumeWith sets kRunning; pause (or a cycle that finds
// the device idle, requestPauseIfRunning) sets kPauseRequested, and the thread answers with
// kPaused when it next looks. The thread wakes on every change of state, so a pause that follows
// a resume before the thread saw it is answered at once, and a resume that follows a pause
// request is never lost.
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
  };

  CallbackBlock() = default;
  // Calls shutdown.
  ~CallbackBlock();
  CallbackBlock(const CallbackBlock&) = delete;
  CallbackBlock& operator=(const CallbackBlock&) = delete;

  // Starts the thread (once per block; the block must be held by a shared_ptr). While the block
  // runs, the thread calls `cycle` in state kRunning and then sleeps `pauseAfterCycle`; in any
  // other state it reports kPaused and sleeps on the condition. `cycle` must not throw (what it
  // throws is swallowed). Throws std::system_error when no thread can be started.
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
  // A stop: unless paused already, requests the pause and waits until the thread reports
  // kPaused (also when the thread requested the pause itself). On the callback thread it only
  // requests the pause, which takes effect when the current cycle has ended.
  void pause();
  // From a cycle: kRunning becomes kPauseRequested, so the thread pauses after this cycle.
  void requestPauseIfRunning();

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
