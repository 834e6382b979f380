#include "camera/NumberText.h"

#include <charconv>

namespace vantrel {
namespace orbisk {

char* appendFixed6(char* out, float value) {
  // A float widened to double is exact, and "%f" prints a float argument as that double.
  return std::to_chars(out, out + kMaxFixed6Length, static_cast<double>(value),
                       std::chars_format::fixed, 6)
      .ptr;
}

char* appendUnsigned(char* out, uint64_t value) {
  return std::to_chars(out, out + kMaxUnsignedLength, value).ptr;
}

}  // namespace orbisk
}  // namespace vantrel
