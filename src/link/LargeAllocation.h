#pragma once

// Storage for large element arrays (images, point clouds, profile batches, reply buffers) that
// is cheap to touch for the first time. A fresh block of tens of megabytes otherwise costs one
// page fault and one page zeroing per 4 KiB page when it is first written, which makes filling
// it several times slower than copying into memory that is already mapped. Blocks from
// kLargeAllocationThreshold bytes up are therefore mapped on their own, 2 MiB-aligned and
// rounded up to whole 2 MiB pages, and advised as huge pages (madvise MADV_HUGEPAGE), so that
// the kernel faults them in 2 MiB at a time. Where mapping fails the block comes from the
// ordinary heap; where the advice fails the mapping is used as it is. Smaller blocks always
// come from the heap.
//
// A mapped block that is given back is kept (advised as free memory the kernel may reclaim) for
// the next block of the same rounded length, up to kLargeBlocksKept blocks and
// kLargeBlocksKeptBytes bytes, the oldest given back first: code that makes a new cloud per call
// then reuses pages that are already faulted in.
//
// The contents of a new block are unspecified: the code that fills it constructs every element
// itself, preferably in the parallel loop that computes it, so that each thread first touches
// the pages it fills.
//
// Thread safety: blocks may be allocated and released on any thread; the kept blocks are
// guarded by a mutex of their own.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace vantrel {

// Blocks of at least this many bytes are mapped as huge pages.
inline constexpr std::size_t kLargeAllocationThreshold = std::size_t{4} << 20;
// The huge-page size the large blocks are aligned and rounded to.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// At most this many given-back blocks, of this many bytes together, are kept for reuse.
inline constexpr std::size_t kLargeBlocksKept = 8;
inline constexpr std::size_t kLargeBlocksKeptBytes = std::size_t{256} << 20;

// A block from allocateLargeBlock; mappedBytes is 0 for a block that came from the heap.
struct LargeBlock {
  void* data = nullptr;
  std::size_t mappedBytes = 0;
};

// A block of at least `bytes` bytes (1 byte when bytes is 0), aligned for every fundamental
// type. Throws std::bad_alloc when no memory is left.
LargeBlock allocateLargeBlock(std::size_t bytes);
// Gives a block back; does nothing for a null data pointer.
void releaseLargeBlock(const LargeBlock& block);
// Unmaps every block kept for reuse.
void releaseKeptLargeBlocks();
// The bytes of the blocks kept for reuse.
std::size_t keptLargeBlockBytes();

// Raw storage for count elements of T, released with the last copy of the pointer; null when
// count is 0. Construct each element (placement new) before reading it. Throws
// std::length_error when count elements cannot be addressed, std::bad_alloc when no memory is
// left.
template <typename T>
std::shared_ptr<T[]> allocateLargeArray(uint64_t count) {
  static_assert(std::is_trivially_destructible<T>::value, "elements are never destroyed");
  if (count == 0) return nullptr;
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
    throw std::length_error("Array2D size is too large");
  }
  const LargeBlock block = allocateLargeBlock(static_cast<std::size_t>(count) * sizeof(T));
  // Should the control block not fit in memory, the shared_ptr releases the block itself.
  return std::shared_ptr<T[]>(static_cast<T*>(block.data),
                              [block](T*) { releaseLargeBlock(block); });
}

}  // namespace vantrel
