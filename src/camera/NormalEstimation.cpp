/*
 * Estimates a normal for each point of an organised cloud and writes it beside the point's
 * coordinates. Both public overloads run one template, which clips a window around each pixel and
 * passes it to the plane fit. The fit gathers sums over the usable neighbours, builds their
 * covariance and takes its direction of least spread. Rows are processed in parallel: they only
 * read the input, and each writes its own output elements.
 */
#include "camera/NormalEstimation.h"

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "camera/UninitializedArray.h"

namespace vantrel {
namespace orbisk {
namespace {

// Overloads picked by point type let the one template serve plain and coloured clouds; for plain
// ones this does nothing.
void copyColour(const PointXYZ&, PointXYZWithNormals&) {}
void copyColour(const PointXYZBGR& in, PointXYZBGRWithNormals& out) {
  out.b = in.b;
  out.g = in.g;
  out.r = in.r;
}

void clearColour(PointXYZWithNormals&) {}
void clearColour(PointXYZBGRWithNormals& out) {
  out.b = 0;
  out.g = 0;
  out.r = 0;
}

// The normal of the plane fitted to the neighbours of (row, col), or (0, 0, 0) with fewer than
// three neighbours.
template <typename In>
void fitNormal(const In* points, int64_t width, int64_t rowFirst, int64_t rowLast, int64_t colFirst,
               int64_t colLast, double z0, double threshold, float normal[3]) {
  int32_t n = 0;
  double sx = 0, sy = 0, sz = 0, sxx = 0, sxy = 0, sxz = 0, syy = 0, syz = 0, szz = 0;
  for (int64_t r = rowFirst; r <= rowLast; ++r) {
    const In* row = points + r * width;
    for (int64_t c = colFirst; c <= colLast; ++c) {
      const In& q = row[c];
      const double z = q.z;
      // Both tests are negated so that a NaN depth fails them and is skipped. With z0 = 1000 and
      // threshold 5, a depth of 1004 counts and 1005 does not. A centre at depth 0 is not its own
      // neighbour.
      if (!(std::fabs(z) > DBL_EPSILON) || !(std::fabs(z - z0) < threshold)) continue;
      const double x = q.x, y = q.y;
      ++n;
      sx += x;
      sy += y;
      sz += z;
      sxx += x * x;
      sxy += x * y;
      sxz += x * z;
      syy += y * y;
      syz += y * z;
      szz += z * z;
    }
  }
  normal[0] = normal[1] = normal[2] = 0;
  // Fewer than three points define no plane; the zeros just written are then the result.
  if (n < 3) return;
  const double mx = sx / n, my = sy / n, mz = sz / n;
  Eigen::Matrix3d covariance;
  // Mean of products minus product of means, which needs only one pass over the window: depths 1,
  // 2, 3 give 14/3 - 4 = 0.667.
  const double cxx = sxx / n - mx * mx, cxy = sxy / n - mx * my, cxz = sxz / n - mx * mz;
  const double cyy = syy / n - my * my, cyz = syz / n - my * mz, czz = szz / n - mz * mz;
  covariance << cxx, cxy, cxz, cxy, cyy, cyz, cxz, cyz, czz;
  Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver;
  solver.computeDirect(covariance, Eigen::ComputeEigenvectors);
  // Eigen sorts the eigenvalues in increasing order, so column 0 is the direction in which the
  // neighbours spread least, the plane's normal.
  const Eigen::Vector3d smallest = solver.eigenvectors().col(0);
  float nx = static_cast<float>(smallest(0));
  float ny = static_cast<float>(smallest(1));
  float nz = static_cast<float>(smallest(2));
  // An eigenvector's sign is arbitrary; flipping gives neighbouring points a consistent side, (0,
  // 0, 1) becoming (0, 0, -1).
  if (nz > 0) {
    nx = -nx;
    ny = -ny;
    nz = -nz;
  }
  const float s = nx * nx + ny * ny + nz * nz;
  // Keeps a zero or NaN vector from being divided by its length.
  if (s > 0) {
    const float length = std::sqrt(s);
    nx /= length;
    ny /= length;
    nz /= length;
  }
  normal[0] = nx;
  normal[1] = ny;
  normal[2] = nz;
}

template <typename In, typename Out>
void estimateNormalsImpl(const Array2D<In>& in, Array2D<Out>& out, float threshold, int radius) {
  if (in.isEmpty()) return;
  // A new output is constructed element by element inside the parallel loop (see below) rather
  // than default-filled by this thread first; an output of the right size is reused as it is.
  const bool fresh = out.isEmpty() || out.width() != in.width() || out.height() != in.height();
  // The new storage holds no constructed elements yet, so the loop below has to construct every
  // one, including those of invalid points.
  if (fresh) {
    out =
        Array2D<Out>(in.width(), in.height(), allocateUninitialized<Out>(in.width(), in.height()));
  }
  const int64_t width = static_cast<int64_t>(in.width());
  const int64_t height = static_cast<int64_t>(in.height());
  // 64-bit window arithmetic: no overflow for any radius; a negative radius gives empty windows.
  const int64_t reach = radius;
  const double limit = threshold;
  const In* points = in.data();
  Out* result = out.data();
  const float nan = std::numeric_limits<float>::quiet_NaN();
#pragma omp parallel for schedule(static)
  for (int64_t r = 0; r < height; ++r) {
    // Windows are clipped at the borders, not padded: with radius 3 the corner point sees rows and
    // columns 0 to 3, at most 16 points.
    const int64_t rowFirst = std::max<int64_t>(0, r - reach);
    const int64_t rowLast = std::min<int64_t>(height - 1, r + reach);
    for (int64_t c = 0; c < width; ++c) {
      const In& p = points[r * width + c];
      // Fresh elements are constructed here, before either branch assigns to them; reused ones are
      // overwritten field by field.
      Out& q = fresh ? *new (result + r * width + c) Out() : result[r * width + c];
      // Only NaN marks a point invalid here. One at depth 0 keeps its coordinates and still gets a
      // fit from its neighbours.
      if (std::isnan(p.z)) {
        q.x = q.y = q.z = nan;
        q.nx = q.ny = q.nz = nan;
        clearColour(q);
        continue;
      }
      float normal[3];
      fitNormal(points, width, rowFirst, rowLast, std::max<int64_t>(0, c - reach),
                std::min<int64_t>(width - 1, c + reach), p.z, limit, normal);
      q.x = p.x;
      q.y = p.y;
      q.z = p.z;
      q.nx = normal[0];
      q.ny = normal[1];
      q.nz = normal[2];
      copyColour(p, q);
    }
  }
}

}  // namespace

// The threshold is compared with differences of depth, so it must be in the same unit as the
// cloud.
float normalThresholdFor(CoordinateUnit unit) {
  return unit == CoordinateUnit::Meter ? kNormalThreshold * 0.001f : kNormalThreshold;
}

void estimateNormals(const Array2D<PointXYZ>& in, Array2D<PointXYZWithNormals>& out,
                     float threshold, int radius) {
  estimateNormalsImpl(in, out, threshold, radius);
}

void estimateNormals(const Array2D<PointXYZBGR>& in, Array2D<PointXYZBGRWithNormals>& out,
                     float threshold, int radius) {
  estimateNormalsImpl(in, out, threshold, radius);
}

}  // namespace orbisk
}  // namespace vantrel
