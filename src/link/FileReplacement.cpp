#include "link/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <random>
#include <system_error>

namespace vantrel {
namespace orbisk {
namespace {

// Creates a new, empty file next to `target` whose name no other file has, with the
// permissions an ordinary new file gets. Returns its name, or "" when none could be created.
std::string createSiblingTemporaryFile(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  std::random_device entropy;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string candidate = target + ".tmp-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(counter.fetch_add(1)) + "-" +
                                  std::to_string(entropy());
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

// Pushes the file's contents to the disk, so that the rename never publishes a file whose
// data a crash could still lose.
bool syncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

// The file a save replaces: through a symbolic link, the file it points to (so the link stays
// a link, as when a file is written in place).
std::string replacedFile(const std::string& name) {
  std::error_code error;
  if (!std::filesystem::is_symlink(name, error)) return name;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(name, error);
  return error ? name : resolved.string();
}

// An existing file keeps its permissions when it is replaced.
void copyPermissions(const std::string& from, const std::string& to) {
  struct stat existing {};
  if (::stat(from.c_str(), &existing) == 0) ::chmod(to.c_str(), existing.st_mode & 07777);
}

// Something other than a regular file is at path (a rename would put a file in its place).
bool holdsOtherThanARegularFile(const std::string& path) {
  struct stat existing {};
  return ::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode);
}

}  // namespace

bool replaceFile(const std::string& target, const std::function<bool(const std::string&)>& write) {
  std::string temporary;
  try {
    const std::string replaced = replacedFile(target);
    if (holdsOtherThanARegularFile(replaced)) return write(replaced);
    temporary = createSiblingTemporaryFile(replaced);
    if (!temporary.empty()) copyPermissions(replaced, temporary);
    if (!temporary.empty() && write(temporary) && syncFile(temporary) &&
        std::rename(temporary.c_str(), replaced.c_str()) == 0) {
      return true;
    }
  } catch (const std::exception&) {
    // No entropy source, no memory, or a writer that throws: the save fails like any other.
  }
  if (!temporary.empty()) std::remove(temporary.c_str());
  return false;
}

}  // namespace orbisk
}  // namespace vantrel
