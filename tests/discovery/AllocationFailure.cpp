/*
 * Replaces the global operator new and delete with malloc and free, and makes one allocation of a
 * chosen size fail. The armed size sits in a single atomic shared by all threads, where 0 means
 * disarmed. The allocation that matches it clears it before throwing, so one arming gives at most
 * one failure.
 */
#include "discovery/AllocationFailure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace discovery_test {
namespace {

std::atomic<std::size_t> gFailingSize{0};

[[maybe_unused]] void* allocate(std::size_t bytes) {
  std::size_t armed = gFailingSize.load(std::memory_order_relaxed);
  // The exchange lets only one of several threads asking for the armed size at once throw; the
  // others allocate normally.
  if (armed != 0 && bytes == armed && gFailingSize.compare_exchange_strong(armed, 0)) {
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which would look like a failure, so an empty request takes one
  // byte.
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

void failNextAllocationOf(std::size_t bytes) { gFailingSize.store(bytes); }

// Reading and clearing in one step leaves no gap in which another thread could still fail.
bool disarmAllocationFailure() { return gFailingSize.exchange(0) != 0; }

#ifdef ORBISK_NO_ALLOCATION_SEAM
bool allocationFailureCanBeForced() { return false; }
#else
bool allocationFailureCanBeForced() { return true; }
#endif

}  // namespace discovery_test

#ifndef ORBISK_NO_ALLOCATION_SEAM
// Every form that pairs with a plain delete is replaced, so that the sanitizers see malloc and
// free on both sides; the aligned forms stay the runtime's own.
void* operator new(std::size_t bytes) { return discovery_test::allocate(bytes); }
void* operator new[](std::size_t bytes) { return discovery_test::allocate(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return discovery_test::allocate(bytes);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
// Passing through the nothrow form above turns an armed failure into null here too.
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  return ::operator new(bytes, std::nothrow);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
#endif
