/*
 * Writes a point array as PLY, PCD or CSV text in two passes: writeFile counts the points whose z
 * is not NaN, since PLY and PCD headers state the row count, then writes the header and the rows.
 * The point type selects both the Layout text and the writeRow overload, so their columns must
 * agree in number and order. A point with NaN z becomes a nan row in an organised file and is left
 * out otherwise. Coordinates are printed as stored; the unit is just a label in the header.
 */
#pragma once

// A straightforward point-cloud file writer that formats every number with fprintf in the "C"
// locale. It is the baseline of the file-writing benchmarks and, in the tests, the reference
// that the library's writer must match byte for byte. Call it only while LC_NUMERIC is "C".

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "orbisk/Array2D.h"
#include "orbisk/CameraIntrinsics.h"
#include "orbisk/PointCloud.h"
#include "orbisk/PointTypes.h"

namespace vantrel {
namespace orbisk {
namespace printf_writer {

// Invalid rows use literal text because %f may print a NaN with a sign, as -nan. The last branch
// takes any format but CSV and PLY, whereas the last header branch in writeFile is CSV, so a new
// format needs its own branch in both.
inline void writeRow(std::FILE* f, const PointXYZ& p, FileFormat format, bool valid) {
  if (format == FileFormat::CSV) {
    valid ? std::fprintf(f, "%f,%f,%f\n", p.x, p.y, p.z) : std::fprintf(f, "nan,nan,nan\n");
  } else if (format == FileFormat::PLY) {
    // The invalid row here ends in a space before the newline, unlike the PCD one; a byte-for-byte
    // match depends on it.
    valid ? std::fprintf(f, "%f %f %f\n", p.x, p.y, p.z) : std::fprintf(f, "nan nan nan \n");
  } else {
    valid ? std::fprintf(f, "%f %f %f\n", p.x, p.y, p.z) : std::fprintf(f, "nan nan nan\n");
  }
}

// Alpha 255 fills the top byte, so red 1, green 2, blue 3 gives 4278190080 + 65536 + 512 + 3 =
// 4278256131.
inline unsigned rgba(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000u + r * 65536u + g * 256u + b;
}

// An invalid point keeps its colour; only its coordinates become nan.
inline void writeRow(std::FILE* f, const PointXYZBGR& p, FileFormat format, bool valid) {
  const unsigned r = p.r, g = p.g, b = p.b;
  if (format == FileFormat::CSV) {
    valid ? std::fprintf(f, "%f,%f,%f,%u,%u,%u\n", p.x, p.y, p.z, r, g, b)
          : std::fprintf(f, "nan,nan,nan,%u,%u,%u\n", r, g, b);
  } else if (format == FileFormat::PLY) {
    valid ? std::fprintf(f, "%f %f %f %u %u %u %u\n", p.x, p.y, p.z, r, g, b, 255u)
          : std::fprintf(f, "nan nan nan %u %u %u %u\n", r, g, b, 255u);
  } else {
    valid ? std::fprintf(f, "%f %f %f %u\n", p.x, p.y, p.z, rgba(p.r, p.g, p.b))
          : std::fprintf(f, "nan nan nan %u\n", rgba(p.r, p.g, p.b));
  }
}

inline void writeRow(std::FILE* f, const PointXYZWithNormals& p, FileFormat format, bool valid) {
  if (format == FileFormat::CSV) {
    valid ? std::fprintf(f, "%f,%f,%f,%f,%f,%f\n", p.x, p.y, p.z, p.nx, p.ny, p.nz)
          : std::fprintf(f, "nan,nan,nan,nan,nan,nan\n");
  } else {
    // The seventh column is the curvature, fixed at zero and absent from CSV. It must be 0.0, not
    // 0, because %f reads a double.
    valid ? std::fprintf(f, "%f %f %f %f %f %f %f\n", p.x, p.y, p.z, p.nx, p.ny, p.nz, 0.0)
          : std::fprintf(f, "nan nan nan nan nan nan nan\n");
  }
}

inline void writeRow(std::FILE* f, const PointXYZBGRWithNormals& p, FileFormat format, bool valid) {
  const unsigned r = p.r, g = p.g, b = p.b;
  if (format == FileFormat::CSV) {
    valid
        ? std::fprintf(f, "%f,%f,%f,%u,%u,%u,%f,%f,%f\n", p.x, p.y, p.z, r, g, b, p.nx, p.ny, p.nz)
        : std::fprintf(f, "nan,nan,nan,%u,%u,%u,nan,nan,nan\n", r, g, b);
  } else if (format == FileFormat::PLY) {
    valid ? std::fprintf(f, "%f %f %f %u %u %u %u %f %f %f %f\n", p.x, p.y, p.z, r, g, b, 255u,
                         p.nx, p.ny, p.nz, 0.0)
          : std::fprintf(f, "nan nan nan %u %u %u %u nan nan nan nan\n", r, g, b, 255u);
  } else {
    valid ? std::fprintf(f, "%f %f %f %u %f %f %f %f\n", p.x, p.y, p.z, rgba(p.r, p.g, p.b), p.nx,
                         p.ny, p.nz, 0.0)
          : std::fprintf(f, "nan nan nan %u nan nan nan nan\n", rgba(p.r, p.g, p.b));
  }
}

// Left undefined, so a point type without a specialisation fails to compile. The ply text covers
// just the properties after x, y and z, which writeFile writes itself.
template <typename Point>
struct Layout;
template <>
struct Layout<PointXYZ> {
  static constexpr const char* ply = "";
  static constexpr const char* pcd = "FIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\n";
  static constexpr const char* csv = "X,Y,Z\n";
};
template <>
struct Layout<PointXYZBGR> {
  static constexpr const char* ply =
      "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n";
  // The colour is a single unsigned field here, matching the one packed %u of the PCD row.
  static constexpr const char* pcd =
      "FIELDS x y z rgba\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\n";
  static constexpr const char* csv = "X,Y,Z,RED,GREEN,BLUE\n";
};
template <>
struct Layout<PointXYZWithNormals> {
  static constexpr const char* ply =
      "property float nx\nproperty float ny\nproperty float nz\nproperty float curvature\n";
  static constexpr const char* pcd =
      "FIELDS x y z normal_x normal_y normal_z curvature\nSIZE 4 4 4 4 4 4 4\n"
      "TYPE F F F F F F F\nCOUNT 1 1 1 1 1 1 1\n";
  static constexpr const char* csv = "X,Y,Z,Nx,Ny,Nz\n";
};
template <>
struct Layout<PointXYZBGRWithNormals> {
  static constexpr const char* ply =
      "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n"
      "property float nx\nproperty float ny\nproperty float nz\nproperty float curvature\n";
  static constexpr const char* pcd =
      "FIELDS x y z rgba normal_x normal_y normal_z curvature\nSIZE 4 4 4 4 4 4 4 4\n"
      "TYPE F F F U F F F F\nCOUNT 1 1 1 1 1 1 1 1\n";
  static constexpr const char* csv = "X,Y,Z,RED,GREEN,BLUE,Nx,Ny,Nz\n";
};

// Writes cloud to path exactly (no name rules); false when the file cannot be opened.
template <typename Point>
bool writeFile(const Array2D<Point>& cloud, FileFormat format, const std::string& path,
               bool isOrganized, CoordinateUnit unit) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  const char* unitText = unit == CoordinateUnit::Meter ? "m" : "mm";
  const unsigned count = static_cast<unsigned>(cloud.size());
  unsigned valid = 0;
  for (uint64_t i = 0; i < cloud.size(); ++i) valid += std::isnan(cloud.data()[i].z) ? 0 : 1;
  const unsigned rows = isOrganized ? count : valid;
  if (format == FileFormat::PLY) {
    std::fprintf(f, "ply\nformat ascii 1.0\ncomment File generated\n");
    std::fprintf(f, "comment x y z data unit in %s\n", unitText);
    std::fprintf(f, "element vertex %u\n", rows);
    std::fprintf(f, "property float x\nproperty float y\nproperty float z\n%send_header\n",
                 Layout<Point>::ply);
  } else if (format == FileFormat::PCD) {
    std::fprintf(f, "# .PCD v0.7 - Point Cloud Data file format\n");
    std::fprintf(f, "# x y z data unit in %s\nVERSION 0.7\n%s", unitText, Layout<Point>::pcd);
    // WIDTH times HEIGHT must equal POINTS: a full 2448 x 2048 grid gives 5013504, a filtered
    // cloud is one line of valid points.
    std::fprintf(f, "WIDTH %u\nHEIGHT %u\n", isOrganized ? unsigned(cloud.width()) : valid,
                 isOrganized ? unsigned(cloud.height()) : 1u);
    std::fprintf(f, "VIEWPOINT 0 0 0 1 0 0 0\nPOINTS %u\nDATA ascii\n", rows);
  } else {
    std::fprintf(f, "%s", Layout<Point>::csv);
  }
  for (uint64_t i = 0; i < cloud.size(); ++i) {
    const Point& p = cloud.data()[i];
    const bool isValid = !std::isnan(p.z);
    // The same NaN test as in the counting pass keeps the rows equal to the header's count. New
    // writeRow overloads must be declared above this template to be found.
    if (isValid || isOrganized) writeRow(f, p, format, isValid);
  }
  // Closing flushes the remaining buffered text, so a failure there also returns false.
  return std::fclose(f) == 0;
}

}  // namespace printf_writer
}  // namespace orbisk
}  // namespace vantrel
