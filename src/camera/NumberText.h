#pragma once

// Locale-independent number formatting for text files: the same characters as printf's "%f" and
// "%u" in the "C" locale, without touching the process's locale (so other threads that format
// numbers meanwhile are never disturbed).
//
// Thread safety: pure functions.

#include <cstdint>

namespace vantrel {
namespace orbisk {

// Room that appendFixed6 needs at most: sign, 39 integer digits of FLT_MAX, point, 6 decimals.
inline constexpr int kMaxFixed6Length = 48;
// Room that appendUnsigned needs at most.
inline constexpr int kMaxUnsignedLength = 20;

// Writes value as "%f" does (six decimals, rounded to nearest with ties to even, "nan", "-nan",
// "inf", "-inf") starting at out, and returns the end of the text. No terminating zero.
char* appendFixed6(char* out, float value);

// Writes value in decimal as "%u" does and returns the end of the text.
char* appendUnsigned(char* out, uint64_t value);

}  // namespace orbisk
}  // namespace vantrel
