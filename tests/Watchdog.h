#pragma once

// Bounded waits for race tests. A call that should return, but may hang when the code under
// test is wrong, runs on a thread of its own; the test waits for it with a deadline and fails
// when the deadline passes. A thread that never returns cannot be joined or abandoned safely
// (it still uses the objects of the test), so the watchdog then ends the test program with a
// message: the test fails instead of hanging CI.
//
//   Watchdog watchdog("stop racing start", std::chrono::seconds(10));
//   auto stop = watchdog.run([&]() { return profiler.stopAcquisition(); });
//   EXPECT_EQ(stop.get().code, 0);   // get() waits at most until the deadline
//
// Thread safety: one Watchdog per test thread; the calls it runs may run concurrently.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "WaitUntil.h"

namespace testsupport {

class Watchdog {
 public:
  // A pending call started by run(); get() returns its result or ends the program when the
  // watchdog's deadline passes first.
  template <typename Result>
  class Pending {
   public:
    Pending(Watchdog& owner, std::future<Result> result)
        : owner(&owner), result(std::move(result)) {}
    Result get() {
      if (result.wait_until(owner->deadline) != std::future_status::ready) owner->expire();
      return result.get();
    }

   private:
    Watchdog* owner;
    std::future<Result> result;
  };

  Watchdog(std::string what, std::chrono::milliseconds limit)
      : what(std::move(what)), deadline(std::chrono::steady_clock::now() + limit) {}
  // Waits for every call still running, also those whose result nobody asked for (a test that
  // left early), until the deadline.
  ~Watchdog() {
    {
      std::unique_lock<std::mutex> lock(mutex);
      if (!finished.wait_until(lock, deadline, [this]() { return running == 0; })) expire();
    }
    for (std::thread& thread : threads) thread.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  template <typename Call>
  auto run(Call call) -> Pending<decltype(call())> {
    using Result = decltype(call());
    std::packaged_task<Result()> task(std::move(call));
    std::future<Result> result = task.get_future();
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++running;
    }
    threads.emplace_back([this, task = std::move(task)]() mutable {
      task();
      std::lock_guard<std::mutex> lock(mutex);
      --running;
      finished.notify_all();
    });
    return Pending<Result>(*this, std::move(result));
  }

  // Waits until `condition` holds, polling; false (a test failure) when the deadline passes.
  bool waitUntil(const std::function<bool()>& condition) const {
    if (testsupport::waitUntil(condition, deadline, std::chrono::milliseconds(1))) return true;
    ADD_FAILURE() << what << ": condition not reached before the deadline";
    return false;
  }

 private:
  [[noreturn]] void expire() const {
    std::fprintf(stderr, "Watchdog: %s is still blocked after its deadline; ending the test.\n",
                 what.c_str());
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
  }

  std::string what;
  std::chrono::steady_clock::time_point deadline;
  std::mutex mutex;
  std::condition_variable finished;
  int running = 0;  // guarded by mutex
  std::vector<std::thread> threads;
};

}  // namespace testsupport
