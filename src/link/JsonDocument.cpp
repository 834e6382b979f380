#include "link/JsonDocument.h"

#include <json/reader.h>

#include <exception>
#include <memory>

namespace vantrel {
namespace orbisk {

bool parseJsonDocument(std::string_view text, Json::Value& document, std::string* reason) {
  try {
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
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

}  // namespace orbisk
}  // namespace vantrel
