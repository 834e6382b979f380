#pragma once

// The one way the library parses JSON text it receives or reads: jsoncpp's reader in its
// default settings, with the parser's refusal by exception turned into a result.
//
// Thread safety: pure function.

#include <json/value.h>

#include <string>
#include <string_view>

namespace vantrel {
namespace orbisk {

// Parses the first JSON value of text; what follows it is ignored. False when there is none,
// with the parser's reason in *reason when reason is given. After a syntax error document holds
// what the parser had read before it; a document the parser refuses by throwing (nested too
// deeply, or no memory left) leaves it null. Nothing is printed and no exception escapes.
bool parseJsonDocument(std::string_view text, Json::Value& document, std::string* reason = nullptr);

}  // namespace orbisk
}  // namespace vantrel
