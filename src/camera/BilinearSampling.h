#pragma once

// Bilinear sampling of 8-bit images at (u, v) = (column, row), for the colour and grey images of
// the current interface and the colour frames of the legacy one: the 2 x 2 neighbourhood of the
// position, the weights of its right column and lower row, and each channel interpolated in
// single precision and truncated toward zero.
//
// Each piece is inlined (always_inline) into the interface's own sampler function, as the
// sampling was written there before: callers in that file then call a function of their own
// file, whose register use the compiler knows, instead of a template instance that it must take
// to overwrite every register (4 % more instructions in the legacy texture-mask clouds).
//
// Thread safety: pure functions on the caller's images.

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace vantrel {
namespace orbisk {

// Where a sample at (u, v) reads in a row-major image of pixels of type Pixel. Image is any
// array with data(), width() and height() (Array2D, or the legacy interface's Frame).
template <typename Pixel>
class BilinearNeighbourhood {
 public:
  // True when the 2 x 2 neighbourhood of (u, v) lies inside the image (so the last row and
  // column are never sampled); false for any other position, NaN and infinity included, and
  // for an image without pixels. Positions are compared as floating point before any
  // conversion, so NaN, infinity and huge values never reach an integer.
  template <typename Image>
  [[gnu::always_inline]] bool locate(const Image& image, float u, float v) {
    const Pixel* pixels = image.data();
    if (pixels == nullptr) return false;
    const float column = std::floor(u);
    if (!inside(column, image.width())) return false;
    const float row = std::floor(v);
    if (!inside(row, image.height())) return false;
    a_ = u - column;
    b_ = v - row;
    row0_ = pixels + static_cast<uint64_t>(row) * image.width() + static_cast<uint64_t>(column);
    row1_ = row0_ + image.width();
    return true;
  }

  // The channel of the located position. The first two products may be added in either order
  // with the same result (one rounding of a commutative sum); the others are added after them,
  // left to right.
  template <uint8_t Pixel::*Channel>
  [[gnu::always_inline]] uint8_t channel() const {
    const float p00 = row0_[0].*Channel, p01 = row0_[1].*Channel;
    const float p10 = row1_[0].*Channel, p11 = row1_[1].*Channel;
    const float value =
        p01 * a_ * (1 - b_) + p00 * (1 - a_) * (1 - b_) + p10 * (1 - a_) * b_ + p11 * a_ * b_;
    return static_cast<uint8_t>(static_cast<int>(value));
  }

 private:
  template <typename Extent>
  static bool inside(float first, Extent extent) {
    return first >= 0.0f && static_cast<double>(first) + 2.0 <= static_cast<double>(extent);
  }

  const Pixel* row0_ = nullptr;
  const Pixel* row1_ = nullptr;
  float a_ = 0;
  float b_ = 0;
};

// The blue, green and red of the sample at (u, v) of a colour image (any array as above whose
// pixels have b, g and r), black elsewhere.
template <typename Image>
[[gnu::always_inline]] inline auto sampleBilinearColour(const Image& image, float u, float v) {
  using Pixel = std::remove_cv_t<std::remove_reference_t<decltype(*image.data())>>;
  BilinearNeighbourhood<Pixel> at;
  if (!at.locate(image, u, v)) return Pixel{};
  return Pixel{at.template channel<&Pixel::b>(), at.template channel<&Pixel::g>(),
               at.template channel<&Pixel::r>()};
}

}  // namespace orbisk
}  // namespace vantrel
