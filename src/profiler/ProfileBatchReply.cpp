#include "profiler/ProfileBatchReply.h"

#include <json/reader.h>
#include <json/value.h>

#include <exception>
#include <memory>
#include <string_view>

#include "camera/BigEndianReader.h"
#include "camera/CaptureReply.h"
#include "link/ProtocolVocabulary.h"
#include "link/StatusMessages.h"
#include "profiler/AcquisitionMessages.h"

namespace vantrel {
namespace orbisk {
namespace {

// What a frame too short for its JSON part reports, as a substring step would.
constexpr char kShortReplyReason[] = "invalid string position";
constexpr char kNotAnObjectReason[] = "the reply is not a JSON object";
constexpr char kBadMemberReason[] = "a status member of the reply has an unexpected type";

BatchReply parseFailure(const std::string& reason) {
  BatchReply result;
  result.decodeBlock = true;
  result.status =
      ErrorStatus(ErrorStatus::STATUS_DATA_ERROR, std::string(kResponseParseErrorPrefix) + reason);
  return result;
}

// The JSON text of the frame: [begin, end). False when the framing puts it outside the frame.
bool locateJsonText(std::string_view frame, int64_t& begin, int64_t& end) {
  const auto size = static_cast<int64_t>(frame.size());
  int32_t pos = kCaptureSectionSizeOffset;
  const int32_t sectionSize = readInt32BigEndian(frame, pos);
  int64_t lengthPos = static_cast<int64_t>(pos) + sectionSize;
  int32_t jsonLength = 0;
  // A length field outside the frame reads as 0 and leaves the position where it was.
  if (lengthPos >= 0 && lengthPos <= INT32_MAX) {
    int32_t at = static_cast<int32_t>(lengthPos);
    jsonLength = readInt32BigEndian(frame, at);
    lengthPos = at;
  }
  begin = lengthPos + 4;
  if (begin < 0 || begin > size) return false;
  const int64_t left = size - begin;
  end = begin + (jsonLength < 0 || jsonLength > left ? left : static_cast<int64_t>(jsonLength));
  return true;
}

ErrorStatus replyCodeToStatus(int32_t replyCode) {
  switch (replyCode) {
    case kReplyCodeNotAcquiring:
      return ErrorStatus(ErrorStatus::STATUS_ACQUISITION_STATE_ERROR, kNotAcquiringMessage);
    case kReplyCodeRequestFailed:
      return ErrorStatus(ErrorStatus::STATUS_TIMEOUT,
                         "Data retrieval has timed out. Please increase the value of the "
                         "\"BatchRetrievalTimeout\" parameter.");
    case kReplyCodeStopped:
      return ErrorStatus(ErrorStatus::STATUS_DATA_ERROR,
                         "Current round of data acquisition stopped: unknown error. Please refer "
                         "to the log for more information.");
    default:
      return ErrorStatus();
  }
}

}  // namespace

std::string buildProfileBatchRequest() { return captureRequestText(kImageTypeProfileBatch); }

BatchReply judgeBatchReply(std::string_view reply) {
  int64_t begin = 0;
  int64_t end = 0;
  if (!locateJsonText(reply, begin, end)) return parseFailure(kShortReplyReason);

  Json::Value document;
  try {
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (!reader->parse(reply.data() + begin, reply.data() + end, &document, &errors)) {
      return parseFailure(errors);
    }
  } catch (const std::exception& error) {
    // jsoncpp throws on documents nested too deeply.
    return parseFailure(error.what());
  }
  if (!document.isObject()) return parseFailure(kNotAnObjectReason);

  const Json::Value& message = document[vocab::kErrMsg];
  const Json::Value& code = document[vocab::kReplyCode];
  const bool messageReadable =
      message.isNull() || message.isString() || message.isNumeric() || message.isBool();
  const bool codeReadable =
      code.isNull() || (code.isNumeric() && code.isConvertibleTo(Json::intValue));
  if (!messageReadable || !codeReadable) return parseFailure(kBadMemberReason);

  BatchReply result;
  const std::string text = message.isNull() ? std::string() : message.asString();
  if (!text.empty()) {
    result.status = ErrorStatus(ErrorStatus::STATUS_DATA_ERROR, text);
    result.decodeBlock = true;
    return result;
  }
  result.replyCode = code.isNull() ? kReplyCodeNotAcquiring : code.asInt();
  result.decodeBlock =
      result.replyCode == kReplyCodeBatch || result.replyCode == kReplyCodeLastBatch;
  result.status = replyCodeToStatus(result.replyCode);
  return result;
}

}  // namespace orbisk
}  // namespace vantrel
