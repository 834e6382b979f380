/*
 * Fetches a pattern image from the camera, checks the reply and copies its pixels into an array.
 * requestPatternImage sends the JSON command and passes the received bytes to
 * parsePatternImageReply, which yields a block header and a view of the pixel data;
 * copyPatternImage then builds the image from those two. The view points into the received
 * message, so the caller must hold reply until the copy is done. copyPatternImage checks nothing
 * itself and relies on the bounds the parser has established.
 */
#include "camera/PatternImageReply.h"

#include <json/json.h>

#include <cstdint>
#include <cstring>

#include "camera/ReplyFraming.h"
#include "camera/UninitializedArray.h"
#include "link/CommandPath.h"
#include "link/JsonDocument.h"
#include "link/ProtocolVocabulary.h"
#include "link/StatusMessages.h"

namespace vantrel {
namespace orbisk {
namespace {

constexpr int64_t kBytesPerPixel = 3;

// With padding or a fourth channel, the memcpy in copyPatternImage would read more than the rows x
// cols x 3 bytes the parser has checked for.
static_assert(sizeof(ColorBGR) == kBytesPerPixel, "pattern pixels are copied byte for byte");

ErrorStatus responseParseError(const std::string& reason) {
  return ErrorStatus(ErrorStatus::STATUS_MESSAGE_PARSE_ERROR, kResponseParseErrorPrefix + reason);
}

}  // namespace

ErrorStatus parsePatternImageReply(std::string_view reply, ImageBlockHeader& header,
                                   std::string_view& data) {
  PatternImageParts parts;
  if (!splitPatternImageReply(reply, parts)) {
    return responseParseError("the reply is too short to hold the length of its JSON text");
  }
  Json::Value document;
  std::string reason;
  if (!parseJsonDocument(parts.jsonText, document, &reason)) return responseParseError(reason);
  if (!document.isObject()) return responseParseError(kNotAnObjectReason);
  const Json::Value& errMsg = document[vocab::kErrMsg];
  // Tested before the image block, so that a device error is reported as such even when no image
  // follows it. A missing err_msg reads as a null value, which isString() turns down.
  if (errMsg.isString() && !errMsg.asString().empty()) {
    return ErrorStatus(ErrorStatus::STATUS_CALIBRATION_ERROR, errMsg.asString());
  }

  // The offsets are added in 64 bits, so a huge length from the reply cannot wrap around and pass
  // the checks below.
  const int64_t size = static_cast<int64_t>(reply.size());
  const int64_t blockStart = parts.blockStart;
  if (parts.jsonLength < 0 || blockStart > size) {
    return responseParseError("the length of the JSON text (" + std::to_string(parts.jsonLength) +
                              ") lies outside the reply of " + std::to_string(size) + " bytes");
  }
  if (blockStart == size) {
    // Nothing behind the JSON: a header of zeros and no data, that is an empty image.
    header = ImageBlockHeader();
    data = std::string_view();
    return ErrorStatus();
  }
  // Some bytes follow the JSON, but fewer than a header needs: with blockStart 100 and a reply of
  // 120 bytes, 100 + 24 = 124 is past the end.
  if (blockStart + kImageBlockHeaderSize > size) {
    return responseParseError("the reply ends inside the header of the pattern image");
  }
  int32_t pos = static_cast<int32_t>(blockStart);
  const ImageBlockHeader block = readImageBlockHeader(reply, pos);
  const int64_t dataStart = blockStart + kImageBlockHeaderSize;
  // With dataStart 124 and a reply of 130 bytes, a data size of 6 passes and 7 is refused. Bytes
  // left over behind the data are ignored.
  if (block.dataSize < 0 || dataStart + block.dataSize > size) {
    return responseParseError("the pattern image's data size (" + std::to_string(block.dataSize) +
                              ") runs past the end of the reply");
  }
  // rows x cols of two 31-bit numbers fits in 64 unsigned bits; times 3 it might not.
  if (block.rows < 0 || block.cols < 0 ||
      static_cast<uint64_t>(block.rows) * static_cast<uint64_t>(block.cols) >
          static_cast<uint64_t>(block.dataSize / kBytesPerPixel)) {
    // For example, 11 data bytes hold 11 / 3 = 3 whole pixels, so 2 x 2 is refused and 1 x 3
    // passes. Negative counts are caught before the casts, which would turn them into huge
    // unsigned values.
    return responseParseError("the pattern image of " + std::to_string(block.rows) + " x " +
                              std::to_string(block.cols) + " pixels does not fit in its " +
                              std::to_string(block.dataSize) + " data bytes");
  }
  // The outputs are assigned only after the last check, so a failed parse leaves the caller's
  // header and data as they were.
  header = block;
  data = reply.substr(static_cast<size_t>(dataStart), static_cast<size_t>(block.dataSize));
  return ErrorStatus();
}

ErrorStatus requestPatternImage(CameraImpl& camera, const char* command,
                                const std::string* poseText,
                                std::shared_ptr<const ReceivedMessage>& reply,
                                ImageBlockHeader& header, std::string_view& data) {
  if (!camera.isConnected()) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE, invalidDeviceMessage(kDeviceKindCamera));
  }
  Json::Value request(Json::objectValue);
  request[vocab::kCmd] = command;
  // A null poseText leaves the field out of the request, while an empty string is still sent as an
  // empty value.
  if (poseText != nullptr) request[vocab::kPropertyValue] = *poseText;
  RequestOutcome outcome;
  reply =
      camera.client->requestReplyMessage(Json::writeString(Json::StreamWriterBuilder(), request),
                                         false, ZmqClientImpl::kDefaultTimeoutMs, outcome);
  if (reply->empty()) {
    // An empty reply can mean a failed exchange, and only outcome tells which. If it maps to
    // success, the empty bytes go on to the parser, which refuses them as too short.
    const ErrorStatus failure = connectionErrorStatus(outcome.errorKind);
    // An empty frame that the device really sent is no transport failure, but no image either.
    if (failure.code != ErrorStatus::STATUS_SUCCESS) return failure;
  }
  return parsePatternImageReply(reply->bytes(), header, data);
}

void copyPatternImage(const ImageBlockHeader& header, std::string_view data,
                      Array2D<ColorBGR>& image) {
  const auto width = static_cast<uint64_t>(header.cols);
  const auto height = static_cast<uint64_t>(header.rows);
  // The pixels can start uninitialised because the copy below overwrites each of them.
  Array2D<ColorBGR> fresh(width, height, allocateUninitialized<ColorBGR>(width, height));
  // An image without pixels may come with a view whose pointer is null, which memcpy must not be
  // given even for zero bytes.
  if (!fresh.isEmpty()) std::memcpy(fresh.data(), data.data(), fresh.size() * sizeof(ColorBGR));
  image = fresh;
}

}  // namespace orbisk
}  // namespace vantrel
