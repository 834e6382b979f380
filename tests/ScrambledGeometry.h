#pragma once

// Inputs for tests that pin the exact output of the geometry computations: scrambled images and
// clouds made without any maths library (the same on every machine), the positions worth
// sampling, and a fingerprint of the output's bytes, so that a change of a single bit in any
// element shows.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "orbisk/Array2D.h"
#include "orbisk/PointTypes.h"

namespace testsupport {

// A fixed sequence of 32-bit values (a linear congruential generator).
class Scrambler {
 public:
  uint32_t next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state_ >> 33);
  }
  // A float in [low, high).
  float between(float low, float high) {
    return low + (high - low) * static_cast<float>(next() % (1u << 20)) / (1u << 20);
  }

 private:
  uint64_t state_ = 2024;
};

// FNV-1a over the bytes of count elements.
template <typename T>
uint64_t fingerprint(const T* elements, std::size_t count) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(elements);
  uint64_t hash = 14695981039346656037ull;
  for (std::size_t i = 0; i < count * sizeof(T); ++i) {
    hash = (hash ^ bytes[i]) * 1099511628211ull;
  }
  return hash;
}

inline vantrel::orbisk::Array2D<vantrel::orbisk::ColorBGR> scrambledImage(uint64_t width,
                                                                          uint64_t height) {
  Scrambler scrambler;
  vantrel::orbisk::Array2D<vantrel::orbisk::ColorBGR> image(width, height);
  for (uint64_t i = 0; i < image.size(); ++i) {
    const uint32_t bits = scrambler.next();
    image[i] =
        vantrel::orbisk::ColorBGR{static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                                  static_cast<uint8_t>(bits >> 16)};
  }
  return image;
}

// Sample coordinates along an axis of extent pixels: a quarter-pixel grid from beyond one edge
// to beyond the other, scrambled fractions, the floats just inside and at the last positions
// that can be sampled, and the values that must never be converted to an integer.
inline std::vector<float> samplePositions(uint64_t extent) {
  const float last = static_cast<float>(extent) - 1.0f;
  std::vector<float> positions;
  for (float p = -1.5f; p <= last + 1.5f; p += 0.25f) positions.push_back(p);
  Scrambler scrambler;
  for (int i = 0; i < 40; ++i) positions.push_back(scrambler.between(-0.5f, last + 0.5f));
  const float inf = std::numeric_limits<float>::infinity();
  for (float p : {last - 1.0f, std::nextafter(last, 0.0f), last, std::nextafter(0.0f, -1.0f), -0.0f,
                  std::numeric_limits<float>::quiet_NaN(), inf, -inf, 3e9f, -3e9f}) {
    positions.push_back(p);
  }
  return positions;
}

// A cloud of width x height points whose farthest depth is 1024, so that fx = fy = 512 gives
// scales of exactly 2: a third of the points lie on whole or half grid positions (cells reached
// twice), the others anywhere in and a little beyond the grid; some have no depth (0, a depth
// below the float epsilon, NaN) or a NaN or infinite position.
inline vantrel::orbisk::Array2D<vantrel::orbisk::PointXYZ> scrambledCloud(uint64_t width,
                                                                          uint64_t height) {
  Scrambler scrambler;
  vantrel::orbisk::Array2D<vantrel::orbisk::PointXYZ> cloud(width, height);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float xs = 2.0f * static_cast<float>(width), ys = 2.0f * static_cast<float>(height);
  for (uint64_t i = 0; i < cloud.size(); ++i) {
    vantrel::orbisk::PointXYZ& p = cloud[i];
    if (i % 3 == 0) {
      p.x = static_cast<float>(scrambler.next() % (2 * width + 4)) - 4.0f;
      p.y = static_cast<float>(scrambler.next() % (2 * height + 4)) - 4.0f;
    } else {
      p.x = scrambler.between(-10.0f, xs + 2.0f);
      p.y = scrambler.between(-10.0f, ys + 2.0f);
    }
    p.z = scrambler.between(100.0f, 1000.0f);
    switch (scrambler.next() % 16) {
      case 0:
        p.z = 0;
        break;
      case 1:
        p.z = 1e-8f;
        break;
      case 2:
        p.z = nan;
        break;
      case 3:
        p.x = nan;
        break;
      case 4:
        p.y = std::numeric_limits<float>::infinity();
        break;
      default:
        break;
    }
  }
  cloud[cloud.size() / 2].z = 1024.0f;
  return cloud;
}

}  // namespace testsupport
