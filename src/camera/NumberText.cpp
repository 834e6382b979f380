#include "camera/NumberText.h"

#include <charconv>
#include <cstring>

namespace vantrel {
namespace orbisk {
namespace {

constexpr uint64_t kMillion = 1000000;

// Writes the six decimals of fraction (below a million), with leading zeros.
char* appendSixDigits(char* out, uint64_t fraction) {
  for (int i = 5; i >= 0; --i) {
    out[i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  return out + 6;
}

}  // namespace

char* appendFixed6(char* out, float value) {
  // A float is m * 2^e with a 24-bit m, so |value| * 10^6 = m * 10^6 * 2^e is computed exactly
  // in 64-bit integers for |value| below 2^43 and rounded to nearest, ties to even, as printf
  // does. Larger values, infinities and NaN take the general formatter.
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const uint32_t biasedExponent = (bits >> 23) & 0xFF;
  uint64_t mantissa = bits & 0x7FFFFF;
  int exponent = -149;  // subnormal
  if (biasedExponent != 0) {
    mantissa |= 0x800000;
    exponent = static_cast<int>(biasedExponent) - 150;
  }
  if (biasedExponent == 0xFF || exponent > 19) {
    // A float widened to double is exact, and "%f" prints a float argument as that double.
    return std::to_chars(out, out + kMaxFixed6Length, static_cast<double>(value),
                         std::chars_format::fixed, 6)
        .ptr;
  }
  const uint64_t millionths = mantissa * kMillion;  // below 2^44
  uint64_t scaled = 0;
  if (exponent >= 0) {
    scaled = millionths << exponent;
  } else if (exponent > -64) {
    const int shift = -exponent;
    const uint64_t remainder = millionths & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    scaled = millionths >> shift;
    if (remainder > half || (remainder == half && (scaled & 1) != 0)) ++scaled;
  }  // else below half a millionth: rounds to zero
  if ((bits >> 31) != 0) *out++ = '-';
  out = std::to_chars(out, out + kMaxUnsignedLength, scaled / kMillion).ptr;
  *out++ = '.';
  return appendSixDigits(out, scaled % kMillion);
}

char* appendUnsigned(char* out, uint64_t value) {
  return std::to_chars(out, out + kMaxUnsignedLength, value).ptr;
}

}  // namespace orbisk
}  // namespace vantrel
