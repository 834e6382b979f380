#pragma once

// A two-dimensional array of one element type whose elements are shared between copies, so that
// handing an image or a point cloud to the application copies no pixels.
//
// Thread safety: no lock. Copies share one element array; writing elements through one copy
// while another thread reads them through another needs external synchronisation.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

namespace vantrel {
namespace orbisk {

template <typename T>
class Array2D {
 public:
  Array2D() = default;

  // An array of width x height elements, each with its type's default.
  Array2D(uint64_t width, uint64_t height) { resize(width, height); }

  // Takes over elements, which must hold width x height constructed elements (or be null with
  // a zero width or height); they are released with the last copy of this array.
  Array2D(uint64_t width, uint64_t height, std::shared_ptr<T[]> elements)
      : width_(elements ? width : 0), height_(elements ? height : 0), data_(std::move(elements)) {
    if (width_ == 0 || height_ == 0) release();
  }

  uint64_t width() const { return width_; }
  uint64_t height() const { return height_; }
  // Number of elements, width x height.
  uint64_t size() const { return width_ * height_; }
  // True when the array holds no element array.
  bool isEmpty() const { return !data_; }

  // A zero width or height empties the array. A new size gives this array a fresh element array
  // with default elements (other copies keep the old one); the same size keeps the elements.
  // Throws std::length_error, leaving the array unchanged, when width x height elements cannot
  // be addressed.
  void resize(uint64_t width, uint64_t height) {
    if (width == 0 || height == 0) {
      release();
      return;
    }
    if (width == width_ && height == height_ && data_) return;
    const uint64_t maxElements = std::numeric_limits<std::size_t>::max() / sizeof(T);
    if (height > maxElements / width) throw std::length_error("Array2D size is too large");
    data_.reset(new T[static_cast<std::size_t>(width * height)]);
    width_ = width;
    height_ = height;
  }

  // Drops this array's share of the elements; width and height become 0.
  void release() {
    data_.reset();
    width_ = 0;
    height_ = 0;
  }

  // Checked access; throws std::out_of_range "invalid subscript" outside the array.
  T& at(uint64_t row, uint64_t col) {
    checkIndex(row, col);
    return data_[row * width_ + col];
  }
  const T& at(uint64_t row, uint64_t col) const {
    checkIndex(row, col);
    return data_[row * width_ + col];
  }

  // Checked access by row-major index; throws std::out_of_range "invalid subscript" outside.
  T& operator[](uint64_t index) {
    checkIndex(index);
    return data_[index];
  }
  const T& operator[](uint64_t index) const {
    checkIndex(index);
    return data_[index];
  }

  // The row-major elements (nullptr when empty), for loops that do their own bounds.
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }

 private:
  void checkIndex(uint64_t row, uint64_t col) const {
    if (!data_ || row >= height_ || col >= width_) throw std::out_of_range("invalid subscript");
  }
  void checkIndex(uint64_t index) const {
    if (!data_ || index >= width_ * height_) throw std::out_of_range("invalid subscript");
  }

  uint64_t width_ = 0;
  uint64_t height_ = 0;
  std::shared_ptr<T[]> data_;
};

}  // namespace orbisk
}  // namespace vantrel
