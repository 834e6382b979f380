#pragma once

// Replacing a file so that a failed write never costs the file it replaces: the new content
// goes into a new file beside the target, which takes the target's place in one rename only
// once it is complete and on the disk. User-set files and point-cloud files are saved this way.
//
// Thread safety: stateless; two replacements of one target at the same time each leave a
// complete file (the last rename wins).

#include <functional>
#include <string>

namespace vantrel {
namespace orbisk {

// Writes `target` through `write`, which is handed the path to write to and reports success.
// - The path is a new, empty file in the target's directory under a name no other file has;
//   once `write` succeeds it is pushed to the disk and renamed over the target. On any failure
//   (the new file cannot be created, `write` fails or throws, sync or rename fails) it is
//   removed and the target stays as it was.
// - A replaced file keeps its permissions; through a symbolic link the file it points to is
//   replaced and the link stays a link.
// - A target that exists but is not a regular file (a device, a pipe, a directory) is not
//   replaced: `write` is handed the target itself, as when a file is written in place.
// No directory is created.
bool replaceFile(const std::string& target, const std::function<bool(const std::string&)>& write);

}  // namespace orbisk
}  // namespace vantrel
