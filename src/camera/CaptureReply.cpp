/*
 * Builds the capture request and takes its binary reply apart. decodeCaptureReply() locates and
 * parses the JSON text first, because its members tell whether the device reported an error, and
 * only then walks through the image blocks from a fixed offset. The blocks hold on to the received
 * message, so it lives as long as they do.
 */
#include "camera/CaptureReply.h"

#include <json/value.h>
#include <json/writer.h>

#include <cstdint>

#include "camera/ReplyFraming.h"
#include "link/CommandPath.h"
#include "link/JsonDocument.h"
#include "link/ProtocolVocabulary.h"

namespace vantrel {
namespace orbisk {
namespace {

// The reply members that the capture reads, each checked for its kind.
struct ReplyMembers {
  int64_t errorCode = 0;
  std::string errorMessage;
  CaptureReplyInfo info;
};

// A missing member and an explicit null are treated alike and keep their defaults, except for the
// frame id: it is looked up with isMember(), so a null there rejects the reply.
bool readReplyMembers(const Json::Value& document, ReplyMembers& members) {
  if (!document.isObject()) return false;
  const Json::Value& code = document[vocab::kErrCode];
  if (!code.isNull()) {
    if (!code.isIntegral()) return false;
    // An integer beyond the int64 range, such as 2^63, becomes -1 and so cannot be taken for the
    // device error code.
    members.errorCode = code.isInt64() ? code.asInt64() : -1;
  }
  const Json::Value& message = document[vocab::kErrMsg];
  if (!message.isNull()) {
    if (!message.isString()) return false;
    members.errorMessage = message.asString();
  }
  const Json::Value& seconds = document[vocab::kTimeStamp];
  if (!seconds.isNull()) {
    if (!seconds.isNumeric()) return false;
    members.info.deviceSeconds = seconds.asDouble();
  }
  if (document.isMember(vocab::kBeginFrameId)) {
    const Json::Value& frameId = document[vocab::kBeginFrameId];
    if (!frameId.isUInt64()) return false;
    members.info.hasFrameId = true;
    members.info.frameId = frameId.asUInt64();
  }
  return true;
}

}  // namespace

Json::Value captureRequest(int imageType) {
  Json::Value request(Json::objectValue);
  request[vocab::kCmd] = vocab::kCmdCaptureImage;
  request[vocab::kImageType] = imageType;
  request[vocab::kProtocolVersion] = kCaptureProtocolVersion;
  return request;
}

std::string captureRequestText(int imageType) {
  return Json::writeString(Json::StreamWriterBuilder(), captureRequest(imageType));
}

ErrorStatus decodeCaptureReply(const std::shared_ptr<const ReceivedMessage>& reply,
                               std::vector<ImageBlock>& blocks, bool singleImage,
                               CaptureReplyInfo& info) {
  const std::string_view bytes = reply->bytes();
  if (bytes.empty()) return unexpectedResponseStatus();

  // The length is a count of bytes: read as unsigned, a negative one takes the rest of the reply.
  std::string_view json;
  if (!findCaptureReplyJson(bytes, NegativeSectionSize::kRefused, NegativeJsonLength::kTakesRest,
                            json)) {
    return unexpectedResponseStatus();
  }
  Json::Value document;
  if (!parseJsonDocument(json, document)) return unexpectedResponseStatus();
  ReplyMembers members;
  if (!readReplyMembers(document, members)) return unexpectedResponseStatus();
  // Tested before the message, since a device error usually carries a text and would otherwise be
  // returned as a data error.
  if (singleImage && members.errorCode == kDeviceErrorCode) {
    return ErrorStatus(ErrorStatus::STATUS_DEVICE_ERROR, members.errorMessage);
  }
  // The text decides here, not the code: a reply with another code and no text goes on to be
  // decoded.
  if (!members.errorMessage.empty()) {
    return ErrorStatus(ErrorStatus::STATUS_DATA_ERROR, members.errorMessage);
  }
  info = members.info;

  // The read position is carried from header to data and on to the next block, so the blocks must
  // be read in sequence. When a later block fails, the earlier ones remain filled, and info has
  // already been written.
  int32_t pos = kCaptureFirstBlockOffset;
  for (size_t i = 0; i < blocks.size(); ++i) {
    ImageBlock& block = blocks[i];
    if (singleImage && i == 0 && info.hasFrameId) block.frameId = info.frameId;
    block.setHeader(readImageBlockHeader(bytes, pos));
    if (block.rows < 0 || block.cols < 0) return unexpectedResponseStatus();
    ErrorStatus status;
    readImageBlockData(status, bytes, block.data, pos, block.dataSize);
    if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
    // Shares ownership of the message, so that data decoded in place stays valid after the caller
    // drops its own reference.
    block.reply = reply;
  }
  return ErrorStatus();
}

double computeRetrievalNetSpeed(int64_t t0, int64_t t1, int64_t requestBytes, int64_t replyBytes,
                                double deviceSeconds) {
  const int64_t elapsedMs = (t1 - t0) / 1000000;
  const double transferSeconds = static_cast<double>(elapsedMs) / 1000.0 - deviceSeconds;
  // Written as a negation so that NaN also yields 0, as do zero and negative times, which avoids a
  // division by zero.
  if (!(transferSeconds > 0)) return 0.0;
  return static_cast<double>(requestBytes + replyBytes) * 8.0 * 0.0009765625 / transferSeconds;
}

}  // namespace orbisk
}  // namespace vantrel
