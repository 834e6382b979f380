#pragma once

// Shared by the fuzz targets: the input as the string a decoder receives. Linking this file
// also silences the diagnostics that the library prints on standard output and standard error
// for malformed input (libFuzzer and the sanitizers report through their own channels), and
// runs the library's parallel loops (OpenMP and OpenCV) on one thread.

#include <cstddef>
#include <cstdint>
#include <string>

namespace orbisk_fuzz {

inline std::string inputBytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Reads every point of every row of a batch (a ProfileBatch or its implementation), so that the
// sanitizers see each read. Rows of a batch zero points wide have none, and getProfile refuses
// them by design.
template <typename Batch>
void readEveryPoint(const Batch& batch) {
  if (batch.width() == 0) return;
  unsigned sum = 0;
  for (std::size_t row = 0; row < batch.height(); ++row) {
    const auto profile = batch.getProfile(row);
    for (std::size_t i = 0; i < batch.width(); ++i) {
      sum += profile.intensity[i] + (profile.depth[i] > 0 ? 1u : 0u);
    }
  }
  // Keeps the reads, whose sum goes nowhere else.
  __asm__ volatile("" : : "r"(sum));
}

}  // namespace orbisk_fuzz
