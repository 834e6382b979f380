#include "profiler/TemporaryFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <vector>

namespace vantrel {
namespace orbisk {
namespace {

namespace fs = std::filesystem;

// The platform's temporary directory (TMPDIR, else /tmp); empty when it is not a directory.
fs::path temporaryDirectory() {
  std::error_code error;
  fs::path directory = fs::temp_directory_path(error);
  return error ? fs::path() : directory;
}

// Removes the folder's tree (symbolic links inside are removed, never followed). True when
// something was removed.
bool removeFolder(const std::string& folder) {
  std::error_code error;
  const auto removed = fs::remove_all(folder, error);
  return !error && removed != static_cast<std::uintmax_t>(-1) && removed > 0;
}

}  // namespace

TemporaryFolder::TemporaryFolder() {
  const fs::path directory = temporaryDirectory();
  if (directory.empty()) return;
  const std::string pattern = (directory / "orbisk-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp picks a name nobody has used and creates it with mode 0700 in one step.
  if (mkdtemp(name.data()) != nullptr) path_ = name.data();
}

TemporaryFolder::~TemporaryFolder() {
  if (created()) removeFolder(path_);
}

std::string TemporaryFolder::file(const std::string& name) const { return path_ + "/" + name; }

}  // namespace orbisk
}  // namespace vantrel
