/*
 * Runs one piece of work at a time and carries its exception over to wait(). Both start() and
 * wait() join the thread before they touch failure, so it needs no lock.
 */
#include "link/BackgroundTask.h"

#include <utility>

namespace vantrel {

BackgroundTask::~BackgroundTask() {
  if (thread.joinable()) thread.join();
}

void BackgroundTask::start(BackgroundThread role, std::function<void()> work) {
  if (thread.joinable()) thread.join();
  failure = nullptr;
  auto run = [this, work = std::move(work)]() {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
  };
  try {
    thread = startBackgroundThread(role, run);
  } catch (const ThreadStartFailure&) {
    run();
  }
}

void BackgroundTask::wait() {
  if (thread.joinable()) thread.join();
  // The exchange clears failure, so a second wait() does not throw again.
  if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
}

}  // namespace vantrel
