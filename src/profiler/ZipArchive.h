#pragma once

// Packing a folder into a ZIP archive and extracting one into a folder, as the virtual-device
// archive needs them: every entry deflated at level 4 and, with a password, encrypted with the
// traditional PKWARE scheme. That scheme only obscures the content; it does not protect it.
//
// Thread safety: stateless; concurrent calls on different files and folders do not interfere.

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {
namespace orbisk {

// The most that one extraction writes in total (the stated sizes of all entries): a bound
// against archives that inflate to far more than any recorded batch.
inline constexpr uint64_t kMaxExtractedBytes = uint64_t(4) << 30;

// Adds every regular file directly inside `folder` as an entry named after the file (subfolders
// are not entered), then writes the archive at `archivePath`, replacing a file of that name.
// The archive is written to a new file that replaces the target only once it is complete, so on
// failure an existing file at the target stays as it was. An empty folder packs nothing and
// fails. With an empty password the entries are not encrypted.
bool packFolderArchive(const std::string& archivePath, const std::string& folder,
                       const std::string& password);

// Extracts every entry of the archive into `folder` (created with its parents when missing),
// with `password` as the default password (none when empty). Only names of one plain component
// are written, as regular files directly inside the folder, or for a name ending in "/" as a
// folder there; an archive that holds any other name (absolute, "." or "..", empty, with a
// backslash, NUL or inner "/") is refused before anything is written, as is one whose entries
// state more than `maxTotalBytes` in total. An entry that ends before its stated size, holds
// more, or fails its checksum fails the extraction. What was written before a failure stays.
bool extractArchive(const std::string& archivePath, const std::string& folder,
                    const std::string& password, uint64_t maxTotalBytes = kMaxExtractedBytes);

// An entry that an extraction of named members writes, and the most bytes its stated size may
// be.
struct ArchiveMember {
  std::string name;
  uint64_t maxBytes = kMaxExtractedBytes;
};

// As above, but only the entries named in `members` are written: every other entry (also a
// folder entry) is left in the archive without being read, and counts towards no bound. A
// named entry whose stated size exceeds its maxBytes is left out the same way, judged from the
// archive's directory before anything is read, so the caller that needs it finds it missing.
// Names are checked in every entry, written or not.
bool extractArchive(const std::string& archivePath, const std::string& folder,
                    const std::string& password, const std::vector<ArchiveMember>& members,
                    uint64_t maxTotalBytes = kMaxExtractedBytes);

}  // namespace orbisk
}  // namespace vantrel
