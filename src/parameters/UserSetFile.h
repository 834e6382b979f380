#pragma once

// User-set files: the device's whole user-set configuration (the "camera_config" document) as
// a JSON file with the suffix ".json". The library relies only on "current_idx" (the selected
// group) and "configs" (the groups); everything else is the device's and passes unchanged.
//
// Thread safety: stateless; any thread may call these. Two saves to one path at the same time
// each leave a complete file (the last rename wins).

#include <json/value.h>

#include <cstdint>
#include <string>

#include "orbisk/Common.h"

namespace vantrel {
namespace orbisk {

inline constexpr char kUserSetFileSuffix[] = ".json";
// Larger files are refused unread: a device configuration is a few kilobytes, and a huge or
// endless file (a device node, a pipe) must not exhaust memory.
inline constexpr std::uintmax_t kMaxUserSetFileBytes = 4u * 1024u * 1024u;

// The name a save writes: `path`, with ".json" appended unless it already ends with ".json" in
// any letter case.
std::string userSetFileName(const std::string& path);

// Writes `document` to userSetFileName(path) through replaceFile (FileReplacement.h): a failed
// save leaves any earlier file as it was. A replaced file keeps its permissions; a symbolic
// link is followed. -8 "Failed to save user set file." on failure.
ErrorStatus saveUserSetFile(const Json::Value& document, const std::string& path);

// Reads and checks a user-set file: the suffix (-8 "Wrong file name passed.", nothing is
// opened), a readable regular file no larger than kMaxUserSetFileBytes (-8 "Failed to open
// file."), a complete document with the members the device needs (-8 "File format error.").
// `document` is written only on success.
ErrorStatus loadUserSetFile(const std::string& path, Json::Value& document);

// Reads the text of a user-set file into `document` and checks that it is one complete JSON
// document with nothing but white space or comments after it, and that it has the members the
// device needs (-8 "File format error."); `document` is written only on success.
ErrorStatus parseUserSetFileText(const std::string& text, Json::Value& document);

// Whether `document` has an integer "current_idx" that indexes its array "configs".
bool isUserSetDocument(const Json::Value& document);

}  // namespace orbisk
}  // namespace vantrel
