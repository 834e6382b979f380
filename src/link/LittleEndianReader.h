#pragma once

// Readers of the little-endian values inside binary blocks (line records, raw depths). The
// caller has checked that the bytes are there; these run in per-point loops, hence inline.
//
// Thread safety: pure functions.

#include <cstdint>

namespace vantrel {
namespace orbisk {

inline uint16_t readUint16LittleEndian(const unsigned char* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline uint32_t readUint32LittleEndian(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace orbisk
}  // namespace vantrel
