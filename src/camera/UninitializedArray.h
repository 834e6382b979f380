#pragma once

// Storage for computations that construct every element of their result themselves: the
// elements are placement-constructed inside the parallel loop, so the memory is first touched
// by the threads that fill it instead of being default-filled by one thread beforehand.
//
// Thread safety: pure functions.

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace vantrel {
namespace orbisk {

// Raw storage for width x height elements of T; construct each with placement new before use.
template <typename T>
std::shared_ptr<T[]> allocateUninitialized(uint64_t width, uint64_t height) {
  static_assert(std::is_trivially_destructible<T>::value, "elements are never destroyed");
  if (width == 0 || height == 0) return nullptr;
  if (height > std::numeric_limits<std::size_t>::max() / sizeof(T) / width) {
    throw std::length_error("Array2D size is too large");
  }
  void* raw = ::operator new(static_cast<std::size_t>(width * height) * sizeof(T));
  return std::shared_ptr<T[]>(static_cast<T*>(raw), [](T* p) { ::operator delete(p); });
}

}  // namespace orbisk
}  // namespace vantrel
