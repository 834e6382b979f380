#pragma once

// A thread starter that refuses as a system without threads to give does, for tests of what the
// library does then:
//
//   {
//     RefusedBackgroundThreads refused;                 // every background thread, or
//     RefusedBackgroundThreads monitor(vantrel::BackgroundThread::kConnectionMonitor);  // one
//     EXPECT_EQ(profiler.connect(address, 3000).code, -6);
//   }                                                   // std::thread again
//
// Thread safety: the starter may be called from any thread; a RefusedBackgroundThreads
// replaces a process-wide starter, so one lives at a time.

#include <atomic>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include "link/ThreadStarter.h"

namespace testsupport {

// For its life, the background threads the library starts (a connection's heartbeat and
// monitor, an acquisition callback thread, ...) are refused: every one, or those of one role.
class RefusedBackgroundThreads {
 public:
  RefusedBackgroundThreads()
      : RefusedBackgroundThreads([](vantrel::BackgroundThread) { return true; }) {}
  explicit RefusedBackgroundThreads(vantrel::BackgroundThread role)
      : RefusedBackgroundThreads(
            [role](vantrel::BackgroundThread started) { return started == role; }) {}
  // Refuses the threads for which `refuse` says true.
  explicit RefusedBackgroundThreads(std::function<bool(vantrel::BackgroundThread)> refuse) {
    vantrel::setBackgroundThreadStarter([this, refuse = std::move(refuse)](
                                            vantrel::BackgroundThread role,
                                            std::function<void()> body) {
      if (refuse(role)) {
        ++refusals_;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      return std::thread(std::move(body));
    });
  }
  ~RefusedBackgroundThreads() {
    vantrel::setBackgroundThreadStarter(vantrel::BackgroundThreadStarter());
  }
  RefusedBackgroundThreads(const RefusedBackgroundThreads&) = delete;
  RefusedBackgroundThreads& operator=(const RefusedBackgroundThreads&) = delete;

  int refusals() const { return refusals_.load(); }

 private:
  std::atomic<int> refusals_{0};
};

}  // namespace testsupport
