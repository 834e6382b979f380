#include "parameters/UserSetFile.h"

#include <filesystem>
#include <system_error>

#include "link/FileHelpers.h"
#include "link/FileReplacement.h"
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

}  // namespace

std::string userSetFileName(const std::string& path) {
  return withSuffix(path, kUserSetFileSuffix);
}

ErrorStatus saveUserSetFile(const Json::Value& document, const std::string& path) {
  const bool saved = replaceFile(userSetFileName(path), [&document](const std::string& file) {
    return writeJsonFile(document, file);
  });
  return saved ? ErrorStatus() : fileError(kSaveFailedMessage);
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
  // A file cut short parses into the groups before the cut, and one with a second document
  // after the first into the first alone: neither is the file's content.
  if (!parseJsonFileText(text, read) || !isUserSetDocument(read)) {
    return fileError(kFormatErrorMessage);
  }
  document = std::move(read);
  return ErrorStatus();
}

}  // namespace orbisk
}  // namespace vantrel
