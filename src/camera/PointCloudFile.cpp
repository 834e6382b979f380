#include "camera/PointCloudFile.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "camera/NumberText.h"
#include "link/FileHelpers.h"
#include "link/FileReplacement.h"

namespace vantrel {
namespace orbisk {
namespace {

constexpr char kEmptyCloudMessage[] = "Point cloud data is empty!";
constexpr char kEmptyNameMessage[] = "Valid file name is empty.";
constexpr char kWriteErrorMessage[] = "Write cloud file error.";

// What a row of each element type carries.
template <typename Point>
struct PointTraits;
template <>
struct PointTraits<PointXYZ> {
  static constexpr bool kColour = false;
  static constexpr bool kNormals = false;
};
template <>
struct PointTraits<PointXYZBGR> {
  static constexpr bool kColour = true;
  static constexpr bool kNormals = false;
};
template <>
struct PointTraits<PointXYZWithNormals> {
  static constexpr bool kColour = false;
  static constexpr bool kNormals = true;
};
template <>
struct PointTraits<PointXYZBGRWithNormals> {
  static constexpr bool kColour = true;
  static constexpr bool kNormals = true;
};

// Rows per block: the unit of work of the parallel formatting.
constexpr uint64_t kBlockPoints = 4096;

// Longest row of any type and format: seven floats, four colour numbers and their separators.
constexpr std::size_t kMaxRowLength = 7 * (kMaxFixed6Length + 1) + 4 * (kMaxUnsignedLength + 1) + 2;

char* appendText(char* out, const char* text) {
  while (*text) *out++ = *text++;
  return out;
}

// One float column: its "%f" text for a valid point, "nan" for an invalid one.
char* appendFloatField(char* out, float value, bool valid) {
  return valid ? appendFixed6(out, value) : appendText(out, "nan");
}

template <typename Point>
char* appendColour(char* out, const Point& p, FileFormat format, char separator) {
  if (format == FileFormat::PCD) {
    const uint32_t rgba = 0xFF000000u + p.r * 65536u + p.g * 256u + p.b;
    *out++ = separator;
    return appendUnsigned(out, rgba);
  }
  *out++ = separator;
  out = appendUnsigned(out, p.r);
  *out++ = separator;
  out = appendUnsigned(out, p.g);
  *out++ = separator;
  out = appendUnsigned(out, p.b);
  if (format == FileFormat::PLY) out = appendText(out, " 255");
  return out;
}

// Formats one row, line break included, and returns its end.
template <typename Point>
char* formatRow(char* out, const Point& p, FileFormat format, bool valid) {
  const char separator = format == FileFormat::CSV ? ',' : ' ';
  out = appendFloatField(out, p.x, valid);
  *out++ = separator;
  out = appendFloatField(out, p.y, valid);
  *out++ = separator;
  out = appendFloatField(out, p.z, valid);
  if constexpr (PointTraits<Point>::kColour) out = appendColour(out, p, format, separator);
  if constexpr (PointTraits<Point>::kNormals) {
    *out++ = separator;
    out = appendFloatField(out, p.nx, valid);
    *out++ = separator;
    out = appendFloatField(out, p.ny, valid);
    *out++ = separator;
    out = appendFloatField(out, p.nz, valid);
    // The curvature column is written as 0 whatever the point holds; CSV has none.
    if (format != FileFormat::CSV) out = appendText(out, valid ? " 0.000000" : " nan");
  }
  // An invalid plain PLY point keeps the blank that ends its "nan nan nan " row.
  if (!PointTraits<Point>::kColour && !PointTraits<Point>::kNormals && !valid &&
      format == FileFormat::PLY) {
    *out++ = ' ';
  }
  *out++ = '\n';
  return out;
}

template <typename Point>
std::string header(FileFormat format, CoordinateUnit unit, uint64_t width, uint64_t height,
                   bool isOrganized, uint64_t validCount) {
  constexpr bool colour = PointTraits<Point>::kColour;
  constexpr bool normals = PointTraits<Point>::kNormals;
  const std::string unitText = unit == CoordinateUnit::Meter ? "m" : "mm";
  const uint64_t points = isOrganized ? width * height : validCount;
  std::string text;
  if (format == FileFormat::PLY) {
    text += "ply\nformat ascii 1.0\ncomment File generated\n";
    text += "comment x y z data unit in " + unitText + "\n";
    text += "element vertex " + std::to_string(points) + "\n";
    text += "property float x\nproperty float y\nproperty float z\n";
    if (colour) {
      text +=
          "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n";
    }
    if (normals) {
      text += "property float nx\nproperty float ny\nproperty float nz\nproperty float curvature\n";
    }
    text += "end_header\n";
  } else if (format == FileFormat::PCD) {
    text += "# .PCD v0.7 - Point Cloud Data file format\n";
    text += "# x y z data unit in " + unitText + "\n";
    text += "VERSION 0.7\n";
    std::string fields = "FIELDS x y z", size = "SIZE 4 4 4", type = "TYPE F F F",
                count = "COUNT 1 1 1";
    if (colour) {
      fields += " rgba";
      size += " 4";
      type += " U";
      count += " 1";
    }
    if (normals) {
      fields += " normal_x normal_y normal_z curvature";
      size += " 4 4 4 4";
      type += " F F F F";
      count += " 1 1 1 1";
    }
    text += fields + "\n" + size + "\n" + type + "\n" + count + "\n";
    text += "WIDTH " + std::to_string(isOrganized ? width : validCount) + "\n";
    text += "HEIGHT " + std::to_string(isOrganized ? height : 1) + "\n";
    text += "VIEWPOINT 0 0 0 1 0 0 0\n";
    text += "POINTS " + std::to_string(points) + "\n";
    text += "DATA ascii\n";
  } else {
    text += "X,Y,Z";
    if (colour) text += ",RED,GREEN,BLUE";
    if (normals) text += ",Nx,Ny,Nz";
    text += "\n";
  }
  return text;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Formatted text of consecutive blocks of rows, in file order.
using Round = std::vector<std::string>;

// Formats blocks [firstBlock, firstBlock + blocks) into round, in parallel. False when memory
// ran out (nothing may be thrown out of the parallel loop).
template <typename Point>
bool formatRound(Round& round, const Point* points, uint64_t count, uint64_t firstBlock,
                 int64_t blocks, FileFormat format, bool isOrganized) {
  std::atomic<bool> failed{false};
#pragma omp parallel for schedule(dynamic)
  for (int64_t b = 0; b < blocks; ++b) {
    try {
      std::string& text = round[static_cast<std::size_t>(b)];
      text.clear();
      const uint64_t begin = (firstBlock + static_cast<uint64_t>(b)) * kBlockPoints;
      const uint64_t end = std::min(count, begin + kBlockPoints);
      char row[kMaxRowLength];
      for (uint64_t i = begin; i < end; ++i) {
        const bool valid = !std::isnan(points[i].z);
        if (valid || isOrganized) text.append(row, formatRow(row, points[i], format, valid));
      }
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  }
  return !failed;
}

bool writeRound(std::FILE* file, const Round& round, int64_t blocks) {
  for (int64_t b = 0; b < blocks; ++b) {
    const std::string& text = round[static_cast<std::size_t>(b)];
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) return false;
  }
  return true;
}

// Formats the rows round by round, the blocks of a round in parallel, and writes each round on a
// helper task while the next one is formatted; memory stays bounded whatever the cloud's size.
// False on a write error or when memory ran out.
template <typename Point>
bool writeRows(std::FILE* file, const Point* points, uint64_t count, FileFormat format,
               bool isOrganized) {
  const uint64_t blocks = (count + kBlockPoints - 1) / kBlockPoints;
  const uint64_t blocksPerRound = static_cast<uint64_t>(std::max(1, omp_get_max_threads())) * 4;
  Round rounds[2] = {Round(blocksPerRound), Round(blocksPerRound)};
  // At most one write is in flight, and the round it reads is not formatted again before it
  // has finished; the future's destructor waits for it on every way out.
  std::future<bool> pending;
  int current = 0;
  for (uint64_t first = 0; first < blocks; first += blocksPerRound) {
    const int64_t roundBlocks = static_cast<int64_t>(std::min(blocksPerRound, blocks - first));
    Round& round = rounds[current];
    if (!formatRound(round, points, count, first, roundBlocks, format, isOrganized)) return false;
    if (pending.valid() && !pending.get()) return false;
    try {
      pending = std::async(std::launch::async, [file, &round, roundBlocks] {
        return writeRound(file, round, roundBlocks);
      });
    } catch (const std::system_error&) {  // no thread to spare: write on this one
      if (!writeRound(file, round, roundBlocks)) return false;
    }
    current ^= 1;
  }
  return !pending.valid() || pending.get();
}

std::string suffixOf(FileFormat format) {
  switch (format) {
    case FileFormat::PLY:
      return ".ply";
    case FileFormat::PCD:
      return ".pcd";
    case FileFormat::CSV:
      return ".csv";
  }
  return "";
}

template <typename Point>
ErrorStatus writeCloud(const Array2D<Point>& cloud, FileFormat format, const std::string& fileName,
                       bool isOrganized, CoordinateUnit unit) {
  if (cloud.isEmpty()) return ErrorStatus(ErrorStatus::STATUS_DATA_ERROR, kEmptyCloudMessage);
  const auto firstKept = std::find_if(fileName.begin(), fileName.end(), [](char c) {
    return !std::isspace(static_cast<unsigned char>(c));
  });
  std::string path(firstKept, fileName.end());
  if (path.empty()) return ErrorStatus(ErrorStatus::STATUS_FILE_ERROR, kEmptyNameMessage);
  const std::string suffix = suffixOf(format);
  path = withSuffix(path, suffix);
  // An unknown format is refused before the file is created.
  if (suffix.empty()) return ErrorStatus(ErrorStatus::STATUS_FILE_ERROR, kWriteErrorMessage);

  const Point* points = cloud.data();
  const uint64_t count = cloud.size();
  uint64_t validCount = 0;
  if (!isOrganized) {
    validCount = static_cast<uint64_t>(
        std::count_if(points, points + count, [](const Point& p) { return !std::isnan(p.z); }));
  }
  // Written beside the target, which is replaced only by a complete file: a save that runs out
  // of space or past the file size limit leaves the earlier file whole.
  const bool saved = replaceFile(path, [&](const std::string& writtenPath) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(writtenPath.c_str(), "w"));
    if (!file) return false;
    bool written = false;
    try {
      const std::string head =
          header<Point>(format, unit, cloud.width(), cloud.height(), isOrganized, validCount);
      written = std::fwrite(head.data(), 1, head.size(), file.get()) == head.size() &&
                writeRows(file.get(), points, count, format, isOrganized);
    } catch (const std::bad_alloc&) {  // no memory for the text buffers: the file is incomplete
      written = false;
    }
    // Closing flushes the last buffered bytes, so its result counts as part of the write.
    return std::fclose(file.release()) == 0 && written;
  });
  if (!saved) return ErrorStatus(ErrorStatus::STATUS_FILE_ERROR, kWriteErrorMessage);
  return ErrorStatus();
}

}  // namespace

ErrorStatus writePointCloudFile(const Array2D<PointXYZ>& cloud, FileFormat format,
                                const std::string& fileName, bool isOrganized,
                                CoordinateUnit unit) {
  return writeCloud(cloud, format, fileName, isOrganized, unit);
}

ErrorStatus writePointCloudFile(const Array2D<PointXYZBGR>& cloud, FileFormat format,
                                const std::string& fileName, bool isOrganized,
                                CoordinateUnit unit) {
  return writeCloud(cloud, format, fileName, isOrganized, unit);
}

ErrorStatus writePointCloudFile(const Array2D<PointXYZWithNormals>& cloud, FileFormat format,
                                const std::string& fileName, bool isOrganized,
                                CoordinateUnit unit) {
  return writeCloud(cloud, format, fileName, isOrganized, unit);
}

ErrorStatus writePointCloudFile(const Array2D<PointXYZBGRWithNormals>& cloud, FileFormat format,
                                const std::string& fileName, bool isOrganized,
                                CoordinateUnit unit) {
  return writeCloud(cloud, format, fileName, isOrganized, unit);
}

}  // namespace orbisk
}  // namespace vantrel
