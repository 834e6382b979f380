/*
 * Drives one background thread that calls a cycle while the state is kRunning and otherwise sleeps
 * on the condition variable. resumeWith stores the inputs and sets kRunning under the mutex; the
 * cycle can then fetch them with cycleInputs and pass its batch to deliver. A stop is a handshake:
 * requestPause marks it, threadLoop answers with kPaused, and waitUntilPaused sleeps until then.
 * Shutdown is final, since isRunning never becomes true again.
 */
#include "profiler/CallbackBlock.h"

#include <exception>
#include <utility>

#include "link/ThreadStarter.h"

namespace vantrel {
namespace orbisk {

CallbackBlock::~CallbackBlock() { shutdown(); }

void CallbackBlock::startThread(std::function<void()> cycle,
                                std::chrono::milliseconds pauseAfterCycle) {
  std::shared_ptr<CallbackBlock> self = shared_from_this();
  std::lock_guard<std::mutex> lock(mutex);
  if (thread.joinable()) return;
  // The thread keeps the block alive, so that a cycle may outlive its owner's release of it
  // (the owner calls shutdown first, which the thread notices after the cycle).
  thread = startBackgroundThread(BackgroundThread::kAcquisitionCallback,
                                 [self, cycle = std::move(cycle), pauseAfterCycle]() {
                                   self->threadLoop(cycle, pauseAfterCycle);
                                 });
  // Stored while the mutex is still held, which keeps threadLoop at its first lock. Otherwise the
  // first cycle could find onCallbackThread false, and a pause from inside it would wait for
  // itself.
  threadId.store(thread.get_id());
}

void CallbackBlock::threadLoop(const std::function<void()>& cycle,
                               std::chrono::milliseconds pauseAfterCycle) {
  { std::lock_guard<std::mutex> lock(mutex); }  // startThread has recorded the thread's id
  while (isRunning.load()) {
    State now;
    {
      std::lock_guard<std::mutex> lock(mutex);
      now = currentState;
    }
    if (now == kRunning) {
      try {
        cycle();
      } catch (...) {
        // A cycle reports through its batch; nothing may end the thread.
      }
      // No notification cuts this sleep short, so a pause or shutdown may also wait out its
      // remainder.
      std::this_thread::sleep_for(pauseAfterCycle);
      continue;
    }
    std::unique_lock<std::mutex> lock(mutex);
    // A resumeWith may have come in since the state was copied; without this second look, kPaused
    // would overwrite its kRunning and the start would be lost.
    if (currentState == kRunning) continue;
    currentState = kPaused;
    condition.notify_all();
    condition.wait(lock, [this]() { return currentState != kPaused || !isRunning.load(); });
  }
}

void CallbackBlock::shutdown() {
  std::thread ending;
  {
    std::lock_guard<std::mutex> lock(mutex);
    currentState = kPaused;
    isRunning.store(false);
    condition.notify_all();
    // Moved out under the lock so that only one of several shutdown calls gets a joinable thread.
    // The join comes after unlocking because the thread may need the mutex to leave its loop.
    ending = std::move(thread);
  }
  if (!ending.joinable()) return;
  if (ending.get_id() == std::this_thread::get_id()) {
    ending.detach();
  } else {
    ending.join();
  }
}

bool CallbackBlock::onCallbackThread() const {
  return threadId.load() == std::this_thread::get_id();
}

CallbackBlock::State CallbackBlock::state() const {
  std::lock_guard<std::mutex> lock(mutex);
  return currentState;
}

void CallbackBlock::resumeWith(ProfileBatch batch, int32_t scanLineCount,
                               std::optional<int32_t> retrievalTimeoutMs) {
  std::lock_guard<std::mutex> lock(mutex);
  inputs.batch = std::move(batch);
  inputs.scanLineCount = scanLineCount;
  ++inputs.batchGeneration;
  inputs.start = ++starts;
  if (retrievalTimeoutMs) budgetMs = *retrievalTimeoutMs;
  if (!isRunning.load()) return;
  currentState = kRunning;
  condition.notify_all();
}

void CallbackBlock::pause() { waitUntilPaused(requestPause()); }

uint64_t CallbackBlock::requestPause() {
  std::lock_guard<std::mutex> lock(mutex);
  if (currentState != kPaused) {
    currentState = kPauseRequested;
    condition.notify_all();
  }
  return starts;
}

void CallbackBlock::waitUntilPaused(uint64_t start) {
  std::unique_lock<std::mutex> lock(mutex);
  if (onCallbackThread() || !thread.joinable()) return;
  // If start 1 is being paused and resumeWith makes it start 2 before the thread looks, 2 != 1
  // ends the wait.
  condition.wait(lock, [this, start]() {
    return currentState == kPaused || starts != start || !isRunning.load();
  });
}

void CallbackBlock::pauseAfterCycle(uint64_t start) {
  std::lock_guard<std::mutex> lock(mutex);
  // Needs no notification: kPauseRequested fulfils no waiter's condition, and the thread itself is
  // busy in the cycle.
  if (currentState == kRunning && starts == start) currentState = kPauseRequested;
}

bool CallbackBlock::runningFor(uint64_t start) const {
  std::lock_guard<std::mutex> lock(mutex);
  return currentState == kRunning && starts == start;
}

CallbackBlock::CycleInputs CallbackBlock::cycleInputs() const {
  std::lock_guard<std::mutex> lock(mutex);
  return inputs;
}

int32_t CallbackBlock::retrievalTimeoutMs() const {
  std::lock_guard<std::mutex> lock(mutex);
  return budgetMs;
}

void CallbackBlock::setCallback(AcquisitionCallback newCallback, void* newUserData) {
  std::lock_guard<std::mutex> lock(mutex);
  callback = std::move(newCallback);
  userData = newUserData;
}

void CallbackBlock::deliver(const ProfileBatch& batch) const {
  AcquisitionCallback call;
  void* data = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Copied so that the call runs unlocked and may itself use setCallback or pause. A replacement
    // made meanwhile counts from the next deliver, so the old user data can still be in use after
    // setCallback returns.
    call = callback;
    data = userData;
  }
  if (!call) return;
  try {
    call(batch, data);
  } catch (...) {
    // The application's exception stays with the application's callback.
  }
}

}  // namespace orbisk
}  // namespace vantrel
