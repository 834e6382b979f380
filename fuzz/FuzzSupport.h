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

}  // namespace orbisk_fuzz
