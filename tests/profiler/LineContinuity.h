#pragma once

// Follows the lines that callback batches deliver and counts the ones that never arrived: the
// device numbers its lines one after the other (16 bits, wrapping), so a valid row whose profile
// index is not the last one plus 1 (modulo 65536) marks lines lost between them.
//
//   LineContinuity lines;
//   profiler.registerAcquisitionCallback(LineContinuity::record, &lines);
//   ...
//   EXPECT_EQ(lines.missing(), 0u);
//
// Thread safety: record may run on the callback thread while the test reads from its own.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "orbisk/ProfileBatch.h"

namespace profilertest {

class LineContinuity {
 public:
  static void record(const vantrel::orbisk::ProfileBatch& batch, void* userData) {
    static_cast<LineContinuity*>(userData)->add(batch);
  }

  void add(const vantrel::orbisk::ProfileBatch& batch) {
    const auto indices = batch.getProfileIndexArray();
    std::lock_guard<std::mutex> lock(mutex);
    ++batches_;
    if (batch.getErrorStatus().code != 0) ++failedBatches_;
    // Rows past validHeight are the padding of an incomplete batch, not lines.
    for (std::size_t row = 0; row < batch.validHeight(); ++row) {
      const uint32_t index = indices.data()[row] % 65536u;
      if (lines_ > 0) {
        const uint32_t gap = (index + 65536u - (last_ + 1) % 65536u) % 65536u;
        if (gap != 0) {
          ++gaps_;
          missing_ += gap;
        }
      }
      last_ = index;
      ++lines_;
    }
    changed.notify_all();
  }

  // Waits up to `deadline` for `count` lines.
  template <typename Duration>
  bool waitForLines(std::size_t count, Duration deadline) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, deadline, [&]() { return lines_ >= count; });
  }

  std::size_t lines() const { return read(lines_); }
  std::size_t batches() const { return read(batches_); }
  std::size_t failedBatches() const { return read(failedBatches_); }
  // Places where lines are missing, and how many lines those are.
  std::size_t gaps() const { return read(gaps_); }
  std::size_t missing() const { return read(missing_); }

 private:
  std::size_t read(const std::size_t& value) const {
    std::lock_guard<std::mutex> lock(mutex);
    return value;
  }

  mutable std::mutex mutex;
  std::condition_variable changed;
  std::size_t lines_ = 0;
  std::size_t batches_ = 0;
  std::size_t failedBatches_ = 0;
  std::size_t gaps_ = 0;
  std::size_t missing_ = 0;
  uint32_t last_ = 0;
};

}  // namespace profilertest
