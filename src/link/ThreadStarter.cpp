/*
 * Starts threads through a replaceable starter, std::thread by default, which
 * startBackgroundThread() copies under a mutex and then calls, turning std::system_error into
 * ThreadStartFailure and letting other exceptions through unchanged.
 */
#include "link/ThreadStarter.h"

#include <mutex>
#include <system_error>
#include <utility>

#include "link/StatusMessages.h"

namespace vantrel {
namespace {

std::mutex& starterMutex() {
  static std::mutex mutex;
  return mutex;
}

std::thread startStdThreadFor(BackgroundThread, std::function<void()> body) {
  return std::thread(std::move(body));
}

// Guarded by starterMutex.
BackgroundThreadStarter& backgroundStarter() {
  static BackgroundThreadStarter starter(&startStdThreadFor);
  return starter;
}

}  // namespace

ThreadStartFailure::ThreadStartFailure() : std::runtime_error(orbisk::kThreadStartFailedMessage) {}

std::thread startBackgroundThread(BackgroundThread role, std::function<void()> body) {
  BackgroundThreadStarter starter;
  {
    std::lock_guard<std::mutex> lock(starterMutex());
    // Copied so that the starter runs without the lock: a slow one holds up no other thread, and
    // one that calls setBackgroundThreadStarter() does not deadlock.
    starter = backgroundStarter();
  }
  try {
    return starter(role, std::move(body));
  } catch (const std::system_error&) {
    throw ThreadStartFailure();
  }
}

void setBackgroundThreadStarter(BackgroundThreadStarter starter) {
  std::lock_guard<std::mutex> lock(starterMutex());
  backgroundStarter() = starter ? std::move(starter) : BackgroundThreadStarter(&startStdThreadFor);
}

}  // namespace vantrel
