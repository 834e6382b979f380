#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "Watchdog.h"
#include "profiler/CallbackBlock.h"

namespace vantrel {
namespace orbisk {
namespace {

using testsupport::Watchdog;

constexpr auto kLimit = std::chrono::seconds(10);

// A block whose cycle holds on until the test lets it go, so the test decides exactly when the
// thread can next report its state.
class HeldCycles {
 public:
  HeldCycles() : block(std::make_shared<CallbackBlock>()) {
    block->startThread(
        [this]() {
          std::unique_lock<std::mutex> lock(mutex);
          ++entered;
          inputs = block->cycleInputs();
          changed.notify_all();
          changed.wait(lock, [this]() { return released || closing; });
          released = false;
        },
        std::chrono::milliseconds(0));
  }
  ~HeldCycles() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      closing = true;
      changed.notify_all();
    }
    block->shutdown();
  }

  // Waits until `count` cycles have begun; the last one is held.
  bool waitForCycle(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kLimit, [&]() { return entered >= count; });
  }
  void releaseCycle() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }
  CallbackBlock::CycleInputs heldInputs() {
    std::lock_guard<std::mutex> lock(mutex);
    return inputs;
  }

  void start() { block->resumeWith(ProfileBatch(4), 1, std::nullopt); }

  std::shared_ptr<CallbackBlock> block;

 private:
  std::mutex mutex;
  std::condition_variable changed;
  int entered = 0;
  bool released = false;
  bool closing = false;
  CallbackBlock::CycleInputs inputs;
};

// A stop waits for the pause it asked for; a start on another thread before the thread reported
// it supersedes the pause, and the stop returns instead of waiting for a pause that never comes.
TEST(CallbackBlock, APauseReturnsWhenANewerStartSupersedesIt) {
  HeldCycles cycles;
  cycles.start();
  ASSERT_TRUE(cycles.waitForCycle(1));

  Watchdog watchdog("a pause superseded by a start", kLimit);
  auto stop = watchdog.run([&]() { cycles.block->pause(); });
  ASSERT_TRUE(watchdog.waitUntil(
      [&]() { return cycles.block->state() == CallbackBlock::kPauseRequested; }));
  cycles.start();
  stop.get();
  EXPECT_EQ(cycles.block->state(), CallbackBlock::kRunning);

  // Not superseded, the pause waits until the thread has paused.
  auto secondStop = watchdog.run([&]() { cycles.block->pause(); });
  ASSERT_TRUE(watchdog.waitUntil(
      [&]() { return cycles.block->state() == CallbackBlock::kPauseRequested; }));
  cycles.releaseCycle();
  secondStop.get();
  EXPECT_EQ(cycles.block->state(), CallbackBlock::kPaused);
}

// A cycle that finds the device idle pauses the start it ran for, never a later one.
TEST(CallbackBlock, ACyclePausesOnlyTheStartItRanFor) {
  HeldCycles cycles;
  cycles.start();
  ASSERT_TRUE(cycles.waitForCycle(1));
  const uint64_t ranFor = cycles.heldInputs().start;
  EXPECT_TRUE(cycles.block->runningFor(ranFor));

  cycles.start();  // another thread's start while the cycle is under way
  EXPECT_FALSE(cycles.block->runningFor(ranFor));
  cycles.block->pauseAfterCycle(ranFor);
  EXPECT_EQ(cycles.block->state(), CallbackBlock::kRunning);

  cycles.releaseCycle();
  ASSERT_TRUE(cycles.waitForCycle(2));
  const uint64_t current = cycles.heldInputs().start;
  EXPECT_EQ(current, ranFor + 1);
  cycles.block->pauseAfterCycle(current);
  EXPECT_EQ(cycles.block->state(), CallbackBlock::kPauseRequested);
  cycles.releaseCycle();
  Watchdog watchdog("the thread pausing itself", kLimit);
  EXPECT_TRUE(
      watchdog.waitUntil([&]() { return cycles.block->state() == CallbackBlock::kPaused; }));
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
