#include "parameters/UserSetFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "link/FileHelpers.h"
#include "link/ProtocolVocabulary.h"

namespace vantrel {
namespace orbisk {
namespace {

constexpr char kSaveFailedMessage[] = "Failed to save user set file.";
constexpr char kWrongFileNameMessage[] = "Wrong file name passed.";
constexpr char kOpenFailedMessage[] = "Failed to open file.";
constexpr char kFormatErrorMessage[] = "File format error.";

ErrorStatus fileError(const char* message) {
  return ErrorStatus(ErrorStatus::STATUS_FILE_ERROR, message);
}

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

}  // namespace

std::string userSetFileName(const std::string& path) {
  return withSuffix(path, kUserSetFileSuffix);
}

ErrorStatus saveUserSetFile(const Json::Value& document, const std::string& path) {
  std::string temporary;
  try {
    const std::string target = replacedFile(userSetFileName(path));
    temporary = createSiblingTemporaryFile(target);
    if (!temporary.empty()) copyPermissions(target, temporary);
    if (!temporary.empty() && writeJsonFile(document, temporary) && syncFile(temporary) &&
        std::rename(temporary.c_str(), target.c_str()) == 0) {
      return ErrorStatus();
    }
  } catch (const std::exception&) {
    // No entropy source or no memory: the save fails like any other.
  }
  if (!temporary.empty()) std::remove(temporary.c_str());
  return fileError(kSaveFailedMessage);
}

bool isUserSetDocument(const Json::Value& document) {
  if (!document.isObject()) return false;
  const Json::Value& index = document[vocab::kCurrentIdx];
  const Json::Value& configs = document[vocab::kConfigs];
  // isInt: a whole number within the signed 32-bit range (also when written as 2.0).
  if (!index.isInt() || !configs.isArray()) return false;
  // Taken as unsigned, a negative index is huge and fails the bound as well.
  return static_cast<uint32_t>(index.asInt()) < configs.size();
}

ErrorStatus loadUserSetFile(const std::string& path, Json::Value& document) {
  if (!endsWithIgnoreCase(path, kUserSetFileSuffix)) return fileError(kWrongFileNameMessage);
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return fileError(kOpenFailedMessage);
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > kMaxUserSetFileBytes) return fileError(kOpenFailedMessage);
  std::string text;
  if (!readFileText(path, text)) return fileError(kOpenFailedMessage);
  return parseUserSetFileText(text, document);
}

ErrorStatus parseUserSetFileText(const std::string& text, Json::Value& document) {
  Json::Value read;
  // A file cut short parses into the groups before the cut: that is not the file's content.
  if (!parseJsonFileText(text, read) || !isUserSetDocument(read)) {
    return fileError(kFormatErrorMessage);
  }
  document = std::move(read);
  return ErrorStatus();
}

}  // namespace orbisk
}  // namespace vantrel
