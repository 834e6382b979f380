#pragma once

// Where the parts of a binary reply lie, for every reader of one.
//
// The capture framing (camera captures, profile batches, the legacy interface's captures and
// line batches): 20 unread bytes, the big-endian section size S at byte 20, the section (its
// first block at byte 24), the big-endian JSON length L, 4 unread bytes, then the JSON text.
//
// The pattern-image framing (hand-eye calibration): the big-endian JSON length J at byte 0, the
// JSON text from byte 4, one image block at byte 4 + J.
//
// Every position is computed in 64 bits, so no size a device sends can wrap one around; what a
// reply that breaks the framing reports is each caller's own.
//
// Thread safety: pure functions.

#include <cstdint>
#include <string_view>

namespace vantrel {
namespace orbisk {

// Offset of the capture framing's section size, and of the section's first block.
inline constexpr int32_t kCaptureSectionSizeOffset = 20;
inline constexpr int32_t kCaptureFirstBlockOffset = 24;

// How the capture framing reads a negative size; the replies that use it differ here.
enum class NegativeSectionSize {
  kRefused,    // the JSON text is not found
  kMovesBack,  // the position moves back by it
};
enum class NegativeJsonLength {
  kTakesRest,     // the JSON text runs to the end of the reply
  kTakesNothing,  // the JSON text is empty
};

// The JSON text of a capture-framed reply. S is read at byte 20, L at 24 + S, both with
// readInt32BigEndian (a field the reply does not hold, or that lies beyond a 32-bit position,
// reads as 0 and leaves the position where it is). The text starts 4 bytes after that position
// and holds min(L, bytes left) bytes. False when it would start before the reply or past its
// end, or when S is negative and negativeSection refuses it.
bool findCaptureReplyJson(std::string_view reply, NegativeSectionSize negativeSection,
                          NegativeJsonLength negativeLength, std::string_view& json);

// Where the JSON length J of a pattern-image reply ends, and so its JSON text starts.
inline constexpr int64_t kPatternJsonOffset = 4;

// The parts of a pattern-image reply.
struct PatternImageParts {
  int32_t jsonLength = 0;
  // Everything from byte 4 on: the readers take the first JSON value in it.
  std::string_view jsonText;
  // 4 + J: may lie before the reply's start or past its end.
  int64_t blockStart = 0;
};

// False when the reply is too short to hold J.
bool splitPatternImageReply(std::string_view reply, PatternImageParts& parts);

}  // namespace orbisk
}  // namespace vantrel
