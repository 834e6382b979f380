#pragma once

// Frames of the legacy interface: a two-dimensional, row-major array of one element type whose
// elements are shared between copies, and the element records of colour images, depth maps and
// point clouds.
//
// Thread safety: no lock. Copies share one element array; writing elements through one copy
// while another thread reads them through another needs external synchronisation.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>

namespace vantrel {
namespace api {

// A pixel of a colour image, blue first.
struct ElementColor {
  uint8_t b = 0;
  uint8_t g = 0;
  uint8_t r = 0;
};

// A pixel of a depth map in millimetres; 0 means no measurement.
struct ElementDepth {
  float depth = 0;
};

// A point in millimetres, in the depth camera's frame.
struct ElementPointXYZ {
  float x = 0;
  float y = 0;
  float z = 0;
};

// A point in millimetres with its colour.
struct ElementPointXYZBGR {
  float x = 0;
  float y = 0;
  float z = 0;
  uint8_t b = 0;
  uint8_t g = 0;
  uint8_t r = 0;
};

template <typename Element>
class Frame {
 public:
  Frame() = default;

  // Columns and rows.
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

  // Checked access; throws std::out_of_range "invalid subscript" outside the frame or when it
  // holds no array.
  Element& at(uint32_t row, uint32_t col) {
    checkIndex(row, col);
    return data_[static_cast<std::size_t>(row) * width_ + col];
  }
  const Element& at(uint32_t row, uint32_t col) const {
    checkIndex(row, col);
    return data_[static_cast<std::size_t>(row) * width_ + col];
  }

  // A new size gives this frame a fresh array of zeroed elements (other copies keep the old
  // one); the same size keeps the array and its contents. Throws std::length_error, leaving the
  // frame unchanged, when the elements cannot be addressed.
  void resize(uint32_t width, uint32_t height) {
    if (width == width_ && height == height_) return;
    const std::size_t maxElements = std::numeric_limits<std::size_t>::max() / sizeof(Element);
    if (width != 0 && height > maxElements / width) {
      throw std::length_error("frame size is too large");
    }
    data_.reset(new Element[static_cast<std::size_t>(width) * height]());
    width_ = width;
    height_ = height;
  }

  // Drops this frame's share of the elements; width and height become 0.
  void release() {
    data_.reset();
    width_ = 0;
    height_ = 0;
  }

  // The row-major elements, width() x height() of them (element (row, col) at
  // col + row x width()); nullptr when the frame holds no array.
  Element* data() { return data_.get(); }
  const Element* data() const { return data_.get(); }

 private:
  void checkIndex(uint32_t row, uint32_t col) const {
    if (!data_ || row >= height_ || col >= width_) throw std::out_of_range("invalid subscript");
  }

  uint32_t width_ = 0;
  uint32_t height_ = 0;
  std::shared_ptr<Element[]> data_;
};

}  // namespace api
}  // namespace vantrel
