#include "profiler/BlindSpotFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <opencv2/imgproc.hpp>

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

class PointTest {
 public:
  PointTest(float interval, bool moveDirection) : interval(interval), forward(moveDirection) {}

  // True when a valid point of the scanned rows of column j lies inside the triangle or on its
  // border. The rows scanned are those within |B.y - C.y| / interval of row i, on the side of
  // the move direction.
  bool operator()(const cv::Mat& m, int j, int i, const Triangle& t) const {
    const float reach = std::trunc(std::fabs(t.b.y - t.c.y) / interval);
    // NaN, negative or non-positive reaches scan nothing; more than the map scans the map.
    const int64_t rows = m.rows;
    const int64_t n =
        reach > 0 ? (reach < static_cast<float>(rows) ? static_cast<int64_t>(reach) : rows) : 0;
    int64_t first, last;  // rows first .. last - 1
    if (forward) {
      first = i + 1;
      last = std::min(rows, i + n);
    } else {
      first = std::max<int64_t>(0, i - n);
      last = i;
    }
    for (int64_t r = first; r < last; ++r) {
      const float w = m.at<float>(static_cast<int>(r), j);
      if (std::isnan(w)) continue;
      const PlanePoint p{static_cast<float>(r) * interval, w};
      const float s1 = (t.a.z - p.z) * (t.a.y - t.b.y) - (t.a.y - p.y) * (t.a.z - t.b.z);
      const float s2 = (t.c.y - t.a.y) * (t.c.z - p.z) - (t.c.y - p.y) * (t.c.z - t.a.z);
      const float s3 = (t.b.z - p.z) * (t.b.y - t.c.y) - (t.b.y - p.y) * (t.b.z - t.c.z);
      if ((s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0)) return true;
    }
    return false;
  }

 private:
  float interval;
  bool forward;
};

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
  const int level = readEnumOr(userSet, "BlindSpotFilteringLevel", 0);
  const int moveDirection = readEnumOr(userSet, "BlindSpotFilteringMoveDirection", 0);
  const double angle = readFloatOr(userSet, "BlindSpotFilteringMeasureAngleDegree", 0);
  const double interval = readFloatOr(userSet, "BlindSpotFilteringInterval", 0);
  return blindSpotFilterSettingsFrom(level, moveDirection, angle, interval);
}

cv::Mat BlindSpotFilter::apply(const cv::Mat& depth) const {
  const LevelSettings level = levelSettings(settings.level);
  cv::Mat out;
  depth.convertTo(out, CV_32F);
  const cv::Mat full = out.clone();
  cv::Mat small;
  cv::resize(out, small, cv::Size(), 1.0 / level.scale, 1.0, cv::INTER_NEAREST);

  const float tangent = std::tan(static_cast<float>(settings.measureAngleDeg * kRadiansPerDegree));
  const float interval = settings.interval;
  const bool forward = settings.moveDirection;
  const PointTest pointTest(interval, forward);
  const int halfWindow = level.window / 2;
  const int smallColumns = small.cols;
  const int columns = full.cols;

#pragma omp parallel for schedule(static)
  for (int i = 0; i < small.rows; ++i) {
    const float* smallRow = small.ptr<float>(i);
    const float* fullRow = full.ptr<float>(i);
    float* outRow = out.ptr<float>(i);
    for (int x = 0; x < smallColumns; ++x) {
      const float v = smallRow[x];
      if (std::isnan(v)) continue;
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
      const float y = static_cast<float>(i) * interval;
      const float reachY = forward ? y + g * tangent : y - g * tangent;
      const Triangle triangle{{y, v}, {y, v - g}, {reachY, v - g}};
      if (!pointTest(small, x, i, triangle)) continue;
      const int c = x * level.scale;
      outRow[c] = kNan;
      const int from = std::max(0, c - (level.scale - 1));
      const int to = std::min(columns - 1, c + (level.scale - 1));
      for (int j = from; j <= to; ++j) {
        if (j == c || std::isnan(fullRow[j])) continue;
        if (pointTest(full, j, i, triangle)) {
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
