/*
 * Gets the device's error text out of a binary capture reply: locate the JSON, parse it, require
 * an object, then read err_msg. Each failing stage prints one reason; parseLegacyJson prints its
 * own, so its caller only returns.
 */
#include "legacy/LegacyReplyJson.h"

#include "camera/ReplyFraming.h"
#include "legacy/LegacyReplyReading.h"
#include "link/ProtocolVocabulary.h"

namespace vantrel {
namespace api {

bool readCaptureReplyJson(std::string_view reply, std::string& errorText) {
  std::string_view json;
  if (!orbisk::findCaptureReplyJson(reply, orbisk::NegativeSectionSize::kMovesBack,
                                    orbisk::NegativeJsonLength::kTakesNothing, json)) {
    reportParseError("the reply of " + std::to_string(reply.size()) +
                     " bytes ends before its JSON text");
    return false;
  }
  Json::Value document;
  if (!parseLegacyJson(json.data(), json.data() + json.size(), document)) return false;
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
  // Checked before the lookup because jsoncpp refuses a key lookup on an array or a plain value;
  // such a document counts as having no error text.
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
