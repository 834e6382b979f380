#include "legacy/LegacyPatternImageReply.h"

#include <json/value.h>

#include <cstdint>

#include "camera/ReplyFraming.h"
#include "legacy/LegacyCaptureReply.h"
#include "legacy/LegacyReplyJson.h"
#include "link/JsonDocument.h"

namespace vantrel {
namespace api {

ErrorStatus readLegacyPatternImageReply(std::string_view reply, ImageBlockHeader& header,
                                        std::string_view& data) {
  if (reply.empty()) return ErrorStatus(ErrorStatus::STATUS_READ_FAILED, std::string());
  orbisk::PatternImageParts parts;
  if (!orbisk::splitPatternImageReply(reply, parts)) {
    return malformedReplyStatus(ErrorStatus::STATUS_PATTERN_REFUSED);
  }
  // A JSON text that cannot be read counts as one without error text.
  Json::Value document;
  std::string errorText;
  if (!orbisk::parseJsonDocument(parts.jsonText, document) || !readErrorText(document, errorText)) {
    errorText.clear();
  }
  if (!errorText.empty()) return ErrorStatus(ErrorStatus::STATUS_PATTERN_REFUSED, errorText);

  // A block position the readers cannot reach reads as zeros, an empty image.
  const int64_t blockStart = parts.blockStart;
  const int32_t blockPos =
      blockStart >= 0 && blockStart <= INT32_MAX ? static_cast<int32_t>(blockStart) : -1;
  return readImageBlockAt(reply, blockPos, ErrorStatus::STATUS_PATTERN_REFUSED, header, data);
}

}  // namespace api
}  // namespace vantrel
