#include "profiler/NoiseRemoval.h"

#include <omp.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "link/WideVectorClones.h"
#include "profiler/LargeMatAllocator.h"

namespace vantrel {
namespace orbisk {

namespace {

constexpr int kThreads = 4;
// The window: radius 4, 9 x 9 cells.
constexpr int kWindowRadius = 4;
constexpr int kWindowSide = 2 * kWindowRadius + 1;
// The tables reach out to this many sigmas; farther points get weight 0.
constexpr float kSigmaCutOff = 3;
constexpr double kSqrtTwoPi = 2.5066282746310002;
constexpr double kMinWeight = 1e-8;

struct RowContext {
  const float* const* windowRows;  // the 9 padded rows around the centre row
  const float* centre;             // the centre row
  const float* cellWeights;        // the space weight of each window cell, row by row
  const float* rangeLut;
  float rangeThreshold;  // n * sigmaRange
  float rangeDivisor;    // N / (n * sigmaRange)
  int first;             // first and one past the last centre column
  int last;
};

// Accumulates the weighted sums of the centres first .. last - 1 of one padded row. For every
// centre the window cells are visited in the same order (window rows top to bottom, columns left
// to right), so each output is the same float sum as a centre-by-centre loop would give; only
// the centres run side by side, which lets the compiler vectorise across columns.
//
// A NaN neighbour is skipped by adding +0 in its place: it gets range weight 0 (its difference
// is NaN) and stands as depth 0, and a sum that started at +0 never becomes -0, so adding +0
// leaves it unchanged bit for bit. When every distance below the cut-off maps to table entry 0
// (range sigmas below about 1.886), the lookup reduces to a choice between that entry and 0.
template <bool kSingleEntry>
inline void accumulateBlock(const RowContext& row, int first, int last, float* __restrict sums,
                            float* __restrict weights) {
  for (int x = first; x < last; ++x) {
    sums[x] = 0;
    weights[x] = 0;
  }
  const float* __restrict centre = row.centre;
  const float* __restrict lut = row.rangeLut;
  const float lut0 = lut[0];
  const float threshold = row.rangeThreshold;
  const float divisor = row.rangeDivisor;
  for (int dy = 0; dy < kWindowSide; ++dy) {
    const float* __restrict neighbours = row.windowRows[dy] - kWindowRadius;
    float spaceWeights[kWindowSide];
    for (int dx = 0; dx < kWindowSide; ++dx) {
      spaceWeights[dx] = row.cellWeights[dy * kWindowSide + dx];
    }
    // The nine cells of one window row are added in a register per centre.
    for (int x = first; x < last; ++x) {
      const float c = centre[x];
      float sum = sums[x], weight = weights[x];
#pragma GCC unroll 9
      for (int dx = 0; dx < kWindowSide; ++dx) {
        const float raw = neighbours[x + dx];
        const float difference = std::fabs(raw - c);
        const bool near = difference < threshold;  // false for a NaN difference
        float rangeWeight;
        if (kSingleEntry) {
          rangeWeight = near ? lut0 : 0.0f;
        } else {
          rangeWeight = near ? lut[static_cast<int>(difference / divisor)] : 0.0f;
        }
        const float d = raw == raw ? raw : 0.0f;
        sum += rangeWeight * d * spaceWeights[dx];
        weight += spaceWeights[dx] * rangeWeight;
      }
      sums[x] = sum;
      weights[x] = weight;
    }
  }
}

ORBISK_WIDE_VECTOR_CLONES
void accumulateBlockSingleEntry(const RowContext& row, int first, int last, float* sums,
                                float* weights) {
  accumulateBlock<true>(row, first, last, sums, weights);
}

ORBISK_WIDE_VECTOR_CLONES
void accumulateBlockFullTable(const RowContext& row, int first, int last, float* sums,
                              float* weights) {
  accumulateBlock<false>(row, first, last, sums, weights);
}

// Columns per block: the block's window rows and sums stay in the first-level cache while the
// 81 cells pass over them.
constexpr int kBlockColumns = 256;

// value when keep is true, else +0: a bit mask rather than a choice, so that the compiler sees
// no conditional arithmetic (which it would not vectorise without masked instructions) and
// adds every cell.
inline float keptOrPositiveZero(bool keep, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  bits &= 0u - static_cast<uint32_t>(keep);
  float kept;
  std::memcpy(&kept, &bits, sizeof kept);
  return kept;
}

// accumulateBlock<true> for window rows without infinities, with less work per cell. There a
// cell whose depth is not near the centre's adds 0 * D * H = +-0 (D finite or, for a NaN,
// taken as 0), which leaves the sums unchanged, so it may add nothing instead; a near cell adds
// (lut0 * D) * H and lut0 * H, whose first factor depends on the cell's value only and is
// computed once per value and window row instead of once per centre.
ORBISK_WIDE_VECTOR_CLONES
void accumulateBlockNearOnly(const RowContext& row, int first, int last, float* __restrict sums,
                             float* __restrict weights) {
  for (int x = first; x < last; ++x) {
    sums[x] = 0;
    weights[x] = 0;
  }
  const float* __restrict centre = row.centre;
  const float lut0 = row.rangeLut[0];
  const float threshold = row.rangeThreshold;
  const int span = last - first + 2 * kWindowRadius;
  float scaled[kBlockColumns + 2 * kWindowRadius];
  for (int dy = 0; dy < kWindowSide; ++dy) {
    const float* __restrict neighbours = row.windowRows[dy] + first - kWindowRadius;
    for (int k = 0; k < span; ++k) scaled[k] = lut0 * neighbours[k];
    float spaceWeights[kWindowSide], nearWeights[kWindowSide];
    for (int dx = 0; dx < kWindowSide; ++dx) {
      spaceWeights[dx] = row.cellWeights[dy * kWindowSide + dx];
      nearWeights[dx] = spaceWeights[dx] * lut0;
    }
    for (int i = 0; i < last - first; ++i) {
      const float c = centre[first + i];
      float sum = sums[first + i], weight = weights[first + i];
#pragma GCC unroll 9
      for (int dx = 0; dx < kWindowSide; ++dx) {
        const bool near = std::fabs(neighbours[i + dx] - c) < threshold;  // false for NaN
        sum += keptOrPositiveZero(near, scaled[i + dx] * spaceWeights[dx]);
        weight += keptOrPositiveZero(near, nearWeights[dx]);
      }
      sums[first + i] = sum;
      weights[first + i] = weight;
    }
  }
}

// Whether any of the count values is an infinity.
bool containsInfinity(const float* values, int count) {
  bool found = false;
  for (int i = 0; i < count; ++i) found |= std::fabs(values[i]) == HUGE_VALF;
  return found;
}

// finite: no window row holds an infinity.
void accumulateRow(const RowContext& row, bool singleEntry, bool finite, float* sums,
                   float* weights) {
  for (int first = row.first; first < row.last; first += kBlockColumns) {
    const int last = std::min(row.last, first + kBlockColumns);
    if (singleEntry && finite) {
      accumulateBlockNearOnly(row, first, last, sums, weights);
    } else if (singleEntry) {
      accumulateBlockSingleEntry(row, first, last, sums, weights);
    } else {
      accumulateBlockFullTable(row, first, last, sums, weights);
    }
  }
}

}  // namespace

std::array<float, DepthBilateralFilter::kLutSize> gaussianTable(float sigma) {
  constexpr int size = DepthBilateralFilter::kLutSize;
  std::array<float, size> table{};
  if (std::fabs(sigma) <= FLT_EPSILON) return table;
  for (int i = 0; i < size; ++i) {
    const float d = (sigma * kSigmaCutOff) * static_cast<float>(i) / static_cast<float>(size);
    const float exponent = -(d * d) / (2 * sigma * sigma);
    const float e = std::exp(exponent);
    table[i] = static_cast<float>(static_cast<double>(e) / (kSqrtTwoPi * sigma));
  }
  return table;
}

DepthBilateralFilter::DepthBilateralFilter(float sigmaRangeValue, float spaceScale) {
  const float space = 4 * spaceScale;
  sigmaSpace = space > 0 ? space : 4.0f;
  sigmaRange = sigmaRangeValue > 0 ? sigmaRangeValue : 0.2f;
  spaceLut = gaussianTable(sigmaSpace);
  rangeLut = gaussianTable(sigmaRange);
}

bool DepthBilateralFilter::parametersAccepted() const {
  // The constructor makes both sigmas positive.
  const float entries = static_cast<float>(kLutSize);
  // The largest table index that a distance below n * sigma can reach.
  for (float sigma : {sigmaRange, sigmaSpace}) {
    const float reach = kSigmaCutOff * sigma;
    if (reach / (entries / reach) >= entries - 1) return false;
  }
  return true;
}

cv::Mat DepthBilateralFilter::apply(const cv::Mat& depth) const {
  CV_Assert(depth.type() == CV_32FC1);
  if (!parametersAccepted()) return cv::Mat();
  const int rows = depth.rows, cols = depth.cols;
  const int paddedRows = rows + 2 * kWindowRadius, paddedCols = cols + 2 * kWindowRadius;
  // The map with a border of radius zeros on every side, and the output of the same size.
  cv::Mat padded = newLargeMat(paddedRows, paddedCols, CV_32F);
  cv::Mat out = newLargeMat(paddedRows, paddedCols, CV_32F);

  // The space weight of each window cell (by its pixel distance from the centre), looked up once.
  const int side = kWindowSide;
  const float spaceReach = kSigmaCutOff * sigmaSpace;
  const float spaceDivisor = static_cast<float>(kLutSize) / spaceReach;
  std::vector<float> cellWeights(side * side);
  for (int j = 0; j < side; ++j) {
    for (int k = 0; k < side; ++k) {
      const double dj = j - kWindowRadius, dk = k - kWindowRadius;
      const float e = static_cast<float>(std::sqrt(dj * dj + dk * dk));
      cellWeights[j * side + k] =
          e >= spaceReach ? 0.0f : spaceLut[static_cast<int>(e / spaceDivisor)];
    }
  }
  const float rangeReach = kSigmaCutOff * sigmaRange;
  const float rangeDivisor = static_cast<float>(kLutSize) / rangeReach;
  // Differences lie below rangeReach, so their table index stays 0 when this one is.
  const bool singleEntry = static_cast<int>(std::nextafter(rangeReach, 0.0f) / rangeDivisor) == 0;

  omp_set_num_threads(kThreads);
  const int threads = omp_get_max_threads();
  // Every buffer is allocated here, so nothing inside the parallel region can throw.
  std::vector<float> scratch(static_cast<size_t>(threads) * 2 * paddedCols);
  std::vector<const float*> windowRows(static_cast<size_t>(threads) * side);
  std::vector<char> rowHasInfinity(paddedRows, 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();

#pragma omp parallel
  {
    // The padded copy and the output's border, row by row on the same threads.
#pragma omp for schedule(static)
    for (int r = 0; r < paddedRows; ++r) {
      float* target = padded.ptr<float>(r);
      float* outRow = out.ptr<float>(r);
      const int y = r - kWindowRadius;
      if (y < 0 || y >= rows) {
        std::fill(target, target + paddedCols, 0.0f);
        std::fill(outRow, outRow + paddedCols, nan);
        continue;
      }
      const float* source = depth.ptr<float>(y);
      std::fill(target, target + kWindowRadius, 0.0f);
      std::copy(source, source + cols, target + kWindowRadius);
      std::fill(target + kWindowRadius + cols, target + paddedCols, 0.0f);
      rowHasInfinity[r] = containsInfinity(source, cols);
      std::fill(outRow, outRow + kWindowRadius, nan);
      std::fill(outRow + kWindowRadius + cols, outRow + paddedCols, nan);
    }

#pragma omp for schedule(static)
    for (int y = kWindowRadius; y < paddedRows - kWindowRadius; ++y) {
      const int thread = omp_get_thread_num();
      float* sums = scratch.data() + static_cast<size_t>(thread) * 2 * paddedCols;
      float* weights = sums + paddedCols;
      const float** window = windowRows.data() + static_cast<size_t>(thread) * side;
      bool finite = true;
      for (int dy = 0; dy < side; ++dy) {
        window[dy] = padded.ptr<float>(y - kWindowRadius + dy);
        finite = finite && !rowHasInfinity[y - kWindowRadius + dy];
      }
      RowContext row{window,     padded.ptr<float>(y), cellWeights.data(), rangeLut.data(),
                     rangeReach, rangeDivisor,         kWindowRadius,      kWindowRadius + cols};
      accumulateRow(row, singleEntry, finite, sums, weights);
      const float* centre = row.centre;
      float* target = out.ptr<float>(y);
      for (int x = row.first; x < row.last; ++x) {
        target[x] = std::isnan(centre[x])                           ? nan
                    : static_cast<double>(weights[x]) <= kMinWeight ? 0.0f
                                                                    : sums[x] / weights[x];
      }
    }
  }
  return out(cv::Rect(kWindowRadius, kWindowRadius, cols, rows));
}

}  // namespace orbisk
}  // namespace vantrel
