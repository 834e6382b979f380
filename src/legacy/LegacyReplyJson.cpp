#include "legacy/LegacyReplyJson.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>

#include "camera/BigEndianReader.h"
#include "camera/CaptureReply.h"
#include "link/ProtocolVocabulary.h"

namespace vantrel {
namespace api {

void printReplyParseFailure(const std::string& reason) {
  std::cout << "Parse Json error with exception: " << reason << std::endl;
}

bool parseFirstJsonValue(std::string_view text, Json::Value& document, std::string& reason) {
  try {
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    Json::Value parsed;
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &reason)) return false;
    document.swap(parsed);
    return true;
  } catch (const std::exception& error) {
    // jsoncpp refuses documents nested too deeply by throwing.
    reason = error.what();
    return false;
  }
}

bool readCaptureReplyJson(std::string_view reply, Json::Value& document) {
  const auto size = static_cast<int64_t>(reply.size());
  int32_t pos = orbisk::kCaptureSectionSizeOffset;
  const int64_t sectionSize = orbisk::readInt32BigEndian(reply, pos);
  // Computed in 64 bits: a hostile section size must not wrap the position around.
  int64_t jsonPos = pos + sectionSize;
  int64_t jsonLength = 0;
  if (jsonPos >= 0 && jsonPos + 4 <= size) {
    int32_t lengthPos = static_cast<int32_t>(jsonPos);
    jsonLength = orbisk::readInt32BigEndian(reply, lengthPos);
    jsonPos = lengthPos;
  }
  // The JSON text follows 4 bytes that are not read.
  const int64_t jsonStart = jsonPos + 4;
  if (jsonStart < 0 || jsonStart > size) {
    printReplyParseFailure("the reply of " + std::to_string(size) +
                           " bytes ends before its JSON text");
    return false;
  }
  const int64_t available = size - jsonStart;
  const int64_t jsonBytes = jsonLength < 0 ? 0 : (jsonLength < available ? jsonLength : available);
  std::string reason;
  Json::Value parsed;
  if (!parseFirstJsonValue(
          reply.substr(static_cast<size_t>(jsonStart), static_cast<size_t>(jsonBytes)), parsed,
          reason)) {
    printReplyParseFailure(reason);
    return false;
  }
  if (!parsed.isObject()) {
    printReplyParseFailure("the reply's JSON text is not an object");
    return false;
  }
  document.swap(parsed);
  return true;
}

std::string replyErrorText(const Json::Value& document) {
  if (!document.isObject()) return std::string();
  // Const access: reading a member never adds it.
  const Json::Value& message = document[orbisk::vocab::kErrMsg];
  if (message.isNull()) return std::string();
  if (message.isString() || message.isNumeric() || message.isBool()) return message.asString();
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, message);
}

}  // namespace api
}  // namespace vantrel
