#pragma once

// The newest records of something that happens once per request (the requests themselves, GPIO
// writes, robot poses), held within a bound, so that an emulator that serves for days does not
// grow with every request: at most maxRecords records whose sizes add up to at most maxBytes, the
// oldest dropped first. The newest record is held even when it alone is larger than maxBytes (a
// test can always look at the request it just sent); with maxRecords 0 nothing is held.
//
//   RecentRecords<std::string> poses(100, 1 << 20);
//   poses.add(text, text.size());
//   for (const std::string& pose : poses.records()) ...   // oldest first
//
// Thread safety: none of its own; the owner's lock guards it.

#include <cstddef>
#include <deque>
#include <limits>
#include <utility>

namespace orbisk_emulator {

template <typename Record>
class RecentRecords {
 public:
  explicit RecentRecords(std::size_t maxRecords,
                         std::size_t maxBytes = std::numeric_limits<std::size_t>::max())
      : recordBound(maxRecords), byteBound(maxBytes) {}

  // Holds `record`, of `bytes` bytes, as the newest, and drops the oldest beyond the bound.
  void add(Record record, std::size_t bytes = 0) {
    if (recordBound == 0) return;
    held.push_back(std::move(record));
    sizes.push_back(bytes);
    heldBytes += bytes;
    trim();
  }

  // A new bound, applied at once to what is held.
  void setBound(std::size_t maxRecords, std::size_t maxBytes) {
    recordBound = maxRecords;
    byteBound = maxBytes;
    trim();
  }

  void clear() {
    held.clear();
    sizes.clear();
    heldBytes = 0;
  }

  // False when the bound holds nothing (maxRecords 0): add() keeps nothing.
  bool holds() const { return recordBound > 0; }
  // The records held, oldest first.
  const std::deque<Record>& records() const { return held; }
  std::size_t size() const { return held.size(); }

 private:
  void trim() {
    while (!held.empty() &&
           (held.size() > recordBound || (held.size() > 1 && heldBytes > byteBound))) {
      heldBytes -= sizes.front();
      held.pop_front();
      sizes.pop_front();
    }
  }

  std::size_t recordBound;
  std::size_t byteBound;
  std::deque<Record> held;
  std::deque<std::size_t> sizes;
  std::size_t heldBytes = 0;
};

}  // namespace orbisk_emulator
