/*
 * Copies every event a receiver's callback gets, with its user pointer, into two parallel vectors
 * under one mutex and wakes waiting tests; the callback holds a bare pointer to the log, so the
 * log must outlive its calls.
 */
#pragma once

// Records what an event callback sees, so that a test can wait for it from its own thread.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "link/MessageChannelReceiver.h"

namespace discovery_test {

class EventLog {
 public:
  vantrel::orbisk::MessageChannelReceiver::Callback callback() {
    return [this](const vantrel::orbisk::EventData* data, const void* user) {
      std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back(*data);
      userPointers_.push_back(user);
      changed_.notify_all();
    };
  }
  // Counts events since construction, not since the last wait, and returns false if the deadline
  // passes first.
  bool waitFor(size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, deadline, [&]() { return events_.size() >= count; });
  }
  std::vector<vantrel::orbisk::EventData> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  std::vector<const void*> userPointers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return userPointers_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<vantrel::orbisk::EventData> events_;
  std::vector<const void*> userPointers_;
};

}  // namespace discovery_test
