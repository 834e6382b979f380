/*
 * Decodes fixed-width big-endian values from a byte view, using the caller's position as a cursor
 * that moves only after a successful read.
 */
#include "camera/BigEndianReader.h"

#include <cstdint>
#include <cstring>

namespace vantrel {
namespace orbisk {
namespace {

// The sum is formed in 64 bits, so a position near INT32_MAX cannot overflow. With 8 bytes, pos 6
// and count 4, end is 10 and the read is refused.
bool fits(std::string_view bytes, int32_t pos, int64_t count) {
  // The advanced position must stay a valid 32-bit position too.
  const int64_t end = static_cast<int64_t>(pos) + count;
  return pos >= 0 && end <= static_cast<int64_t>(bytes.size()) && end <= INT32_MAX;
}

uint64_t readUnsignedBigEndian(std::string_view bytes, int32_t pos, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) {
    // Without the cast to uint8_t, a byte of 0x80 or more could sign-extend where char is signed
    // and overwrite the higher bytes.
    value = (value << 8) | static_cast<uint8_t>(bytes[static_cast<size_t>(pos) + i]);
  }
  return value;
}

}  // namespace

int32_t readInt32BigEndian(std::string_view bytes, int32_t& pos) {
  // Zero is also a valid value, so only an unchanged pos tells the caller that the read failed.
  if (!fits(bytes, pos, 4)) return 0;
  const auto value = static_cast<uint32_t>(readUnsignedBigEndian(bytes, pos, 4));
  pos += 4;
  return static_cast<int32_t>(value);
}

double readDoubleBigEndian(std::string_view bytes, int32_t& pos) {
  if (!fits(bytes, pos, 8)) return 0.0;
  const uint64_t raw = readUnsignedBigEndian(bytes, pos, 8);
  double value = 0.0;
  std::memcpy(&value, &raw, sizeof(value));
  pos += 8;
  return value;
}

}  // namespace orbisk
}  // namespace vantrel
