#pragma once

// Readers of the big-endian integers and doubles that frame every binary reply (captures,
// profile batches, pattern images).
//
// Thread safety: pure functions.

#include <cstdint>
#include <string_view>

namespace vantrel {
namespace orbisk {

// The 4 bytes at pos as a big-endian signed integer, advancing pos by 4. When pos is negative or
// fewer than 4 bytes remain, returns 0 and leaves pos unchanged.
int32_t readInt32BigEndian(std::string_view bytes, int32_t& pos);
// The 8 bytes at pos as a big-endian IEEE double, advancing pos by 8; 0.0 and pos unchanged when
// pos is negative or fewer than 8 bytes remain.
double readDoubleBigEndian(std::string_view bytes, int32_t& pos);

}  // namespace orbisk
}  // namespace vantrel
