// Speed of writing a 5 MP (2448 x 2048) organised point cloud as PLY, PCD and CSV text, against
// a writer that formats the same rows with fprintf("%f") (its output is byte-identical, which the
// tests check). The files go to /dev/shm when it exists. Counter printf_ratio = fprintf writer's
// time / the library's time; MBps is the library's output rate.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "PrintfPointCloudWriter.h"
#include "camera/NormalEstimation.h"
#include "camera/PointCloudFile.h"

namespace vantrel {
namespace orbisk {
namespace bench {
namespace {

namespace fs = std::filesystem;

const Array2D<PointXYZBGRWithNormals>& richCloud() {
  static const Array2D<PointXYZBGRWithNormals> points = [] {
    Array2D<PointXYZBGR> coloured(sceneCloud().width(), sceneCloud().height());
    for (uint64_t i = 0; i < coloured.size(); ++i) {
      const PointXYZ& p = sceneCloud().data()[i];
      coloured[i] = PointXYZBGR{p.x, p.y, p.z, uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
    }
    Array2D<PointXYZBGRWithNormals> out;
    estimateNormals(coloured, out, kNormalThreshold, kNormalRadius);
    return out;
  }();
  return points;
}

class ScratchDir {
 public:
  ScratchDir() {
    // Memory-backed when available, so that the disk's write-back does not blur the figures.
    std::error_code error;
    const fs::path base =
        fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "orbisk-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return (fs::path(path_) / name).string(); }

 private:
  std::string path_;
};

template <typename Point>
void writeAgainstPrintf(benchmark::State& state, const Array2D<Point>& points, FileFormat format) {
  ScratchDir dir;
  const char* suffixes[] = {".ply", ".pcd", ".csv"};
  const std::string path = dir.file("cloud") + suffixes[static_cast<int>(format)];
  const double printfSeconds = fastestSeconds(
      [&] { printf_writer::writeFile(points, format, path, true, CoordinateUnit::Millimeter); }, 1);
  double ownSeconds = 1e300;
  for (auto _ : state) {
    ownSeconds = std::min(ownSeconds, fastestSeconds(
                                          [&] {
                                            const ErrorStatus status =
                                                writePointCloudFile(points, format, path, true,
                                                                    CoordinateUnit::Millimeter);
                                            if (status.code != 0) state.SkipWithError("write");
                                          },
                                          1));
  }
  state.counters["printf_ratio"] = printfSeconds / ownSeconds;
  state.counters["ms"] = ownSeconds * 1e3;
  state.counters["printf_ms"] = printfSeconds * 1e3;
  state.counters["MBps"] = static_cast<double>(fs::file_size(path)) / ownSeconds / 1e6;
}

void BM_WritePLY(benchmark::State& state) {
  writeAgainstPrintf(state, sceneCloud(), FileFormat::PLY);
}
void BM_WritePCD(benchmark::State& state) {
  writeAgainstPrintf(state, sceneCloud(), FileFormat::PCD);
}
void BM_WriteCSV(benchmark::State& state) {
  writeAgainstPrintf(state, sceneCloud(), FileFormat::CSV);
}
void BM_WritePLYColouredWithNormals(benchmark::State& state) {
  writeAgainstPrintf(state, richCloud(), FileFormat::PLY);
}
BENCHMARK(BM_WritePLY)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WritePCD)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteCSV)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WritePLYColouredWithNormals)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace bench
}  // namespace orbisk
}  // namespace vantrel

BENCHMARK_MAIN();
