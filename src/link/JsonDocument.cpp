#include "link/JsonDocument.h"

#include <json/reader.h>

#include <exception>
#include <memory>

namespace vantrel {
namespace orbisk {
namespace {

bool parseWith(const Json::CharReaderBuilder& builder, std::string_view text, Json::Value& document,
               std::string* reason) {
  try {
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (reader->parse(text.data(), text.data() + text.size(), &document, &errors)) return true;
    if (reason) *reason = errors;
    return false;
  } catch (const std::exception& error) {
    // Nothing of a document the parser gave up on by throwing is usable.
    document = Json::Value();
    if (reason) *reason = error.what();
    return false;
  }
}

}  // namespace

bool parseJsonDocument(std::string_view text, Json::Value& document, std::string* reason) {
  return parseWith(Json::CharReaderBuilder(), text, document, reason);
}

bool parseWholeJsonDocument(std::string_view text, Json::Value& document, std::string* reason) {
  Json::CharReaderBuilder builder;
  builder["failIfExtra"] = true;
  const bool parsed = parseWith(builder, text, document, reason);
  if (!parsed) return false;
  // The reader stops at a NUL byte as at the end of the text, so "{...}\0{...}" would pass as
  // the first document alone. JSON text holds no raw NUL anywhere.
  if (text.find('\0') != std::string_view::npos) {
    if (reason) *reason = "A NUL byte in the text.";
    return false;
  }
  return true;
}

}  // namespace orbisk
}  // namespace vantrel
