/*
 * Finds the JSON text and the image block inside binary device replies without copying them. The
 * results are views into the caller's reply, so that buffer must outlive them. Both functions read
 * their size fields first and derive the positions from them in 64-bit arithmetic.
 */
#include "camera/ReplyFraming.h"

#include <cstdint>

#include "camera/BigEndianReader.h"

namespace vantrel {
namespace orbisk {

bool findCaptureReplyJson(std::string_view reply, NegativeSectionSize negativeSection,
                          NegativeJsonLength negativeLength, std::string_view& json) {
  const auto size = static_cast<int64_t>(reply.size());
  int32_t pos = kCaptureSectionSizeOffset;
  const int32_t sectionSize = readInt32BigEndian(reply, pos);
  if (sectionSize < 0 && negativeSection == NegativeSectionSize::kRefused) return false;
  // The read has moved pos on to 24, so a section size of 100 puts the length field at 124 and the
  // text at 132.
  int64_t lengthPos = static_cast<int64_t>(pos) + sectionSize;
  int32_t jsonLength = 0;
  // The reader takes 32-bit positions; one it cannot take reads as a field it cannot reach.
  if (lengthPos >= 0 && lengthPos <= INT32_MAX) {
    int32_t at = static_cast<int32_t>(lengthPos);
    jsonLength = readInt32BigEndian(reply, at);
    lengthPos = at;
  }
  // The text follows 4 bytes that are not read.
  const int64_t jsonStart = lengthPos + 4;
  if (jsonStart < 0 || jsonStart > size) return false;
  const int64_t left = size - jsonStart;
  int64_t jsonBytes = jsonLength;
  if (jsonLength < 0) {
    jsonBytes = negativeLength == NegativeJsonLength::kTakesRest ? left : 0;
  } else if (jsonBytes > left) {
    // A length of 500 with 300 bytes left gives a text of 300 bytes instead of a failure.
    jsonBytes = left;
  }
  json = reply.substr(static_cast<size_t>(jsonStart), static_cast<size_t>(jsonBytes));
  return true;
}

bool splitPatternImageReply(std::string_view reply, PatternImageParts& parts) {
  if (static_cast<int64_t>(reply.size()) < kPatternJsonOffset) return false;
  int32_t pos = 0;
  parts.jsonLength = readInt32BigEndian(reply, pos);
  parts.jsonText = reply.substr(static_cast<size_t>(kPatternJsonOffset));
  // The 64-bit offset widens the sum, so a length near INT32_MAX cannot overflow it.
  parts.blockStart = kPatternJsonOffset + parts.jsonLength;
  return true;
}

}  // namespace orbisk
}  // namespace vantrel
