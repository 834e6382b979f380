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

// One round: a fresh mutex, the places taken on it, who held it, and a thread of the round's
// watchdog that waits for the mutex behind the places taken so far.
struct Round {
  explicit Round(const std::string& what) : watchdog(what, std::chrono::seconds(10)) {}
  // Starts the thread that locks, records `name` and unlocks; returns once it has its place.
  Watchdog::Pending<int> queue(const std::string& name) {
    const int before = places.taken();
    auto pending = watchdog.run([this, name]() {
      std::lock_guard<FifoMutex> lock(turns);
      holders.add(name);
      return 0;
    });
    EXPECT_TRUE(watchdog.waitUntil([&]() { return places.taken() == before + 1; })) << name;
    return pending;
  }

  FifoMutex turns;
  PlacesTaken places{turns};
  Holders holders;
  Watchdog watchdog;
};

TEST(FifoMutex, AThreadAskingAgainGoesBehindAWaiter) {
  for (int round = 0; round < 50; ++round) {
    Round r("round " + std::to_string(round) + " of release and ask again");
    r.turns.lock();
    auto waiter = r.queue("waiter");
    // A loop of requests: released and asked for again at once.
    r.turns.unlock();
    r.turns.lock();
    r.holders.add("looping thread");
    r.turns.unlock();
    waiter.get();
    EXPECT_EQ(r.holders.order(), (std::vector<std::string>{"waiter", "looping thread"})) << round;
  }
}

TEST(FifoMutex, APlaceTakenEarlyIsServedBeforeALaterRequest) {
  for (int round = 0; round < 20; ++round) {
    Round r("round " + std::to_string(round) + " of a place taken early");
    const FifoMutex::Ticket early = r.turns.take();
    auto later = r.queue("later");
    r.turns.wait(early);
    r.holders.add("early");
    r.turns.unlock();
    later.get();
    EXPECT_EQ(r.holders.order(), (std::vector<std::string>{"early", "later"})) << round;
  }
}

}  // namespace
}  // namespace vantrel
