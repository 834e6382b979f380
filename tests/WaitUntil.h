#pragma once

// The one polling wait of the tests: for a condition that nothing signals (a counter, a state
// the code under test keeps, a port the system frees), checked until it holds or a generous
// deadline passes. A condition may do the work it waits for (a receive, a request) and keep its
// result.
//
//   ASSERT_TRUE(testsupport::waitUntil([&]() { return monitor.isDisconnected(); }));
//
// Thread safety: the condition runs on the calling thread only.

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

constexpr std::chrono::milliseconds kGenerousWait = std::chrono::seconds(10);
constexpr std::chrono::milliseconds kWaitPoll = std::chrono::milliseconds(5);

// Checks `condition` every `poll` until it holds (true) or `deadline` passes (false).
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::steady_clock::time_point deadline,
                      std::chrono::milliseconds poll = kWaitPoll) {
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(poll);
  }
  return true;
}

// The same with a deadline `timeout` from now.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = kGenerousWait,
                      std::chrono::milliseconds poll = kWaitPoll) {
  return waitUntil(condition, std::chrono::steady_clock::now() + timeout, poll);
}

}  // namespace testsupport
