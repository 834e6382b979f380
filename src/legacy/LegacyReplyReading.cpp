/*
 * Builds request texts and reads ordinary replies for the older interface. A reply passes from the
 * prefix check through parseLegacyJson to the err_msg test, and parse and conversion failures are
 * reported through reportParseError.
 */
#include "legacy/LegacyReplyReading.h"

#include <json/json.h>

#include <iostream>

#include "link/CommandPath.h"
#include "link/JsonDocument.h"
#include "link/ProtocolVocabulary.h"
#include "link/StatusMessages.h"

namespace vantrel {
namespace api {

namespace vocab = orbisk::vocab;

Json::Value legacyCommand(const char* name) {
  Json::Value request(Json::objectValue);
  request[vocab::kCmd] = name;
  return request;
}

std::string writeLegacyRequest(const Json::Value& request) {
  return Json::writeString(Json::StreamWriterBuilder(), request);
}

void reportParseError(const std::string& reason) {
  std::cout << kParseErrorPrefix << reason << std::endl;
}

// Parses into a local and swaps it in only on success, so after a failure document is null, never
// half filled.
bool parseLegacyJson(const char* begin, const char* end, Json::Value& document) {
  Json::Value parsed;
  std::string reason;
  if (orbisk::parseJsonDocument(std::string_view(begin, static_cast<size_t>(end - begin)), parsed,
                                &reason)) {
    document.swap(parsed);
    return true;
  }
  document = Json::Value();
  reportParseError(reason);
  return false;
}

bool readLegacyReply(const std::string& frame, Json::Value& document, std::string& text) {
  if (frame.empty()) {
    text = kEmptyResponseMessage;
    return false;
  }
  // Without this test begin would lie past the frame's end, and the length computed in
  // parseLegacyJson would wrap to a huge size.
  if (frame.size() < orbisk::kReplyPrefixSize) {
    reportParseError("the reply of " + std::to_string(frame.size()) +
                     " bytes is shorter than its prefix");
    return false;
  }
  const char* begin = frame.data() + orbisk::kReplyPrefixSize;
  if (!parseLegacyJson(begin, frame.data() + frame.size(), document)) return false;
  if (!document.isObject()) {
    reportParseError(orbisk::kNotAnObjectReason);
    document = Json::Value();
    return false;
  }
  std::string message;
  // The const reference makes a missing err_msg read as null, whose text is empty, so its absence
  // means success.
  const Json::Value& document_ = document;
  if (!convertReply([&]() { message = document_[vocab::kErrMsg].asString(); })) return false;
  if (!message.empty()) {
    text = message;
    return false;
  }
  return true;
}

}  // namespace api
}  // namespace vantrel
