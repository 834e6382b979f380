#include "profiler/ZipArchive.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "link/LittleEndianReader.h"

namespace vantrel {
namespace orbisk {
namespace {

namespace fs = std::filesystem;

// Entries stream through one buffer of this size.
constexpr std::size_t kExtractBufferBytes = 0x80000;
constexpr int kDeflateLevel = 4;

struct ArchiveDiscarder {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchiveHandle = std::unique_ptr<zip_t, ArchiveDiscarder>;

struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using EntryHandle = std::unique_ptr<zip_file_t, EntryCloser>;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting a late write error (for example a full disk).
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// ---- Names --------------------------------------------------------------------------------

// libzip hands out names as C strings, with any NUL byte already replaced, so NUL bytes are
// looked for in the archive's central directory itself. Nothing: the directory could not be
// walked (the archive is then refused).
uint64_t read64(const unsigned char* p) {
  return readUint32LittleEndian(p) | (uint64_t(readUint32LittleEndian(p + 4)) << 32);
}

bool readAt(std::ifstream& file, uint64_t offset, unsigned char* out, std::size_t size) {
  file.clear();
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size));
  return static_cast<std::size_t>(file.gcount()) == size;
}

enum class NameScan { kClean, kNul, kUnreadable };

NameScan scanNamesForNul(const std::string& archivePath) {
  std::ifstream file(archivePath, std::ios::binary);
  if (!file) return NameScan::kUnreadable;
  file.seekg(0, std::ios::end);
  const auto end = static_cast<int64_t>(file.tellg());
  constexpr int64_t kEndRecord = 22;
  if (end < kEndRecord) return NameScan::kUnreadable;
  // The end record sits in the last 22 bytes plus at most a 65535-byte comment.
  const int64_t tailStart = std::max<int64_t>(0, end - kEndRecord - 0xFFFF);
  std::vector<unsigned char> tail(static_cast<std::size_t>(end - tailStart));
  if (!readAt(file, static_cast<uint64_t>(tailStart), tail.data(), tail.size())) {
    return NameScan::kUnreadable;
  }
  int64_t found = -1;
  for (int64_t i = static_cast<int64_t>(tail.size()) - kEndRecord; i >= 0; --i) {
    if (readUint32LittleEndian(&tail[i]) == 0x06054b50) {
      found = i;
      break;
    }
  }
  if (found < 0) return NameScan::kUnreadable;
  const unsigned char* record = &tail[static_cast<std::size_t>(found)];
  uint64_t entries = readUint16LittleEndian(record + 10);
  uint64_t directoryOffset = readUint32LittleEndian(record + 16);
  if (entries == 0xFFFF || directoryOffset == 0xFFFFFFFF) {
    // ZIP64: the locator right before the end record points at the 64-bit end record.
    const int64_t locatorAt = tailStart + found - 20;
    unsigned char locator[20];
    if (locatorAt < 0 || !readAt(file, static_cast<uint64_t>(locatorAt), locator, 20) ||
        readUint32LittleEndian(locator) != 0x07064b50) {
      return NameScan::kUnreadable;
    }
    unsigned char record64[56];
    if (!readAt(file, read64(locator + 8), record64, 56) ||
        readUint32LittleEndian(record64) != 0x06064b50) {
      return NameScan::kUnreadable;
    }
    entries = read64(record64 + 32);
    directoryOffset = read64(record64 + 48);
  }
  uint64_t offset = directoryOffset;
  std::string name;
  for (uint64_t i = 0; i < entries; ++i) {
    unsigned char header[46];
    if (!readAt(file, offset, header, 46) || readUint32LittleEndian(header) != 0x02014b50) {
      return NameScan::kUnreadable;
    }
    const uint32_t nameLength = readUint16LittleEndian(header + 28);
    name.resize(nameLength);
    if (!readAt(file, offset + 46, reinterpret_cast<unsigned char*>(name.data()), nameLength)) {
      return NameScan::kUnreadable;
    }
    if (name.find('\0') != std::string::npos) return NameScan::kNul;
    offset +=
        46 + nameLength + readUint16LittleEndian(header + 30) + readUint16LittleEndian(header + 32);
  }
  return NameScan::kClean;
}

// A name that lands directly inside the extraction folder: one component, not "." or "..", no
// backslash (a separator elsewhere); NUL bytes were refused by the scan above. A trailing "/"
// marks a folder entry.
bool isPlainEntryName(const std::string& name, bool& isFolder) {
  isFolder = !name.empty() && name.back() == '/';
  const std::string component = isFolder ? name.substr(0, name.size() - 1) : name;
  return !component.empty() && component != "." && component != ".." &&
         component.find('/') == std::string::npos && component.find('\\') == std::string::npos;
}

bool isReadableEntry(const zip_stat_t& stat) {
  if (!(stat.valid & ZIP_STAT_ENCRYPTION_METHOD) || !(stat.valid & ZIP_STAT_COMP_METHOD)) {
    return false;
  }
  const bool knownEncryption =
      stat.encryption_method == ZIP_EM_NONE || stat.encryption_method == ZIP_EM_TRAD_PKWARE;
  return knownEncryption && zip_compression_method_supported(stat.comp_method, 0) != 0;
}

struct EntryPlan {
  zip_uint64_t index = 0;
  std::string name;
  bool isFolder = false;
  zip_uint64_t size = 0;
};

// Whether an entry is written: every entry without a member list; with one, a member's entry
// within its bound.
bool isWanted(const EntryPlan& entry, const std::vector<ArchiveMember>* members) {
  if (members == nullptr) return true;
  if (entry.isFolder) return false;
  for (const ArchiveMember& member : *members) {
    if (member.name == entry.name) return entry.size <= member.maxBytes;
  }
  return false;
}

// Every entry that can be inspected and is wanted, or false when a name or the total size is
// refused.
bool planExtraction(zip_t* archive, uint64_t maxTotalBytes,
                    const std::vector<ArchiveMember>* members, std::vector<EntryPlan>& plan) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0) return false;
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // An entry that cannot be inspected is left out.
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0) continue;
    if (!(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE)) continue;
    EntryPlan entry;
    entry.index = static_cast<zip_uint64_t>(i);
    entry.name = stat.name;
    entry.size = stat.size;
    if (!isPlainEntryName(entry.name, entry.isFolder)) return false;
    if (!isWanted(entry, members)) continue;
    // Archives are written with traditional encryption (or none) and deflate or stored data;
    // anything else cannot be read anyway. Refused here rather than at open, because libzip
    // leaks the entry's reader when it opens an entry with an unknown encryption method.
    if (!entry.isFolder && !isReadableEntry(stat)) return false;
    if (entry.size > maxTotalBytes - total) return false;
    total += entry.size;
    plan.push_back(std::move(entry));
  }
  return true;
}

