#include "link/LargeAllocation.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <new>

namespace vantrel {
namespace {

std::size_t roundUpToHugePage(std::size_t bytes) {
  return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

// A private anonymous mapping of bytes rounded up to whole huge pages, starting on a huge-page
// boundary and advised as huge pages; a null block when the mapping cannot be made. The kernel
// places a mapping only page-aligned, so one huge page more is reserved and the unaligned head
// and the surplus tail are given back. bytes leaves room for the rounding and the extra page.
LargeBlock mapHugePageBlock(std::size_t bytes) {
  const std::size_t length = roundUpToHugePage(bytes);
  const std::size_t reserved = length + kHugePageBytes;
  void* raw = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return LargeBlock{};
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  const std::size_t head = aligned - start;
  const std::size_t tail = reserved - head - length;
  if (head != 0) ::munmap(raw, head);
  if (tail != 0) ::munmap(reinterpret_cast<void*>(aligned + length), tail);
  // Without transparent huge pages (kernel built without them, or switched to "never") the
  // advice fails or is ignored and the mapping still serves, with ordinary pages.
  ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  return LargeBlock{reinterpret_cast<void*>(aligned), length};
}

// Mapped blocks given back recently, kept for the next block of the same length. Code that
// makes a new array per call (a transformation, a capture) otherwise faults in tens of
// megabytes again every time. The kept blocks are advised as free, so the kernel may take their
// pages back under memory pressure before memory in use (a later reuse then faults them in
// again).
//
// Thread safety: every member may be called from any thread; the list is guarded by a mutex,
// and blocks are unmapped outside it.
class KeptBlocks {
 public:
  LargeBlock take(std::size_t mappedBytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
      if (it->mappedBytes != mappedBytes) continue;
      const LargeBlock block = *it;
      blocks_.erase(it);
      keptBytes_ -= block.mappedBytes;
      return block;
    }
    return LargeBlock{};
  }

  // Keeps the block, giving back the oldest ones beyond the limits; a block larger than the
  // byte limit is given back at once.
  void keep(const LargeBlock& block) {
    if (block.mappedBytes > kLargeBlocksKeptBytes) {
      ::munmap(block.data, block.mappedBytes);
      return;
    }
#ifdef MADV_FREE
    ::madvise(block.data, block.mappedBytes, MADV_FREE);
#endif
    std::deque<LargeBlock> surplus;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      blocks_.push_back(block);
      keptBytes_ += block.mappedBytes;
      while (keptBytes_ > kLargeBlocksKeptBytes || blocks_.size() > kLargeBlocksKept) {
        surplus.push_back(blocks_.front());
        keptBytes_ -= blocks_.front().mappedBytes;
        blocks_.pop_front();
      }
    }
    for (const LargeBlock& old : surplus) ::munmap(old.data, old.mappedBytes);
  }

  void clear() {
    std::deque<LargeBlock> all;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      all.swap(blocks_);
      keptBytes_ = 0;
    }
    for (const LargeBlock& old : all) ::munmap(old.data, old.mappedBytes);
  }

  std::size_t keptBytes() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return keptBytes_;
  }

 private:
  std::mutex mutex_;
  std::deque<LargeBlock> blocks_;  // oldest first
  std::size_t keptBytes_ = 0;
};

// Never destroyed: arrays held by static objects may be released after every destructor ran.
KeptBlocks& keptBlocks() {
  static KeptBlocks* const kept = new KeptBlocks;
  return *kept;
}

// The sanitizer builds fill every new block with a pattern, so that code reading elements it
// never constructed (and trusting fresh mappings to be zero) shows up in the tests.
void markUnconstructed(const LargeBlock& block, std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
  std::memset(block.data, 0xA5, bytes);
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  std::memset(block.data, 0xA5, bytes);
#endif
#endif
  (void)block;
  (void)bytes;
}

// Sizes too close to the largest size_t to be rounded up and reserved come from the heap (which
// refuses them).
LargeBlock allocateBlock(std::size_t bytes) {
  if (bytes >= kLargeAllocationThreshold &&
      bytes <= std::numeric_limits<std::size_t>::max() - 2 * kHugePageBytes) {
    const LargeBlock kept = keptBlocks().take(roundUpToHugePage(bytes));
    if (kept.data != nullptr) return kept;
    const LargeBlock mapped = mapHugePageBlock(bytes);
    if (mapped.data != nullptr) return mapped;
  }
  return LargeBlock{::operator new(bytes == 0 ? 1 : bytes), 0};
}

}  // namespace

LargeBlock allocateLargeBlock(std::size_t bytes) {
  const LargeBlock block = allocateBlock(bytes);
  markUnconstructed(block, bytes);
  return block;
}

void releaseLargeBlock(const LargeBlock& block) {
  if (block.data == nullptr) return;
  if (block.mappedBytes != 0) {
    keptBlocks().keep(block);
  } else {
    ::operator delete(block.data);
  }
}

void releaseKeptLargeBlocks() { keptBlocks().clear(); }

std::size_t keptLargeBlockBytes() { return keptBlocks().keptBytes(); }

}  // namespace vantrel
