#pragma once

// Small file helpers shared by user-set files, point-cloud files and virtual-device archives.
// Paths are used as given; no directory is created. Failures are reported only by the result.

#include <json/value.h>

#include <string>

namespace vantrel {
namespace orbisk {

// Reads the file's first JSON document (comments allowed, trailing text ignored).
// False only when the file cannot be opened or read; a syntax error still gives true with
// whatever could be read (null for an empty file). For files whose content the library acts
// on, use readCompleteJsonFile or parseJsonFileText, which refuse all of that.
bool readJsonFile(Json::Value& value, const std::string& path);

// The whole file's bytes; false when it cannot be opened or read.
bool readFileText(const std::string& path, std::string& text);

// Parses the text of a JSON file as readJsonFile does: value holds whatever could be read
// (null for an empty text). The result is whether the text is one complete document and
// nothing else (white space and comments around it are fine); false for a document cut short
// or broken inside, and for text after it (a second document, stray words), whose value the
// callers that act on a file's content must not take for the file.
bool parseJsonFileText(const std::string& text, Json::Value& value);

// Reads the whole file as one complete JSON document, as readJsonFile does, but false also when
// the text is not one complete document and nothing else (parseJsonFileText); value is null
// whenever the result is false.
bool readCompleteJsonFile(Json::Value& value, const std::string& path);

// Writes value with the default stream writer (sorted members, tab indentation).
bool writeJsonFile(const Json::Value& value, const std::string& path);

// Writes each member of object as "name=value\n", in ascending member order.
bool writeKeyValueFile(const Json::Value& object, const std::string& path);

// Whether text ends with suffix, ignoring the case of ASCII letters.
bool endsWithIgnoreCase(const std::string& text, const std::string& suffix);

// path, with suffix appended unless path already ends with it (ignoring the case of ASCII
// letters).
std::string withSuffix(const std::string& path, const std::string& suffix);

}  // namespace orbisk
}  // namespace vantrel
