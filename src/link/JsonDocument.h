#pragma once

// The one way the library parses JSON text it receives or reads: jsoncpp's reader in its
// default settings, with the parser's refusal by exception turned into a result.
//
// Thread safety: pure functions.

#include <json/value.h>

#include <string>
#include <string_view>

namespace vantrel {
namespace orbisk {

// Parses the first JSON value of text; what follows it is ignored. False when there is none,
// with the parser's reason in *reason when reason is given. After a syntax error document holds
// what the parser had read before it; a document the parser refuses by throwing (nested too
// deeply, or no memory left) leaves it null. Nothing is printed and no exception escapes.
// Device replies are read this way.
bool parseJsonDocument(std::string_view text, Json::Value& document, std::string* reason = nullptr);

// As parseJsonDocument, but the text must be one JSON document and nothing else: false also when
// anything but white space or comments follows it (a second document, stray words), or when the
// text holds a NUL byte, which the parser would take for the end of the text. document then holds
// the first value. Files are read this way: a file is what it holds, all of it.
bool parseWholeJsonDocument(std::string_view text, Json::Value& document,
                            std::string* reason = nullptr);

}  // namespace orbisk
}  // namespace vantrel
