#pragma once

// How the older interface reads an ordinary reply: the 4-byte prefix is skipped, the rest is
// read as JSON, and only a non-empty err_msg makes it a failure (err_status and err_code are
// never looked at). Also the request text, and the guard under which every reply member is
// converted, so that a member of an unexpected type fails the operation instead of throwing.
//
// Thread safety: pure functions; the parse line goes to standard output.

#include <json/value.h>

#include <exception>
#include <string>

namespace vantrel {
namespace api {

inline constexpr char kEmptyResponseMessage[] = "Empty response!";
inline constexpr char kParseErrorPrefix[] = "Parse Json error with exception: ";

// A request object whose member cmd names the command.
Json::Value legacyCommand(const char* name);

// The request as the device reads it: jsoncpp's stream writer in its default settings.
std::string writeLegacyRequest(const Json::Value& request);

// Prints kParseErrorPrefix + reason and an end of line on standard output.
void reportParseError(const std::string& reason);

// Reads the JSON text at the start of text (anything after the first complete value is
// ignored). False, with the reason printed, when there is none.
bool parseLegacyJson(const char* begin, const char* end, Json::Value& document);

// One ordinary reply frame. Empty: text = "Empty response!", false. Shorter than the prefix, not
// JSON, or not a JSON object: the reason printed, text untouched, false. A non-empty err_msg:
// text = err_msg, false, document holds the reply. Otherwise true.
bool readLegacyReply(const std::string& frame, Json::Value& document, std::string& text);

// Runs convert (which reads reply members through const access) and reports whether it
// finished; a conversion the JSON library refuses (a member of the wrong type, a negative
// number read as unsigned, a number out of range) is printed as a parse failure instead of
// escaping as an exception.
template <typename Convert>
bool convertReply(Convert convert) {
  try {
    convert();
    return true;
  } catch (const std::exception& error) {
    reportParseError(error.what());
    return false;
  }
}

}  // namespace api
}  // namespace vantrel
