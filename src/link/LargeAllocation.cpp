#include "link/LargeAllocation.h"

#include <sys/mman.h>

#include <cstdint>
#include <limits>
#include <new>

namespace vantrel {
namespace {

std::size_t roundUpToHugePage(std::size_t bytes) {
  return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

// A private anonymous mapping of bytes rounded up to whole huge pages, starting on a huge-page
// boundary and advised as huge pages; a null block when the mapping cannot be made. The kernel
// places a mapping only page-aligned, so one huge page more is reserved and the unaligned head
// and the surplus tail are given back.
LargeBlock mapHugePageBlock(std::size_t bytes) {
  if (bytes > std::numeric_limits<std::size_t>::max() - 2 * kHugePageBytes) return LargeBlock{};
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

}  // namespace

LargeBlock allocateLargeBlock(std::size_t bytes) {
  if (bytes >= kLargeAllocationThreshold) {
    const LargeBlock mapped = mapHugePageBlock(bytes);
    if (mapped.data != nullptr) return mapped;
  }
  return LargeBlock{::operator new(bytes == 0 ? 1 : bytes), 0};
}

void releaseLargeBlock(const LargeBlock& block) {
  if (block.data == nullptr) return;
  if (block.mappedBytes != 0) {
    ::munmap(block.data, block.mappedBytes);
  } else {
    ::operator delete(block.data);
  }
}

}  // namespace vantrel
