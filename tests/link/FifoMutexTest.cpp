// The connection's lock is granted in the order it was asked for: a thread that releases it and
// asks again at once goes behind a thread already waiting, and a place taken early is served
// before a later request even when its owner waits for it later. The observer says when a thread
// has its place, so no round depends on timing; a watchdog bounds each round.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Watchdog.h"
#include "link/FifoMutex.h"

namespace vantrel {
namespace {

using testsupport::Watchdog;

// Who held the lock, in the order they got it.
class Holders {
 public:
  void add(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    names.push_back(name);
  }
  std::vector<std::string> order() {
    std::lock_guard<std::mutex> lock(mutex);
    return names;
  }

 private:
  std::mutex mutex;
  std::vector<std::string> names;
};

// Counts the places taken, so a test knows that a thread is queued before it goes on.
class PlacesTaken {
 public:
  explicit PlacesTaken(FifoMutex& turns) : turns(turns) {
    turns.setQueuedObserver([this]() { count.fetch_add(1); });
  }
  ~PlacesTaken() { turns.setQueuedObserver(nullptr); }
  int taken() const { return count.load(); }

 private:
  FifoMutex& turns;
  std::atomic<int> count{0};
};

TEST(FifoMutex, AThreadAskingAgainGoesBehindAWaiter) {
  for (int round = 0; round < 50; ++round) {
    FifoMutex turns;
    PlacesTaken places(turns);
    Holders holders;
    Watchdog watchdog("round " + std::to_string(round) + " of release and ask again",
                      std::chrono::seconds(10));
    turns.lock();
    auto waiter = watchdog.run([&]() {
      std::lock_guard<FifoMutex> lock(turns);
      holders.add("waiter");
      return 0;
    });
    ASSERT_TRUE(watchdog.waitUntil([&]() { return places.taken() == 2; })) << round;
    // A loop of requests: released and asked for again at once.
    turns.unlock();
    turns.lock();
    holders.add("looping thread");
    turns.unlock();
    waiter.get();
    EXPECT_EQ(holders.order(), (std::vector<std::string>{"waiter", "looping thread"})) << round;
  }
}

TEST(FifoMutex, APlaceTakenEarlyIsServedBeforeALaterRequest) {
  for (int round = 0; round < 20; ++round) {
    FifoMutex turns;
    PlacesTaken places(turns);
    Holders holders;
    Watchdog watchdog("round " + std::to_string(round) + " of a place taken early",
                      std::chrono::seconds(10));
    const FifoMutex::Ticket early = turns.take();
    auto later = watchdog.run([&]() {
      std::lock_guard<FifoMutex> lock(turns);
      holders.add("later");
      return 0;
    });
    ASSERT_TRUE(watchdog.waitUntil([&]() { return places.taken() == 2; })) << round;
    turns.wait(early);
    holders.add("early");
    turns.unlock();
    later.get();
    EXPECT_EQ(holders.order(), (std::vector<std::string>{"early", "later"})) << round;
  }
}

}  // namespace
}  // namespace vantrel
