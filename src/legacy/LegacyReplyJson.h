#pragma once

// Reading the JSON part of the legacy interface's binary replies (captures, line batches,
// pattern images): locating it, parsing it, and the device's error text in it.
//
// Thread safety: pure functions, except that a parse failure prints one line on standard output.

#include <json/value.h>

#include <string>
#include <string_view>

namespace vantrel {
namespace api {

// Writes "Parse Json error with exception: " + reason and an end of line to standard output,
// the trace the legacy interface leaves of a reply it could not read.
void printReplyParseFailure(const std::string& reason);

// Parses the first JSON value of text (what follows it is ignored). On failure returns false
// with the parser's reason; no exception escapes.
bool parseFirstJsonValue(std::string_view text, Json::Value& document, std::string& reason);

// The JSON of a capture-framed reply: 20 unread bytes, the big-endian section size L at byte
// 20, the section, the big-endian JSON length J, 4 unread bytes, then J bytes of JSON (fewer when
// the reply ends first). False, after printing the parse-failure line, when the JSON's start lies
// outside the reply, the text does not parse or it is not a JSON object.
bool readCaptureReplyJson(std::string_view reply, Json::Value& document);

// The text of the reply's member err_msg: empty when it is absent, null or an empty string;
// numbers and booleans as their text; arrays and objects as their JSON text.
std::string replyErrorText(const Json::Value& document);

}  // namespace api
}  // namespace vantrel
