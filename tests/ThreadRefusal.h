#pragma once

// Thread starters that refuse as a system without threads to give does, for tests of what the
// library does then:
//
//   RefusingThreadStarter threads;                      // a monitor's starter
//   client->monitor.setThreadStarter(threads.starter());
//   threads.refuse = true;
//
//   {
//     RefusedBackgroundThreads refused;                 // the heartbeat, the callback threads
//     EXPECT_EQ(profiler.connect(address, 3000).code, -6);
//   }                                                   // std::thread again
//
// Thread safety: the starters may be called from any thread; a RefusedBackgroundThreads
// replaces a process-wide starter, so one lives at a time.

#include <atomic>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include "link/ThreadStarter.h"

namespace testsupport {

// Starts threads as std::thread does, or refuses while `refuse` is set.
struct RefusingThreadStarter {
  std::atomic<bool> refuse{false};
  std::atomic<int> refusals{0};
  vantrel::ThreadStarter starter() {
    return [this](std::function<void()> body) {
      if (refuse.load()) {
        ++refusals;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      return std::thread(std::move(body));
    };
  }
};

// For its life, every background thread the library starts (a connection's heartbeat, an
// acquisition callback thread) is refused.
class RefusedBackgroundThreads {
 public:
  RefusedBackgroundThreads() {
    threads.refuse = true;
    vantrel::setBackgroundThreadStarter(threads.starter());
  }
  ~RefusedBackgroundThreads() { vantrel::setBackgroundThreadStarter(vantrel::ThreadStarter()); }
  RefusedBackgroundThreads(const RefusedBackgroundThreads&) = delete;
  RefusedBackgroundThreads& operator=(const RefusedBackgroundThreads&) = delete;

  int refusals() const { return threads.refusals.load(); }

 private:
  RefusingThreadStarter threads;
};

}  // namespace testsupport
