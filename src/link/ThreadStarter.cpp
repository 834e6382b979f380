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

// Guarded by starterMutex.
ThreadStarter& backgroundStarter() {
  static ThreadStarter starter(&startStdThread);
  return starter;
}

}  // namespace

std::thread startStdThread(std::function<void()> body) { return std::thread(std::move(body)); }

ThreadStartFailure::ThreadStartFailure() : std::runtime_error(orbisk::kThreadStartFailedMessage) {}

std::thread startBackgroundThread(std::function<void()> body) {
  ThreadStarter starter;
  {
    std::lock_guard<std::mutex> lock(starterMutex());
    starter = backgroundStarter();
  }
  try {
    return starter(std::move(body));
  } catch (const std::system_error&) {
    throw ThreadStartFailure();
  }
}

void setBackgroundThreadStarter(ThreadStarter starter) {
  std::lock_guard<std::mutex> lock(starterMutex());
  backgroundStarter() = starter ? std::move(starter) : ThreadStarter(&startStdThread);
}

}  // namespace vantrel
