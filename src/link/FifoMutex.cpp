/*
 * Serves numbered places in order: take() hands out nextPlace, wait() sleeps until servedPlace
 * equals that number, and unlock() moves servedPlace on by one.
 */
#include "link/FifoMutex.h"

#include <utility>

namespace vantrel {

void FifoMutex::unlock() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    ++servedPlace;
  }
  // Every waiter looks: only the one whose place is next goes on.
  served.notify_all();
}

FifoMutex::Ticket FifoMutex::take() {
  Ticket place;
  std::function<void()> observer;
  {
    std::lock_guard<std::mutex> lock(mutex);
    place = nextPlace++;
    // Copied so that it can run after the lock is released and may itself use this mutex.
    observer = queuedObserver;
  }
  if (observer) observer();
  return place;
}

void FifoMutex::wait(Ticket place) {
  std::unique_lock<std::mutex> lock(mutex);
  served.wait(lock, [this, place]() { return servedPlace == place; });
}

void FifoMutex::setQueuedObserver(std::function<void()> observer) {
  std::lock_guard<std::mutex> lock(mutex);
  queuedObserver = std::move(observer);
}

}  // namespace vantrel
