#pragma once

// Element storage for the arrays the library computes. The storage comes from
// allocateLargeArray, so that large images and clouds are mapped as huge pages, and is left
// unconstructed: the computation constructs each element (placement new) inside its parallel
// loop, so the memory is first touched by the threads that fill it instead of being
// default-filled by one thread beforehand.
//
// Thread safety: pure functions; the array passed in is modified without a lock.

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include "link/LargeAllocation.h"
#include "orbisk/Array2D.h"

namespace vantrel {
namespace orbisk {

// Raw storage for width x height elements of T; construct each with placement new before use.
// Null when width or height is 0; throws std::length_error, as Array2D::resize does, when the
// elements cannot be addressed.
template <typename T>
std::shared_ptr<T[]> allocateUninitialized(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0) return nullptr;
  if (height > std::numeric_limits<std::size_t>::max() / sizeof(T) / width) {
    throw std::length_error("Array2D size is too large");
  }
  return allocateLargeArray<T>(width * height);
}

// Array2D::resize for a computation that then constructs every element itself: a zero width or
// height empties the array, the same size keeps its elements, and a new size gives it new,
// unconstructed storage. True when the storage is new (the elements have no values yet).
template <typename T>
bool resizeUninitialized(Array2D<T>& array, uint64_t width, uint64_t height) {
  if (width == 0 || height == 0) {
    array.release();
    return false;
  }
  if (width == array.width() && height == array.height() && !array.isEmpty()) return false;
  array = Array2D<T>(width, height, allocateUninitialized<T>(width, height));
  return true;
}

// Array2D::resize with large storage: new elements get their type's default, constructed in
// parallel.
template <typename T>
void resizeWithDefaults(Array2D<T>& array, uint64_t width, uint64_t height) {
  if (!resizeUninitialized(array, width, height)) return;
  T* elements = array.data();
  const auto count = static_cast<int64_t>(array.size());
#pragma omp parallel for schedule(static)
  for (int64_t i = 0; i < count; ++i) new (elements + i) T();
}

}  // namespace orbisk
}  // namespace vantrel
