/*
 * Builds the batch request text and turns a raw reply frame into a BatchReply. judgeBatchReply()
 * cuts the JSON out of the frame, parses it and checks the kinds of the two status members before
 * it reads either. A non-empty message outranks the reply code, which is then not looked at.
 * ProfilerImpl::requestBatch() keeps the frame for decoding only when decodeBlock is set.
 */
#include "profiler/ProfileBatchReply.h"

#include <json/value.h>

#include <string_view>

#include "camera/CaptureReply.h"
#include "camera/ReplyFraming.h"
#include "link/JsonDocument.h"
#include "link/ProtocolVocabulary.h"
#include "link/StatusMessages.h"
#include "profiler/AcquisitionMessages.h"

namespace vantrel {
namespace orbisk {
namespace {

constexpr char kBadMemberReason[] = "a status member of the reply has an unexpected type";

// replyCode keeps its default, 6, because no code could be read.
BatchReply parseFailure(const std::string& reason) {
  BatchReply result;
  result.decodeBlock = true;
  result.status =
      ErrorStatus(ErrorStatus::STATUS_DATA_ERROR, std::string(kResponseParseErrorPrefix) + reason);
  return result;
}

// Codes 1, 2, 3 and 5 take the default branch like unknown ones and count as success, so a caller
// needs replyCode to tell data from "ask again".
ErrorStatus replyCodeToStatus(int32_t replyCode) {
  switch (replyCode) {
    case kReplyCodeNotAcquiring:
      return ErrorStatus(ErrorStatus::STATUS_ACQUISITION_STATE_ERROR, kNotAcquiringMessage);
    case kReplyCodeRequestFailed:
      // receiveTimedOut stays false here, so retrieveCallbackBatch() returns this status at once
      // instead of restarting acquisition.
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
  std::string_view json;
  if (!findCaptureReplyJson(reply, NegativeSectionSize::kMovesBack, NegativeJsonLength::kTakesRest,
                            json)) {
    return parseFailure(kShortReplyReason);
  }
  Json::Value document;
  std::string reason;
  if (!parseJsonDocument(json, document, &reason)) return parseFailure(reason);
  if (!document.isObject()) return parseFailure(kNotAnObjectReason);

  // Looking up a missing member of a non-const Json::Value adds it as null, so missing and null
  // read alike below.
  const Json::Value& message = document[vocab::kErrMsg];
  const Json::Value& code = document[vocab::kReplyCode];
  const bool messageReadable =
      message.isNull() || message.isString() || message.isNumeric() || message.isBool();
  // The range check keeps asInt() below from throwing: a code of 3000000000 becomes a parse
  // failure.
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
