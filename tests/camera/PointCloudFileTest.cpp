/*
 * Checks the text that writePointCloudFile puts on disk as PLY, PCD and CSV, and how it names,
 * refuses and replaces files. Exact texts come from one four-point sample, filled into the point
 * type a test asks for. Larger pseudo-random clouds go through both this writer and a printf-based
 * one, and the two files must match byte for byte. Other tests cover file names, error codes,
 * failures during writing and the numeric locale. Files live in a TempDir that goes away with its
 * test, and helpers put the thread count and locale back.
 */
#include <gtest/gtest.h>
#include <omp.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../bench/PrintfPointCloudWriter.h"
#include "FileSizeLimit.h"
#include "camera/PointCloudFile.h"

namespace vantrel {
namespace orbisk {
namespace {

namespace fs = std::filesystem;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A private directory for the files of one test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "orbisk-cloud-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the writable buffer from data(). If
    // it fails, path_ stays empty and the destructor removes nothing.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    // remove_all does not follow symbolic links, so a link to a device loses only the link.
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  // An empty name yields the directory itself with a trailing slash, which is how a test below
  // lists its contents.
  std::string file(const std::string& name) const { return (fs::path(path_) / name).string(); }

 private:
  std::string path_;
};

// Binary mode keeps the bytes as they were written. A file that cannot be opened reads as an empty
// string, so comparing two reads means something only after the writes are known to have worked.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The 2 x 2 cloud of the exact-text cases; point 1 is invalid.
struct Sample {
  float x, y, z;
  uint8_t b, g, r;
  float nx, ny, nz, curvature;
};
// Point 1 is invalid through its z alone: x is 7 and y is 8, yet all three are expected as nan.
// Point 3 has a z of 1e-7, which is valid but prints as 0.000000 with six decimals.
const Sample kSamples[4] = {
    {1.5f, -2, 1000.25f, 1, 2, 3, 0, 0.6f, -0.8f, 0},
    {7, 8, kNaN, 0, 0, 0, kNaN, kNaN, kNaN, 0},
    {0, 0.125f, 999, 255, 128, 64, 1, 0, 0, 0.5f},
    {-0.5f, 3, 1e-7f, 10, 20, 30, 0, 0, -1, 0},
};

// These templates need only the named fields, so each fill overload below can combine the groups
// its point type has.
template <typename Point>
void setGeometry(Point& p, const Sample& s) {
  p.x = s.x;
  p.y = s.y;
  p.z = s.z;
}
template <typename Point>
void setColour(Point& p, const Sample& s) {
  p.b = s.b;
  p.g = s.g;
  p.r = s.r;
}
template <typename Point>
void setNormal(Point& p, const Sample& s) {
  p.nx = s.nx;
  p.ny = s.ny;
  p.nz = s.nz;
  p.curvature = s.curvature;
}

// The overload is chosen by point type, so both cloud builders can fill any of the four types from
// the same Sample.
void fill(PointXYZ& p, const Sample& s) { setGeometry(p, s); }
void fill(PointXYZBGR& p, const Sample& s) {
  setGeometry(p, s);
  setColour(p, s);
  p.alpha = 17;  // files always say 255
}
void fill(PointXYZWithNormals& p, const Sample& s) {
  setGeometry(p, s);
  setNormal(p, s);
}
void fill(PointXYZBGRWithNormals& p, const Sample& s) {
  setGeometry(p, s);
  setColour(p, s);
  setNormal(p, s);
}

template <typename Point>
Array2D<Point> sampleCloud() {
  Array2D<Point> cloud(2, 2);
  for (uint64_t i = 0; i < 4; ++i) fill(cloud[i], kSamples[i]);
  return cloud;
}

// The text is the whole expected file with its header, so even one extra blank fails a case.
struct TextCase {
  const char* name;
  FileFormat format;
  bool isOrganized;
  CoordinateUnit unit;
  const char* text;
};

template <typename Point>
void expectTexts(const TextCase* cases, std::size_t count) {
  TempDir dir;
  const Array2D<Point> cloud = sampleCloud<Point>();
  for (std::size_t i = 0; i < count; ++i) {
    const TextCase& c = cases[i];
    // The index in the name keeps the cases apart. The name has no suffix, so the writer must
    // append the one for the format.
    const std::string path = dir.file("case" + std::to_string(i));
    const ErrorStatus status = writePointCloudFile(cloud, c.format, path, c.isOrganized, c.unit);
    ASSERT_EQ(0, status.code) << c.name << ": " << status.message;
    // The order must follow the enum, since the format's integer value is the index: PLY 0, PCD 1,
    // CSV 2.
    const char* suffix[] = {".ply", ".pcd", ".csv"};
    EXPECT_EQ(c.text, readFile(path + suffix[static_cast<int>(c.format)])) << c.name;
  }
}

TEST(PointCloudFile, PlainPointTexts) {
  // Organised output keeps the invalid point as a nan line, so the counts stay 4 and 2 x 2.
  // Unorganised output drops it, which leaves 3 points as width 3 and height 1. The unit only
  // changes a header comment: z is 1000.250000 under both m and mm, and CSV does not mention a
  // unit. In PLY the nan line of plain points ends in a blank, unlike in PCD and CSV.
  const TextCase cases[] = {
      {"PLY organised mm", FileFormat::PLY, true, CoordinateUnit::Millimeter,
       "ply\nformat ascii 1.0\ncomment File generated\ncomment x y z data unit in mm\n"
       "element vertex 4\nproperty float x\nproperty float y\nproperty float z\nend_header\n"
       "1.500000 -2.000000 1000.250000\nnan nan nan \n0.000000 0.125000 999.000000\n"
       "-0.500000 3.000000 0.000000\n"},
      {"PLY unorganised m", FileFormat::PLY, false, CoordinateUnit::Meter,
       "ply\nformat ascii 1.0\ncomment File generated\ncomment x y z data unit in m\n"
       "element vertex 3\nproperty float x\nproperty float y\nproperty float z\nend_header\n"
       "1.500000 -2.000000 1000.250000\n0.000000 0.125000 999.000000\n"
       "-0.500000 3.000000 0.000000\n"},
      {"PCD organised m", FileFormat::PCD, true, CoordinateUnit::Meter,
       "# .PCD v0.7 - Point Cloud Data file format\n# x y z data unit in m\nVERSION 0.7\n"
       "FIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\nWIDTH 2\nHEIGHT 2\n"
       "VIEWPOINT 0 0 0 1 0 0 0\nPOINTS 4\nDATA ascii\n"
       "1.500000 -2.000000 1000.250000\nnan nan nan\n0.000000 0.125000 999.000000\n"
       "-0.500000 3.000000 0.000000\n"},
      {"PCD unorganised, unit 5 is mm", FileFormat::PCD, false, static_cast<CoordinateUnit>(5),
       "# .PCD v0.7 - Point Cloud Data file format\n# x y z data unit in mm\nVERSION 0.7\n"
       "FIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\nWIDTH 3\nHEIGHT 1\n"
       "VIEWPOINT 0 0 0 1 0 0 0\nPOINTS 3\nDATA ascii\n"
       "1.500000 -2.000000 1000.250000\n0.000000 0.125000 999.000000\n"
       "-0.500000 3.000000 0.000000\n"},
      {"CSV organised", FileFormat::CSV, true, CoordinateUnit::Meter,
       "X,Y,Z\n1.500000,-2.000000,1000.250000\nnan,nan,nan\n0.000000,0.125000,999.000000\n"
       "-0.500000,3.000000,0.000000\n"},
      {"CSV unorganised", FileFormat::CSV, false, CoordinateUnit::Millimeter,
       "X,Y,Z\n1.500000,-2.000000,1000.250000\n0.000000,0.125000,999.000000\n"
       "-0.500000,3.000000,0.000000\n"},
  };
  expectTexts<PointXYZ>(cases, std::size(cases));
}

TEST(PointCloudFile, ColouredPointTexts) {
  // PCD packs the colour into one unsigned number, alpha * 2^24 + r * 2^16 + g * 2^8 + b. Point 0
  // has r 3, g 2 and b 1, so it gives 4278190080 + 196608 + 512 + 1 = 4278387201. The invalid
  // point has zero colour bytes and shows the alpha part alone, 4278190080. PLY lists red, green,
  // blue and alpha separately, the reverse of the b, g, r order in Sample, and CSV leaves alpha
  // out.
  const TextCase cases[] = {
      {"PLY organised", FileFormat::PLY, true, CoordinateUnit::Millimeter,
       "ply\nformat ascii 1.0\ncomment File generated\ncomment x y z data unit in mm\n"
       "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
       "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n"
       "end_header\n"
       "1.500000 -2.000000 1000.250000 3 2 1 255\nnan nan nan 0 0 0 255\n"
       "0.000000 0.125000 999.000000 64 128 255 255\n-0.500000 3.000000 0.000000 30 20 10 255\n"},
      {"PCD organised", FileFormat::PCD, true, CoordinateUnit::Millimeter,
       "# .PCD v0.7 - Point Cloud Data file format\n# x y z data unit in mm\nVERSION 0.7\n"
       "FIELDS x y z rgba\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\nWIDTH 2\nHEIGHT 2\n"
       "VIEWPOINT 0 0 0 1 0 0 0\nPOINTS 4\nDATA ascii\n"
       "1.500000 -2.000000 1000.250000 4278387201\nnan nan nan 4278190080\n"
       "0.000000 0.125000 999.000000 4282417407\n-0.500000 3.000000 0.000000 4280161290\n"},
      {"PCD unorganised m", FileFormat::PCD, false, CoordinateUnit::Meter,
       "# .PCD v0.7 - Point Cloud Data file format\n# x y z data unit in m\nVERSION 0.7\n"
       "FIELDS x y z rgba\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\nWIDTH 3\nHEIGHT 1\n"
       "VIEWPOINT 0 0 0 1 0 0 0\nPOINTS 3\nDATA ascii\n"
       "1.500000 -2.000000 1000.250000 4278387201\n"
       "0.000000 0.125000 999.000000 4282417407\n-0.500000 3.000000 0.000000 4280161290\n"},
      {"CSV organised", FileFormat::CSV, true, CoordinateUnit::Millimeter,
       "X,Y,Z,RED,GREEN,BLUE\n1.500000,-2.000000,1000.250000,3,2,1\nnan,nan,nan,0,0,0\n"
       "0.000000,0.125000,999.000000,64,128,255\n-0.500000,3.000000,0.000000,30,20,10\n"},
  };
  expectTexts<PointXYZBGR>(cases, std::size(cases));
}

TEST(PointCloudFile, PointWithNormalsTexts) {
  // The curvature column does not echo the field. Point 2 holds 0.5 and is expected as 0.000000,
  // while the invalid point holds 0 and is expected as nan. CSV has no curvature column at all.
  const TextCase cases[] = {
      {"PLY organised", FileFormat::PLY, true, CoordinateUnit::Meter,
       "ply\nformat ascii 1.0\ncomment File generated\ncomment x y z data unit in m\n"
       "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
       "property float nx\nproperty float ny\nproperty float nz\nproperty float curvature\n"
       "end_header\n"
       "1.500000 -2.000000 1000.250000 0.000000 0.600000 -0.800000 0.000000\n"
       "nan nan nan nan nan nan nan\n"
       "0.000000 0.125000 999.000000 1.000000 0.000000 0.000000 0.000000\n"
       "-0.500000 3.000000 0.000000 0.000000 0.000000 -1.000000 0.000000\n"},
      {"PCD organised", FileFormat::PCD, true, CoordinateUnit::Millimeter,
       "# .PCD v0.7 - Point Cloud Data file format\n# x y z data unit in mm\nVERSION 0.7\n"
       "FIELDS x y z normal_x normal_y normal_z curvature\nSIZE 4 4 4 4 4 4 4\n"
       "TYPE F F F F F F F\nCOUNT 1 1 1 1 1 1 1\nWIDTH 2\nHEIGHT 2\n"
       "VIEWPOINT 0 0 0 1 0 0 0\nPOINTS 4\nDATA ascii\n"
       "1.500000 -2.000000 1000.250000 0.000000 0.600000 -0.800000 0.000000\n"
       "nan nan nan nan nan nan nan\n"
       "0.000000 0.125000 999.000000 1.000000 0.000000 0.000000 0.000000\n"
       "-0.500000 3.000000 0.000000 0.000000 0.000000 -1.000000 0.000000\n"},
      {"CSV organised", FileFormat::CSV, true, CoordinateUnit::Millimeter,
       "X,Y,Z,Nx,Ny,Nz\n1.500000,-2.000000,1000.250000,0.000000,0.600000,-0.800000\n"
       "nan,nan,nan,nan,nan,nan\n0.000000,0.125000,999.000000,1.000000,0.000000,0.000000\n"
       "-0.500000,3.000000,0.000000,0.000000,0.000000,-1.000000\n"},
  };
  expectTexts<PointXYZWithNormals>(cases, std::size(cases));
}

TEST(PointCloudFile, ColouredPointWithNormalsTexts) {
  // Colour comes before the normal in all three formats. On the invalid point the colour is still
  // written as numbers between the nan values, so a line has the same number of columns as any
  // other.
  const TextCase cases[] = {
      {"PLY organised", FileFormat::PLY, true, CoordinateUnit::Millimeter,
       "ply\nformat ascii 1.0\ncomment File generated\ncomment x y z data unit in mm\n"
       "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
       "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n"
       "property float nx\nproperty float ny\nproperty float nz\nproperty float curvature\n"
       "end_header\n"
       "1.500000 -2.000000 1000.250000 3 2 1 255 0.000000 0.600000 -0.800000 0.000000\n"
       "nan nan nan 0 0 0 255 nan nan nan nan\n"
       "0.000000 0.125000 999.000000 64 128 255 255 1.000000 0.000000 0.000000 0.000000\n"
       "-0.500000 3.000000 0.000000 30 20 10 255 0.000000 0.000000 -1.000000 0.000000\n"},
      {"PCD organised m", FileFormat::PCD, true, CoordinateUnit::Meter,
       "# .PCD v0.7 - Point Cloud Data file format\n# x y z data unit in m\nVERSION 0.7\n"
       "FIELDS x y z rgba normal_x normal_y normal_z curvature\nSIZE 4 4 4 4 4 4 4 4\n"
       "TYPE F F F U F F F F\nCOUNT 1 1 1 1 1 1 1 1\nWIDTH 2\nHEIGHT 2\n"
       "VIEWPOINT 0 0 0 1 0 0 0\nPOINTS 4\nDATA ascii\n"
       "1.500000 -2.000000 1000.250000 4278387201 0.000000 0.600000 -0.800000 0.000000\n"
       "nan nan nan 4278190080 nan nan nan nan\n"
       "0.000000 0.125000 999.000000 4282417407 1.000000 0.000000 0.000000 0.000000\n"
       "-0.500000 3.000000 0.000000 4280161290 0.000000 0.000000 -1.000000 0.000000\n"},
      {"CSV unorganised", FileFormat::CSV, false, CoordinateUnit::Millimeter,
       "X,Y,Z,RED,GREEN,BLUE,Nx,Ny,Nz\n"
       "1.500000,-2.000000,1000.250000,3,2,1,0.000000,0.600000,-0.800000\n"
       "0.000000,0.125000,999.000000,64,128,255,1.000000,0.000000,0.000000\n"
       "-0.500000,3.000000,0.000000,30,20,10,0.000000,0.000000,-1.000000\n"},
      {"CSV organised", FileFormat::CSV, true, CoordinateUnit::Millimeter,
       "X,Y,Z,RED,GREEN,BLUE,Nx,Ny,Nz\n"
       "1.500000,-2.000000,1000.250000,3,2,1,0.000000,0.600000,-0.800000\n"
       "nan,nan,nan,0,0,0,nan,nan,nan\n"
       "0.000000,0.125000,999.000000,64,128,255,1.000000,0.000000,0.000000\n"
       "-0.500000,3.000000,0.000000,30,20,10,0.000000,0.000000,-1.000000\n"},
  };
  expectTexts<PointXYZBGRWithNormals>(cases, std::size(cases));
}

// A cloud of awkward values: every float class, NaN x on valid points, all colour bytes.
template <typename Point>
Array2D<Point> randomCloud(uint64_t width, uint64_t height) {
  // The fixed seed makes every call draw the same sequence, so a failure can be repeated. The
  // draws do not depend on the point type, and a smaller cloud equals the first points of a larger
  // one.
  std::mt19937 random(11);
  std::uniform_real_distribution<float> value(-3000, 3000);
  std::uniform_int_distribution<int> byte(0, 255), kind(0, 9);
  // These are hard cases for text with six decimals: -0 keeps its sign, 1e-9 rounds to zero, and
  // 3.4e38 needs 39 digits before the decimal point.
  const float specials[] = {-0.0f, kNaN,   -kNaN, std::numeric_limits<float>::infinity(),
                            1e-9f, 3.4e38f};
  Array2D<Sample> samples(width, height);
  Array2D<Point> cloud(width, height);
  // About one value in ten is a special one. The 6 must match the length of specials, or entries
  // are missed or read past the end.
  auto pick = [&] { return kind(random) == 0 ? specials[byte(random) % 6] : value(random); };
  for (uint64_t i = 0; i < cloud.size(); ++i) {
    // A braced list is evaluated from left to right, so each field gets the same draw every time.
    // Function arguments would not promise that order.
    Sample s{pick(),
             pick(),
             pick(),
             uint8_t(byte(random)),
             uint8_t(byte(random)),
             uint8_t(byte(random)),
             pick(),
             pick(),
             pick(),
             pick()};
    fill(cloud[i], s);
  }
  return cloud;
}

template <typename Point>
void expectSameAsPrintf(const TempDir& dir, uint64_t width, uint64_t height) {
  const Array2D<Point> cloud = randomCloud<Point>(width, height);
  const FileFormat formats[] = {FileFormat::PLY, FileFormat::PCD, FileFormat::CSV};
  const char* suffixes[] = {".ply", ".pcd", ".csv"};
  for (int f = 0; f < 3; ++f) {
    for (bool organised : {true, false}) {
      for (CoordinateUnit unit : {CoordinateUnit::Millimeter, CoordinateUnit::Meter}) {
        // Both names already end in the suffix of the format, so the writer uses them unchanged.
        // The same pair is overwritten for each of the 2 * 2 combinations of a format.
        const std::string ours = dir.file("ours") + suffixes[f];
        const std::string theirs = dir.file("printf") + suffixes[f];
        ASSERT_EQ(0, writePointCloudFile(cloud, formats[f], ours, organised, unit).code);
        ASSERT_TRUE(printf_writer::writeFile(cloud, formats[f], theirs, organised, unit));
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole files, and the
        // message names the combination instead.
        EXPECT_TRUE(readFile(ours) == readFile(theirs))
            << suffixes[f] << (organised ? " organised" : " unorganised") << " unit "
            << static_cast<int>(unit) << ", " << width << " x " << height;
      }
    }
  }
}

// Runs work with a fixed number of OpenMP threads, so that the number of formatting rounds
// (a few blocks per thread each) does not depend on the machine.
template <typename Work>
void withTwoThreads(Work work) {
  // A failed ASSERT inside work only returns from the function that holds it, so the previous
  // count is restored then too.
  const int previous = omp_get_max_threads();
  omp_set_num_threads(2);
  work();
  omp_set_num_threads(previous);
}

TEST(PointCloudFile, ByteIdenticalToPrintfWriter) {
  TempDir dir;
  // 120000 points take several rounds of 4096-point blocks on two threads, so rounds are
  // formatted while earlier ones are written.
  withTwoThreads([&] { expectSameAsPrintf<PointXYZ>(dir, 300, 400); });
  // 97 x 211 spans several formatting blocks and leaves a partial last one.
  expectSameAsPrintf<PointXYZ>(dir, 97, 211);
  // This is 20467 points: four full blocks of 4096 and a last one of 4083.
  expectSameAsPrintf<PointXYZBGR>(dir, 97, 211);
  // 91 points fit in a single block, so these two calls are about the layout of the lines and not
  // about joining blocks.
  expectSameAsPrintf<PointXYZWithNormals>(dir, 13, 7);
  expectSameAsPrintf<PointXYZBGRWithNormals>(dir, 13, 7);
}

TEST(PointCloudFile, FileNameRules) {
  TempDir dir;
  const Array2D<PointXYZ> cloud = sampleCloud<PointXYZ>();
  struct Case {
    const char* name;
    std::string given;
    FileFormat format;
    std::string written;
  };
  // A suffix is recognised whatever its case, but only when it belongs to the requested format, so
  // points.ply saved as CSV becomes points.ply.csv. Blanks are removed at the front only. The
  // leading ones matter because the path behind them is absolute, and with them it would be a
  // relative one.
  const Case cases[] = {
      {"suffix appended", dir.file("cloud"), FileFormat::PCD, dir.file("cloud.pcd")},
      {"suffix in capitals kept", dir.file("CLOUD.PCD"), FileFormat::PCD, dir.file("CLOUD.PCD")},
      {"leading blanks removed", " \t" + dir.file("lead.ply"), FileFormat::PLY,
       dir.file("lead.ply")},
      {"trailing blank kept", dir.file("tail "), FileFormat::CSV, dir.file("tail .csv")},
      {"other suffix extended", dir.file("points.ply"), FileFormat::CSV,
       dir.file("points.ply.csv")},
  };
  for (const Case& c : cases) {
    const ErrorStatus status =
        writePointCloudFile(cloud, c.format, c.given, true, CoordinateUnit::Millimeter);
    EXPECT_EQ(0, status.code) << c.name << ": " << status.message;
    EXPECT_TRUE(fs::exists(c.written)) << c.name;
  }
  // The existence check above would also pass if a second file had been written, so the doubled
  // suffix is ruled out here.
  EXPECT_FALSE(fs::exists(dir.file("CLOUD.PCD.pcd")));
}

TEST(PointCloudFile, ErrorsInTheirOrder) {
  TempDir dir;
  const Array2D<PointXYZBGR> cloud = sampleCloud<PointXYZBGR>();
  struct Case {
    const char* name;
    bool emptyCloud;
    std::string fileName;
    FileFormat format;
    int code;
    const char* message;
  };
  // The first case is wrong in two ways, and its -6 shows that the cloud is checked before the
  // name. The code -8 covers both a blank name and a failed write, so only the message tells these
  // apart. The last case shows that a missing directory is not created.
  const Case cases[] = {
      {"empty cloud before the name", true, "   ", FileFormat::PLY, -6,
       "Point cloud data is empty!"},
      {"blank name", false, "   ", FileFormat::PLY, -8, "Valid file name is empty."},
      {"empty name", false, "", FileFormat::CSV, -8, "Valid file name is empty."},
      {"unknown format", false, dir.file("unknown"), static_cast<FileFormat>(3), -8,
       "Write cloud file error."},
      {"missing directory", false, dir.file("missing/cloud"), FileFormat::PCD, -8,
       "Write cloud file error."},
  };
  for (const Case& c : cases) {
    const ErrorStatus status =
        writePointCloudFile(c.emptyCloud ? Array2D<PointXYZBGR>() : cloud, c.format, c.fileName,
                            true, CoordinateUnit::Millimeter);
    EXPECT_EQ(c.code, status.code) << c.name;
    EXPECT_EQ(c.message, status.message) << c.name;
  }
  EXPECT_FALSE(fs::exists(dir.file("unknown")));
}

TEST(PointCloudFile, WriteFailureAfterOpeningIsAnError) {
  // A file name that leads to a device without space: opening works, writing does not.
  TempDir dir;
  std::error_code error;
  fs::create_symlink("/dev/full", dir.file("full.ply"), error);
  // A link can be created even when its target does not exist, so the device is checked as well as
  // the error.
  if (error || !fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to write to";
  // Output is usually buffered, so the lack of space may appear only at a flush or at closing. The
  // writer has to check those steps as well to return an error here.
  const Array2D<PointXYZWithNormals> cloud = randomCloud<PointXYZWithNormals>(64, 64);
  const ErrorStatus status = writePointCloudFile(cloud, FileFormat::PLY, dir.file("full.ply"), true,
                                                 CoordinateUnit::Millimeter);
  EXPECT_EQ(-8, status.code);
  EXPECT_EQ("Write cloud file error.", status.message);
}

// A save that fails part-way (here past the file size limit) leaves the file it was to replace
// byte for byte, and nothing beside it.
TEST(PointCloudFile, AFailedSaveKeepsTheFileItWasToReplace) {
  // The large cloud has 65536 points against 64, so its file is far beyond four times the size of
  // the small one.
  const Array2D<PointXYZBGRWithNormals> small = randomCloud<PointXYZBGRWithNormals>(8, 8);
  const Array2D<PointXYZBGRWithNormals> large = randomCloud<PointXYZBGRWithNormals>(256, 256);
  for (FileFormat format : {FileFormat::PLY, FileFormat::PCD, FileFormat::CSV}) {
    // A fresh directory for each format means that the listings below see the files of this format
    // only.
    TempDir dir;
    const std::string name = dir.file("cloud");
    ASSERT_EQ(writePointCloudFile(small, format, name, true, CoordinateUnit::Millimeter).code, 0);
    std::string target;
    // Listing the directory finds the file without repeating the suffix rules. It works because
    // the first save leaves exactly one entry.
    for (const auto& entry : fs::directory_iterator(dir.file(""))) target = entry.path().string();
    const std::string before = readFile(target);
    // An unreadable file would give an empty string and a limit of 0, so the old contents must be
    // known to be there.
    ASSERT_GT(before.size(), 1000u);
    ErrorStatus status;
    {
      // Room for several times the old file, far from room for the new one.
      filetest::FileSizeLimit limit(4 * before.size());
      status = writePointCloudFile(large, format, name, true, CoordinateUnit::Millimeter);
    }
    const int formatCode = static_cast<int>(format);
    EXPECT_EQ(status.code, -8) << formatCode;
    EXPECT_EQ(status.message, "Write cloud file error.") << formatCode;
    EXPECT_EQ(readFile(target), before) << formatCode;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.file("")))
      names.push_back(entry.path().string());
    // A single entry means that no partial or temporary file stayed behind.
    EXPECT_EQ(names, std::vector<std::string>{target}) << formatCode;

    // Without the limit the same save replaces it.
    ASSERT_EQ(writePointCloudFile(large, format, name, true, CoordinateUnit::Millimeter).code, 0);
    // This also proves that the limit was low enough to interrupt the earlier save.
    EXPECT_GT(readFile(target).size(), 4 * before.size()) << formatCode;
  }
}

// Switches LC_NUMERIC to a locale with a decimal comma, building one when none is installed.
class DecimalCommaLocale {
 public:
  // The name is copied into a string because a later setlocale call may overwrite the buffer it
  // returns. No failure is reported from here: the locale just stays as it was, and callers must
  // ask active().
  DecimalCommaLocale() : previous_(std::setlocale(LC_NUMERIC, nullptr)) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"}) {
      if (std::setlocale(LC_NUMERIC, name)) return;
    }
    std::string pattern = (fs::temp_directory_path() / "orbisk-locale-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    // Set before the build starts, so the destructor removes the directory even when localedef
    // fails.
    built_ = pattern;
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + built_ + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    // The C library looks for locale files under LOCPATH, so the one just built is found without
    // being installed.
    setenv("LOCPATH", built_.c_str(), 1);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  }
  ~DecimalCommaLocale() {
    // The locale affects the whole process, so it must be put back before other tests format or
    // parse numbers.
    std::setlocale(LC_NUMERIC, previous_.c_str());
    std::error_code ignored;
    if (!built_.empty()) fs::remove_all(built_, ignored);
  }
  bool active() const {
    char text[16];
    // Printing a number tests the real effect and not the locale's name: 1.5 gives 1,5 only with a
    // decimal comma.
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    return std::string(text) == "1,5";
  }

 private:
  std::string previous_;
  std::string built_;
};

TEST(PointCloudFile, DecimalPointWhateverTheLocale) {
  DecimalCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma could be set";
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  TempDir dir;
  // CSV is the format where a decimal comma does most harm: 1,500000,-2,000000 would read as four
  // columns instead of two.
  ASSERT_EQ(0, writePointCloudFile(sampleCloud<PointXYZ>(), FileFormat::CSV, dir.file("c"), true,
                                   CoordinateUnit::Millimeter)
                   .code);
  EXPECT_EQ(
      "X,Y,Z\n1.500000,-2.000000,1000.250000\nnan,nan,nan\n0.000000,0.125000,999.000000\n"
      "-0.500000,3.000000,0.000000\n",
      readFile(dir.file("c.csv")));
  // The writer must not reach its result by leaving another locale behind, so both the name and
  // the printed effect are checked again.
  EXPECT_EQ(before, std::setlocale(LC_NUMERIC, nullptr));
  EXPECT_TRUE(locale.active());
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
