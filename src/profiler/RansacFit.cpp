/*
 * Fits a line or a plane by random sampling: each fit seeds its own generator, copies the judged
 * points into separate coordinate arrays, then repeatedly draws a sample, derives a candidate from
 * it and counts the inliers. A candidate replaces the stored result only when it beats the best of
 * the same call, and one that covers every judged point ends the loop early. The seed override is
 * the one piece of state that fits share, and a mutex guards it.
 */
#include "profiler/RansacFit.h"

#include <cfloat>
#include <chrono>
#include <cmath>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <random>

#include "link/WideVectorClones.h"

namespace vantrel {
namespace orbisk {

namespace {

// The seed that tests pin; process-wide, so that fits running on worker threads see it too.
std::mutex seedOverrideMutex;
std::optional<uint32_t> seedOverride;

constexpr int kLineEvaluationLimit = 400;
constexpr int kPlaneEvaluationLimit = 100000;

// Draws indices 0 .. count - 1 uniformly, with replacement.
class IndexSource {
 public:
  // The range 0 to count - 1 needs a count of at least 1, which both fits ensure by returning
  // early when there are no points.
  explicit IndexSource(int count) : generator(ransacSeed()), distribution(0, count - 1) {}
  int next() { return distribution(generator); }

 private:
  std::mt19937 generator;
  std::uniform_int_distribution<int> distribution;
};

// Points closer than threshold (vertically) to the line y = k * x + b.
ORBISK_WIDE_VECTOR_CLONES
int countLineInliers(const float* __restrict xs, const float* __restrict ys, int count, float k,
                     float b, float threshold) {
  int inliers = 0;
  // The comparison adds 0 or 1 without a branch, which suits a vector loop; a NaN residual
  // compares false and adds nothing.
  for (int i = 0; i < count; ++i) inliers += threshold > std::fabs(k * xs[i] + b - ys[i]);
  return inliers;
}

// Points closer than threshold to the plane n . p + offset = 0 (a NaN residual never counts).
ORBISK_WIDE_VECTOR_CLONES
int countPlaneInliers(const float* __restrict xs, const float* __restrict ys,
                      const float* __restrict zs, int count, const float* normal, float offset,
                      float threshold) {
  const float a = normal[0], b = normal[1], c = normal[2];
  int inliers = 0;
  for (int i = 0; i < count; ++i) {
    inliers += threshold > std::fabs(a * xs[i] + b * ys[i] + c * zs[i] + offset);
  }
  return inliers;
}

}  // namespace

bool fitLineSlopeIntercept(const std::vector<cv::Point2f>& points, float& k, float& b) {
  cv::Vec4f line;
  cv::fitLine(points, line, cv::DIST_L2, 0, 0.01, 0.01);
  const float vx = line[0], vy = line[1], x0 = line[2], y0 = line[3];
  if (std::fabs(vx) <= FLT_EPSILON) return false;
  k = vy / vx;
  // The line passes through (x0, y0), so b = y0 - k * x0. Direction (0.6, 0.8) through (3, 5)
  // gives k = 1.33 and b = (3 - 2.4) / 0.6 = 1.
  b = (y0 * vx - vy * x0) / vx;
  return true;
}

RansacSeedOverride::RansacSeedOverride(uint32_t seed) {
  std::lock_guard<std::mutex> lock(seedOverrideMutex);
  previous = seedOverride;
  seedOverride = seed;
}

RansacSeedOverride::~RansacSeedOverride() {
  std::lock_guard<std::mutex> lock(seedOverrideMutex);
  // Nested overrides must end in reverse order of creation, since each puts back the value it
  // found.
  seedOverride = previous;
}

uint32_t ransacSeed() {
  {
    std::lock_guard<std::mutex> lock(seedOverrideMutex);
    if (seedOverride) return *seedOverride;
  }
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
  const auto ticks =
      std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch());
  // The cast keeps the low 32 bits, so the seed wraps around about every 429 seconds.
  return static_cast<uint32_t>(ticks.count());
}

std::vector<int> ransacEvaluationSubset(int count, int limit) {
  std::vector<int> subset;
  if (count <= 0) return subset;
  const float ratio = static_cast<float>(limit) / static_cast<float>(count);
  if (ratio <= 0 || ratio > 1) {
    subset.resize(count);
    for (int i = 0; i < count; ++i) subset[i] = i;
    return subset;
  }
  // Rounding down lets the subset exceed the limit, though it stays below twice that: 1000 points
  // with limit 400 give ratio 0.4, step 2 and 500 indices, from 0 to 998.
  const int step = static_cast<int>(std::floor(1.0f / ratio));
  const int taken = count / step;
  subset.resize(taken);
  for (int i = 0; i < taken; ++i) subset[i] = i * step;
  return subset;
}

void RansacLineFitter::fit(const std::vector<cv::Point2f>& points) {
  if (points.empty()) return;
  const int count = static_cast<int>(points.size());
  IndexSource indices(count);
  const std::vector<int> subset = ransacEvaluationSubset(count, kLineEvaluationLimit);
  // The judged points side by side, so that the inlier count runs as a vector loop.
  const int judged = static_cast<int>(subset.size());
  std::vector<float> xs(judged), ys(judged);
  for (int i = 0; i < judged; ++i) {
    xs[i] = points[subset[i]].x;
    ys[i] = points[subset[i]].y;
  }
  int best = 0;
  std::vector<cv::Point2f> sample(sampleSize);
  for (int iteration = 0; iteration < iterations; ++iteration) {
    for (cv::Point2f& point : sample) point = points[indices.next()];
    // A vertical sample leaves both values untouched, so they must start at 0 for the count below
    // to be defined.
    float candidateK = 0, candidateB = 0;
    fitLineSlopeIntercept(sample, candidateK, candidateB);
    const int inliers =
        countLineInliers(xs.data(), ys.data(), judged, candidateK, candidateB, threshold);
    // The strict comparison keeps the earliest of equally good candidates and never accepts one
    // without inliers.
    if (inliers > best) {
      best = inliers;
      k = candidateK;
      b = candidateB;
      if (inliers == judged) break;
    }
  }
}

void RansacPlaneFitter::fit(const cv::Mat& points) {
  CV_Assert(points.type() == CV_32FC1 && points.cols == 3);
  if (points.rows == 0) return;
  const int count = points.rows;
  IndexSource indices(count);
  const std::vector<int> subset = ransacEvaluationSubset(count, kPlaneEvaluationLimit);
  const int judged = static_cast<int>(subset.size());
  std::vector<float> xs(judged), ys(judged), zs(judged);
  for (int i = 0; i < judged; ++i) {
    const float* p = points.ptr<float>(subset[i]);
    xs[i] = p[0];
    ys[i] = p[1];
    zs[i] = p[2];
  }
  float bestRatio = 0;
  cv::Mat sample(sampleSize, 3, CV_32F);
  for (int iteration = 0; iteration < iterations; ++iteration) {
    bool sampleHasNan = false;
    for (int row = 0; row < sampleSize; ++row) {
      points.row(indices.next()).copyTo(sample.row(row));
      const float* p = sample.ptr<float>(row);
      sampleHasNan = sampleHasNan || std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2]);
    }
    // A NaN in the sample makes the whole candidate plane NaN, which counts no inlier.
    if (sampleHasNan) continue;
    cv::PCA pca(sample, cv::noArray(), cv::PCA::DATA_AS_ROW, 3);
    // PCA sorts its eigenvectors by falling variance, so the last of the three rows is the normal.
    // It has unit length, which makes the residuals perpendicular distances.
    const float* normal = pca.eigenvectors.ptr<float>(2);
    const float* mean = pca.mean.ptr<float>(0);
    // This puts the plane through the sample's mean: normal (0, 0, 1) and mean (1, 2, 5) give
    // offset -5, so a point at z = 5.1 has residual 0.1 and counts.
    const float offset = -(normal[0] * mean[0] + normal[1] * mean[1] + normal[2] * mean[2]);
    const int inliers =
        countPlaneInliers(xs.data(), ys.data(), zs.data(), judged, normal, offset, threshold);
    const float ratio = static_cast<float>(inliers) / static_cast<float>(judged);
    if (ratio > bestRatio) {
      a = normal[0];
      b = normal[1];
      c = normal[2];
      d = offset;
      bestRatio = ratio;
      // A judged point with a NaN coordinate rules out this exit, and all iterations then run.
      if (inliers == judged) break;
    }
  }
}

}  // namespace orbisk
}  // namespace vantrel
