#pragma once

// ZIP files assembled byte by byte, so that tests can give entries names and sizes that no
// well-behaved writer produces (paths that climb out, NUL bytes, sizes that lie). Every entry is
// stored uncompressed and unencrypted, whatever its headers say.

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace ziptest {

struct HandmadeEntry {
  std::string name;  // any bytes, NUL included
  std::string data;
  // The uncompressed size written in the headers; the real size when negative.
  int64_t statedSize = -1;
  uint32_t flags = 0;   // general purpose bits, as both headers state them
  uint32_t method = 0;  // the compression method stated; the data is stored whatever it says
};

inline void put16(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

inline void put32(std::string& out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

inline std::string handmadeZip(const std::vector<HandmadeEntry>& entries) {
  std::string out;
  std::string directory;
  for (const HandmadeEntry& entry : entries) {
    const auto offset = static_cast<uint32_t>(out.size());
    const auto crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), entry.data.size()));
    const auto size = static_cast<uint32_t>(entry.data.size());
    const auto stated = entry.statedSize < 0 ? size : static_cast<uint32_t>(entry.statedSize);
    auto common = [&](std::string& header) {
      put16(header, 20);  // version needed
      put16(header, entry.flags);
      put16(header, entry.method);
      put16(header, 0);     // time
      put16(header, 0x21);  // date: 1980-01-01
      put32(header, crc);
      put32(header, size);
      put32(header, stated);
      put16(header, static_cast<uint32_t>(entry.name.size()));
      put16(header, 0);  // extra field length
    };
    put32(out, 0x04034b50);
    common(out);
    out += entry.name;
    out += entry.data;

    put32(directory, 0x02014b50);
    put16(directory, 20);  // made by
    common(directory);
    put16(directory, 0);  // comment length
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, offset);
    directory += entry.name;
  }
  const auto directoryOffset = static_cast<uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  put32(out, static_cast<uint32_t>(directory.size()));
  put32(out, directoryOffset);
  put16(out, 0);
  return out;
}

inline bool writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return !file.fail();
}

}  // namespace ziptest
