#include "profiler/BlindSpotFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <opencv2/imgproc.hpp>

#include "link/WideVectorClones.h"
#include "orbisk/ProfilerParameters.h"
#include "profiler/LargeMatAllocator.h"
#include "profiler/ParameterReads.h"

namespace vantrel {
namespace orbisk {

namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr double kRadiansPerDegree = 0.017453292519943295;

struct LevelSettings {
  int window;  // columns of the local height range
  int step;    // columns between the values of the height range
  int scale;   // columns per tested column
  float factor;
};

LevelSettings levelSettings(int level) {
  switch (level) {
    case 0:
      return {90, 15, 4, 1.1f};
    case 1:
      return {100, 10, 2, 1.2f};
    case 2:
      return {150, 10, 1, 1.2f};
    default:
      return {100, 10, 2, 1.1f};
  }
}

// Points in the plane of profile position y and depth z.
struct PlanePoint {
  float y;
  float z;
};

struct Triangle {
  PlanePoint a, b, c;
};

// The rows that the point test of a triangle scans around row i: first .. last - 1. The reach
// is |B.y - C.y| / interval rows, truncated; NaN, negative and zero reaches scan nothing, and a
// reach beyond the map scans to its edge.
struct ScanRange {
  int first;
  int last;
};

ScanRange scanRange(const Triangle& t, int i, int rows, float interval, bool forward) {
  const float reach = std::trunc(std::fabs(t.b.y - t.c.y) / interval);
  const int n = reach > 0 ? (reach < static_cast<float>(rows) ? static_cast<int>(reach) : rows) : 0;
  if (forward) return {i + 1, static_cast<int>(std::min<int64_t>(rows, int64_t{i} + n))};
  return {std::max(0, i - n), i};
}

// True when P lies inside the triangle or on its border. A NaN coordinate makes every
// comparison false: such a point is never inside.
inline bool insideTriangle(const Triangle& t, float py, float pz) {
  const float s1 = (t.a.z - pz) * (t.a.y - t.b.y) - (t.a.y - py) * (t.a.z - t.b.z);
  const float s2 = (t.c.y - t.a.y) * (t.c.z - pz) - (t.c.y - py) * (t.c.z - t.a.z);
  const float s3 = (t.b.z - pz) * (t.b.y - t.c.y) - (t.b.y - py) * (t.b.z - t.c.z);
  const bool allNonNegative = (s1 >= 0) & (s2 >= 0) & (s3 >= 0);
  const bool allNonPositive = (s1 <= 0) & (s2 <= 0) & (s3 <= 0);
  return allNonNegative | allNonPositive;
}

// Whether a valid point of column j in the scanned rows lies inside the triangle of row i.
bool pointTest(const cv::Mat& m, int j, int i, const Triangle& t, float interval, bool forward) {
  const ScanRange range = scanRange(t, i, m.rows, interval, forward);
  for (int r = range.first; r < range.last; ++r) {
    if (insideTriangle(t, static_cast<float>(r) * interval, m.at<float>(r, j))) return true;
  }
  return false;
}

// The point tests of eight neighbouring columns of one row, run side by side: for each scanned
// row the eight points are tested at once. Each lane computes exactly what pointTest computes
// for its column; lanes whose row range does not hold the row ignore it.
constexpr int kLanes = 8;

struct TriangleLanes {
  Triangle triangle[kLanes];
  int first[kLanes];
  int last[kLanes];
};

// Bit l of the result: the test of lane l is true. columns points at the first lane's column
// in row 0 of the matrix; step is the matrix's row step in floats.
ORBISK_WIDE_VECTOR_CLONES
unsigned pointTestLanes(const float* columns, size_t step, const TriangleLanes& lanes,
                        float interval) {
  // The rows that any lane scans.
  int first = std::numeric_limits<int>::max(), last = 0;
  for (int l = 0; l < kLanes; ++l) {
    if (lanes.first[l] >= lanes.last[l]) continue;
    first = std::min(first, lanes.first[l]);
    last = std::max(last, lanes.last[l]);
  }
  float ay[kLanes], az[kLanes], by[kLanes], bz[kLanes], cy[kLanes], cz[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    ay[l] = lanes.triangle[l].a.y;
    az[l] = lanes.triangle[l].a.z;
    by[l] = lanes.triangle[l].b.y;
    bz[l] = lanes.triangle[l].b.z;
    cy[l] = lanes.triangle[l].c.y;
    cz[l] = lanes.triangle[l].c.z;
  }
  int found[kLanes] = {};
  for (int r = first; r < last; ++r) {
    const float* row = columns + static_cast<size_t>(r) * step;
    const float py = static_cast<float>(r) * interval;
    int all = 1;
    for (int l = 0; l < kLanes; ++l) {
      const float pz = row[l];
      const float s1 = (az[l] - pz) * (ay[l] - by[l]) - (ay[l] - py) * (az[l] - bz[l]);
      const float s2 = (cy[l] - ay[l]) * (cz[l] - pz) - (cy[l] - py) * (cz[l] - az[l]);
      const float s3 = (bz[l] - pz) * (by[l] - cy[l]) - (by[l] - py) * (bz[l] - cz[l]);
      const int inside = ((s1 >= 0) & (s2 >= 0) & (s3 >= 0)) | ((s1 <= 0) & (s2 <= 0) & (s3 <= 0));
      found[l] |= inside & (r >= lanes.first[l]) & (r < lanes.last[l]);
      all &= found[l];
    }
    if (all) break;
  }
  unsigned hits = 0;
  for (int l = 0; l < kLanes; ++l) hits |= static_cast<unsigned>(found[l] != 0) << l;
  return hits;
}

}  // namespace

BlindSpotFilterSettings blindSpotFilterSettingsFrom(int level, int moveDirection,
                                                    double measureAngleDeg, double interval) {
  BlindSpotFilterSettings settings;
  settings.measureAngleDeg = measureAngleDeg == 0 ? 30.0f : static_cast<float>(measureAngleDeg);
  settings.interval = interval == 0 ? 0.12f : static_cast<float>(interval / 1000);
  settings.moveDirection = moveDirection == 0;
  settings.level = level;
  return settings;
}

BlindSpotFilterSettings readBlindSpotFilterSettings(const UserSet* userSet) {
  const int level = readEnumOr(userSet, filters::BlindSpotFilteringLevel::name, 0);
  const int moveDirection = readEnumOr(userSet, filters::BlindSpotFilteringMoveDirection::name, 0);
  const double angle = readFloatOr(userSet, filters::BlindSpotFilteringMeasureAngle::name, 0);
  const double interval = readFloatOr(userSet, filters::BlindSpotFilteringInterval::name, 0);
  return blindSpotFilterSettingsFrom(level, moveDirection, angle, interval);
}

cv::Mat BlindSpotFilter::apply(const cv::Mat& depth) const {
  const LevelSettings level = levelSettings(settings.level);
  // out is written while full is read, so they are separate buffers; a float input serves as
  // full itself.
  cv::Mat out, full;
  if (depth.type() == CV_32FC1) {
    out = largeClone(depth);
    full = depth;
  } else {
    depth.convertTo(out, CV_32F);
    full = out.clone();
  }
  cv::Mat small;
  cv::resize(out, small, cv::Size(), 1.0 / level.scale, 1.0, cv::INTER_NEAREST);

  const float tangent = std::tan(static_cast<float>(settings.measureAngleDeg * kRadiansPerDegree));
  const float interval = settings.interval;
  const bool forward = settings.moveDirection;
  const int halfWindow = level.window / 2;
  const int smallColumns = small.cols;
  const int columns = full.cols;
  const int rows = small.rows;
  const size_t smallStep = small.step1();
  const size_t fullStep = full.step1();

  // Rows near steep features scan far more rows than the rest: small interleaved chunks keep
  // the threads evenly loaded.
#pragma omp parallel for schedule(static, 4)
  for (int i = 0; i < rows; ++i) {
    const float* smallRow = small.ptr<float>(i);
    const float* fullRow = full.ptr<float>(i);
    float* outRow = out.ptr<float>(i);
    const float y = static_cast<float>(i) * interval;
    // The columns of small are tested eight at a time; a lane without a valid value scans
    // nothing, and the last columns that fill no whole block are tested one by one.
    for (int x0 = 0; x0 < smallColumns; x0 += kLanes) {
      const int laneCount = std::min(kLanes, smallColumns - x0);
      TriangleLanes lanes;
      for (int l = 0; l < kLanes; ++l) {
        const int x = x0 + l;
        const float v = l < laneCount ? smallRow[x] : kNan;
        if (std::isnan(v)) {
          lanes.triangle[l] = Triangle{{y, v}, {y, v}, {y, v}};
          lanes.first[l] = lanes.last[l] = 0;
          continue;
        }
        // The local height range around x.
        float lowest = v, highest = v;
        const int last = std::min(smallColumns - 1, x + halfWindow);
        for (int k = std::max(0, x - halfWindow); k <= last; k += level.step) {
          const float value = smallRow[k];
          if (std::isnan(value)) continue;
          lowest = std::min(lowest, value);
          highest = std::max(highest, value);
        }
        const float g = (highest - lowest) * level.factor;
        const float reachY = forward ? y + g * tangent : y - g * tangent;
        lanes.triangle[l] = Triangle{{y, v}, {y, v - g}, {reachY, v - g}};
        const ScanRange range = scanRange(lanes.triangle[l], i, rows, interval, forward);
        lanes.first[l] = range.first;
        lanes.last[l] = range.last;
      }
      unsigned hits = 0;
      if (laneCount == kLanes) {
        hits = pointTestLanes(small.ptr<float>(0) + x0, smallStep, lanes, interval);
      } else {
        for (int l = 0; l < laneCount; ++l) {
          if (lanes.first[l] < lanes.last[l] &&
              pointTest(small, x0 + l, i, lanes.triangle[l], interval, forward)) {
            hits |= 1u << l;
          }
        }
      }
      for (int l = 0; l < laneCount; ++l) {
        if (!(hits & (1u << l))) continue;
        const Triangle& triangle = lanes.triangle[l];
        const int c = (x0 + l) * level.scale;
        outRow[c] = kNan;
        const int from = std::max(0, c - (level.scale - 1));
        const int to = std::min(columns - 1, c + (level.scale - 1));
        // The columns around the hit, tested with its triangle, side by side when they fit in
        // one block of lanes inside the row.
        unsigned around = 0;
        if (from + kLanes <= columns && to - from < kLanes) {
          const ScanRange range = scanRange(triangle, i, rows, interval, forward);
          TriangleLanes neighbours;
          for (int k = 0; k < kLanes; ++k) {
            const int j = from + k;
            const bool tested = j <= to && j != c && !std::isnan(fullRow[j]);
            neighbours.triangle[k] = triangle;
            neighbours.first[k] = tested ? range.first : 0;
            neighbours.last[k] = tested ? range.last : 0;
          }
          around = pointTestLanes(full.ptr<float>(0) + from, fullStep, neighbours, interval);
        } else {
          for (int j = from; j <= to; ++j) {
            if (j == c || std::isnan(fullRow[j])) continue;
            if (pointTest(full, j, i, triangle, interval, forward)) around |= 1u << (j - from);
          }
        }
        for (int j = from; j <= to; ++j) {
          if (!(around & (1u << (j - from)))) continue;
#pragma omp critical(orbisk_blind_spot_marks)
          outRow[j] = kNan;
        }
      }
    }
  }
  return out;
}

}  // namespace orbisk
}  // namespace vantrel
