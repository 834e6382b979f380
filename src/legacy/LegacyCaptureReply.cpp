#include "legacy/LegacyCaptureReply.h"

#include <cstdint>

#include "camera/ReplyFraming.h"
#include "legacy/LegacyReplyJson.h"

namespace vantrel {
namespace api {

ErrorStatus malformedReplyStatus(int code) {
  return ErrorStatus(code, orbisk::kUnexpectedResponseMessage);
}

bool isPlausibleImageBlock(const ImageBlockHeader& header, std::string_view data) {
  if (header.rows < 0 || header.cols < 0 || header.dataSize < 0) return false;
  // Every pixel takes at least one byte; two 31-bit factors cannot overflow 64 bits.
  const uint64_t pixels = static_cast<uint64_t>(header.rows) * static_cast<uint64_t>(header.cols);
  // An image without pixels cannot claim more rows or columns than bytes either: a frame of 0
  // columns and two billion rows holds nothing, yet every row loop over it would still run.
  const auto bytes = static_cast<uint64_t>(data.size());
  return pixels <= bytes && static_cast<uint64_t>(header.rows) <= bytes &&
         static_cast<uint64_t>(header.cols) <= bytes;
}

ErrorStatus readImageBlockAt(std::string_view reply, int32_t pos, int failureCode,
                             ImageBlockHeader& header, std::string_view& data) {
  const ImageBlockHeader block = orbisk::readImageBlockHeader(reply, pos);
  std::string_view blockData;
  if (block.dataSize > 0 && pos >= 0 && static_cast<size_t>(pos) < reply.size()) {
    blockData = reply.substr(static_cast<size_t>(pos), static_cast<size_t>(block.dataSize));
  }
  if (!isPlausibleImageBlock(block, blockData)) return malformedReplyStatus(failureCode);
  header = block;
  data = blockData;
  return ErrorStatus();
}

ErrorStatus readLegacyCaptureReply(std::string_view reply, ImageBlockHeader& header,
                                   std::string_view& data,
                                   const std::function<void()>& afterJsonRead) {
  if (reply.empty()) return ErrorStatus(ErrorStatus::STATUS_READ_FAILED, std::string());
  std::string errorText;
  if (!readCaptureReplyJson(reply, errorText)) return ErrorStatus();
  if (afterJsonRead) afterJsonRead();
  if (!errorText.empty()) return ErrorStatus(ErrorStatus::STATUS_DEVICE_ERROR, errorText);

  return readImageBlockAt(reply, orbisk::kCaptureFirstBlockOffset, ErrorStatus::STATUS_DEVICE_ERROR,
                          header, data);
}

}  // namespace api
}  // namespace vantrel
