#pragma once

// A private folder that lives exactly as long as the object: made with mkdtemp under the
// system's temporary directory (a fresh, unpredictable name, mode 0700, never an existing
// folder), and removed with everything inside when the object goes, on every path.
// Saving and loading a virtual-device archive each stage their member files in one.
//
// Thread safety: one object per operation; different objects never share a folder.

#include <string>

namespace vantrel {
namespace orbisk {

class TemporaryFolder {
 public:
  // Tries to make the folder; created() tells whether it worked.
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  bool created() const { return !path_.empty(); }
  // The folder without a trailing separator; empty when it could not be made.
  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace orbisk
}  // namespace vantrel