bool extractFolderEntry(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  std::error_code error;
  return fs::is_directory(fs::symlink_status(path, error));
}

bool extractFileEntry(zip_t* archive, const EntryPlan& entry, const std::string& path,
                      std::vector<char>& buffer) {
  EntryHandle source(zip_fopen_index(archive, entry.index, 0));
  if (!source) return false;
  FileDescriptor output(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (output.get() < 0) return false;
  zip_uint64_t written = 0;
  while (written < entry.size) {
    const auto want =
        static_cast<zip_uint64_t>(std::min<uint64_t>(buffer.size(), entry.size - written));
    const zip_int64_t got = zip_fread(source.get(), buffer.data(), want);
    // Nothing more before the stated size is a truncated entry, not a reason to wait.
    if (got <= 0) return false;
    if (!writeAll(output.get(), buffer.data(), static_cast<std::size_t>(got))) return false;
    written += static_cast<zip_uint64_t>(got);
  }
  // One more read must meet the end: that is where the checksum is verified, and data beyond
  // the stated size shows up.
  char extra = 0;
  if (zip_fread(source.get(), &extra, 1) != 0) return false;
  return output.close();
}

}  // namespace

bool packFolderArchive(const std::string& archivePath, const std::string& folder,
                       const std::string& password) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return false;
  int openError = 0;
  // libzip writes into a new file beside the target and renames it over the target only when
  // the archive is complete, so a discarded archive leaves the target as it was.
  ArchiveHandle archive(zip_open(archivePath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &openError));
  if (!archive) return false;
  std::size_t added = 0;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const std::string path = it->path().string();
    const std::string name = it->path().filename().string();
    zip_source_t* source = zip_source_file(archive.get(), path.c_str(), 0, 0);
    if (source == nullptr) return false;
    const zip_int64_t index = zip_file_add(archive.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      return false;
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    if (!password.empty() &&
        zip_file_set_encryption(archive.get(), entry, ZIP_EM_TRAD_PKWARE, password.c_str()) != 0) {
      return false;
    }
    if (zip_set_file_compression(archive.get(), entry, ZIP_CM_DEFLATE, kDeflateLevel) != 0) {
      return false;
    }
    ++added;
  }
  // Closing an archive without entries would delete an existing target instead of writing it.
  if (error || added == 0) return false;
  if (zip_close(archive.get()) != 0) return false;
  archive.release();
  return true;
}

namespace {

bool extractEntries(const std::string& archivePath, const std::string& folder,
                    const std::string& password, const std::vector<ArchiveMember>* members,
                    uint64_t maxTotalBytes) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (!fs::is_directory(folder, error)) return false;
  if (scanNamesForNul(archivePath) != NameScan::kClean) return false;
  int openError = 0;
  ArchiveHandle archive(zip_open(archivePath.c_str(), ZIP_RDONLY, &openError));
  if (!archive) return false;
  if (!password.empty() && zip_set_default_password(archive.get(), password.c_str()) != 0) {
    return false;
  }
  std::vector<EntryPlan> plan;
  if (!planExtraction(archive.get(), maxTotalBytes, members, plan)) return false;
  std::vector<char> buffer(kExtractBufferBytes);
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  for (const EntryPlan& entry : plan) {
    const std::string path = base + entry.name;
    const bool ok = entry.isFolder ? extractFolderEntry(path)
                                   : extractFileEntry(archive.get(), entry, path, buffer);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool extractArchive(const std::string& archivePath, const std::string& folder,
                    const std::string& password, uint64_t maxTotalBytes) {
  return extractEntries(archivePath, folder, password, nullptr, maxTotalBytes);
}

bool extractArchive(const std::string& archivePath, const std::string& folder,
                    const std::string& password, const std::vector<ArchiveMember>& members,
                    uint64_t maxTotalBytes) {
  return extractEntries(archivePath, folder, password, &members, maxTotalBytes);
}

}  // namespace orbisk
}  // namespace vantrel
