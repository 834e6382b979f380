#include "camera/PointCloudFile.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "camera/NumberText.h"
#include "link/FileHelpers.h"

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

// Formats the rows of block into text; false when memory ran out (nothing may be thrown out of
// an OpenMP task).
template <typename Point>
bool formatBlock(std::string& text, const Point* points, uint64_t count, uint64_t block,
                 FileFormat format, bool isOrganized) {
  try {
    text.clear();
    const uint64_t begin = block * kBlockPoints;
    const uint64_t end = std::min(count, begin + kBlockPoints);
    char row[kMaxRowLength];
    for (uint64_t i = begin; i < end; ++i) {
      const bool valid = !std::isnan(points[i].z);
      if (valid || isOrganized) text.append(row, formatRow(row, points[i], format, valid));
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Formats the rows in blocks on all threads and writes the blocks in file order as they become
// ready. Blocks share a window of text slots: a slot is formatted again only after its previous
// block was written, which bounds the memory whatever the cloud's size, and no thread waits for
// a whole round of blocks, so one slow (descheduled) thread holds up the writes but not the
// formatting of the blocks behind it. False on a write error or when memory ran out.
template <typename Point>
bool writeRows(std::FILE* file, const Point* points, uint64_t count, FileFormat format,
               bool isOrganized) {
  const uint64_t blocks = (count + kBlockPoints - 1) / kBlockPoints;
  const uint64_t window = static_cast<uint64_t>(std::max(1, omp_get_max_threads())) * 8;
  std::vector<std::string> slots(window);
  std::atomic<bool> failed{false};
  char fileOrder = 0;  // only a dependence token: writes run one at a time, in block order
  std::string* slot = slots.data();
#pragma omp parallel
#pragma omp single
  for (uint64_t block = 0; block < blocks; ++block) {
    const uint64_t s = block % window;
#pragma omp task default(shared) firstprivate(block, s) depend(out : slot[s])
    if (!failed && !formatBlock(slot[s], points, count, block, format, isOrganized)) {
      failed = true;
    }
#pragma omp task default(shared) firstprivate(s) depend(in : slot[s]) depend(inout : fileOrder)
    if (!failed && std::fwrite(slot[s].data(), 1, slot[s].size(), file) != slot[s].size()) {
      failed = true;
    }
  }
  return !failed;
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
  if (!endsWithIgnoreCase(path, suffix)) path += suffix;
  // An unknown format is refused before the file is created.
  if (suffix.empty()) return ErrorStatus(ErrorStatus::STATUS_FILE_ERROR, kWriteErrorMessage);

  const Point* points = cloud.data();
  const uint64_t count = cloud.size();
  uint64_t validCount = 0;
  if (!isOrganized) {
    validCount = static_cast<uint64_t>(
        std::count_if(points, points + count, [](const Point& p) { return !std::isnan(p.z); }));
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "w"));
  if (!file) return ErrorStatus(ErrorStatus::STATUS_FILE_ERROR, kWriteErrorMessage);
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
  written = std::fclose(file.release()) == 0 && written;
  if (!written) return ErrorStatus(ErrorStatus::STATUS_FILE_ERROR, kWriteErrorMessage);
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
