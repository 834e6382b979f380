#include "legacy/LegacyReplyJson.h"

#include <json/reader.h>

#include <cstdint>
#include <exception>
#include <memory>

#include "camera/BigEndianReader.h"
#include "camera/CaptureReply.h"
#include "legacy/LegacyReplyReading.h"
#include "link/ProtocolVocabulary.h"

namespace vantrel {
namespace api {

bool parseFirstJsonValue(std::string_view text, Json::Value& document, std::string* reason) {
  try {
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    Json::Value parsed;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) {
      if (reason) *reason = errors;
      return false;
    }
    document.swap(parsed);
    return true;
  } catch (const std::exception& error) {
    // jsoncpp refuses documents nested too deeply by throwing.
    if (reason) *reason = error.what();
    return false;
  }
}

bool readCaptureReplyJson(std::string_view reply, std::string& errorText) {
  const auto size = static_cast<int64_t>(reply.size());
  int32_t pos = orbisk::kCaptureSectionSizeOffset;
  const int64_t sectionSize = orbisk::readInt32BigEndian(reply, pos);
  // Computed in 64 bits: a hostile section size must not wrap the position around. A length
  // the reader cannot reach reads as 0 and leaves the position where it is.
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
    reportParseError("the reply of " + std::to_string(size) + " bytes ends before its JSON text");
    return false;
  }
  const int64_t available = size - jsonStart;
  const int64_t jsonBytes = jsonLength < 0 ? 0 : (jsonLength < available ? jsonLength : available);
  const char* begin = reply.data() + jsonStart;
  Json::Value document;
  if (!parseLegacyJson(begin, begin + jsonBytes, document)) return false;
  if (!document.isObject()) {
    reportParseError("the reply's JSON text is not an object");
    return false;
  }
  if (!readErrorText(document, errorText)) {
    reportParseError("the reply's err_msg is not a text");
    return false;
  }
  return true;
}

bool readErrorText(const Json::Value& document, std::string& text) {
  text.clear();
  if (!document.isObject()) return true;
  const Json::Value& message = document[orbisk::vocab::kErrMsg];
  if (message.isNull()) return true;
  if (message.isString() || message.isNumeric() || message.isBool()) {
    text = message.asString();
    return true;
  }
  return false;
}

}  // namespace api
}  // namespace vantrel
