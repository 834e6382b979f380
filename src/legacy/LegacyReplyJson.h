#pragma once

// Reading the JSON part of the legacy interface's capture-framed replies (captures, line
// batches) and the device's error text in a reply.
//
// Thread safety: pure functions, except that a parse failure prints one line on standard output.

#include <json/value.h>

#include <string>
#include <string_view>

namespace vantrel {
namespace api {

// The JSON of a capture-framed reply: 20 unread bytes, the big-endian section size L at byte
// 20, the section, the big-endian JSON length J, 4 unread bytes, then J bytes of JSON (fewer when
// the reply ends first). False, after printing the parse-failure line, when the JSON's start lies
// outside the reply, the text does not parse, it is not a JSON object or its err_msg is not text.
// On success errorText = err_msg ("" when absent).
bool readCaptureReplyJson(std::string_view reply, std::string& errorText);

// text = the reply's err_msg: "" when absent or null, numbers and booleans as their text.
// False when it holds an array or object, which have no text. Reads through const access only.
bool readErrorText(const Json::Value& document, std::string& text);

}  // namespace api
}  // namespace vantrel
