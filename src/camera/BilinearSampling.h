#pragma once

// Bilinear sampling of 8-bit images at (u, v) = (column, row), for the colour and grey images of
// the current interface and the colour frames of the legacy one: the 2 x 2 neighbourhood of the
// position, the weights of its right column and lower row, and each channel interpolated in
// single precision and truncated toward zero.
//
// Thread safety: pure functions on the caller's images.

#include <cmath>
#include <cstdint>

namespace vantrel {
namespace orbisk {

// Where a sample at (u, v) reads in a row-major image of width x height pixels of type Pixel.
template <typename Pixel>
class BilinearNeighbourhood {
 public:
  // True when the 2 x 2 neighbourhood of (u, v) lies inside the image (so the last row and
  // column are never sampled); false for any other position, NaN and infinity included, and
  // for an image without pixels. Positions are compared as floating point before any
  // conversion, so NaN, infinity and huge values never reach an integer.
  bool locate(const Pixel* pixels, uint64_t width, uint64_t height, float u, float v) {
    const float column = std::floor(u);
    const float row = std::floor(v);
    if (pixels == nullptr || !inside(column, width) || !inside(row, height)) return false;
    a_ = u - column;
    b_ = v - row;
    row0_ = pixels + static_cast<uint64_t>(row) * width + static_cast<uint64_t>(column);
    row1_ = row0_ + width;
    return true;
  }

  // The channel of the located position. The first two products may be added in either order
  // with the same result (one rounding of a commutative sum); the others are added after them,
  // left to right.
  template <uint8_t Pixel::*Channel>
  uint8_t channel() const {
    const float p00 = row0_[0].*Channel, p01 = row0_[1].*Channel;
    const float p10 = row1_[0].*Channel, p11 = row1_[1].*Channel;
    const float value =
        p01 * a_ * (1 - b_) + p00 * (1 - a_) * (1 - b_) + p10 * (1 - a_) * b_ + p11 * a_ * b_;
    return static_cast<uint8_t>(static_cast<int>(value));
  }

 private:
  static bool inside(float first, uint64_t extent) {
    return first >= 0.0f && static_cast<double>(first) + 2.0 <= static_cast<double>(extent);
  }

  const Pixel* row0_ = nullptr;
  const Pixel* row1_ = nullptr;
  float a_ = 0;
  float b_ = 0;
};

// The blue, green and red of the sample at (u, v), the pixel type's defaults elsewhere (black).
template <typename Pixel>
Pixel sampleBilinearColour(const Pixel* pixels, uint64_t width, uint64_t height, float u, float v) {
  Pixel out{};
  BilinearNeighbourhood<Pixel> at;
  if (!at.locate(pixels, width, height, u, v)) return out;
  out.b = at.template channel<&Pixel::b>();
  out.g = at.template channel<&Pixel::g>();
  out.r = at.template channel<&Pixel::r>();
  return out;
}

}  // namespace orbisk
}  // namespace vantrel
