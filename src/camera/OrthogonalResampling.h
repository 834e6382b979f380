#pragma once

// The re-projection of an organised point cloud onto a regular x-y grid of its own size at the
// scale of its farthest point, behind the orthogonal depth maps of the current interface (empty
// cells NaN) and the legacy one (empty cells 0).
//
// Thread safety: no state; runs serially on the caller's thread.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vantrel {
namespace orbisk {

// Resamples the width x height points onto a grid of width x height cells: cell (row, col)
// stands for x = xOffset + col * xScale, y = yOffset + row * yScale and gets the smallest z of
// the points whose 2 x 2 cell footprint covers it, emptyDepth when none does.
//
// False, writing nothing, for a zero focal length or no points (null). Otherwise sizeOutput()
// sizes the output and returns its cells (Cell, the depth in its member Depth); false after
// writing both scales (0) when no point has a positive depth, leaving the cells as sized.
//
// GridExtent is the type in which grid positions are compared with the grid's width and height
// (float or double: the two differ only beyond 2^24 cells a row or column). Lens is any record
// with fx, fy, cx and cy; Point any with float x, y and z.
template <typename GridExtent, typename Cell, float Cell::*Depth, typename Lens, typename Point,
          typename SizeOutput>
bool resampleOrthogonally(const Lens& lens, const Point* points, uint64_t width, uint64_t height,
                          float emptyDepth, SizeOutput sizeOutput, double& xScale, double& yScale,
                          double& xOffset, double& yOffset) {
  if (std::fabs(lens.fx) <= DBL_EPSILON || std::fabs(lens.fy) <= DBL_EPSILON || points == nullptr) {
    return false;
  }
  Cell* cells = sizeOutput();
  const uint64_t count = width * height;

  float maxZ = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const float z = points[i].z;
    if (!std::isnan(z) && !(maxZ > z)) maxZ = z;
  }
  xScale = maxZ / lens.fx;
  yScale = maxZ / lens.fy;
  if (xScale == 0 || yScale == 0) return false;
  xOffset = -lens.cx * xScale;
  yOffset = -lens.cy * yScale;

  // Each cell keeps the running minimum of the depths that reach it, which is the smallest
  // element of the list of points that would otherwise be collected per cell; NaN marks a cell
  // that none has reached yet (a point's depth is never NaN here).
  const float kUnreached = std::numeric_limits<float>::quiet_NaN();
  for (uint64_t i = 0; i < count; ++i) cells[i].*Depth = kUnreached;
  const auto columns = static_cast<GridExtent>(width);
  const auto rows = static_cast<GridExtent>(height);
  for (uint64_t i = 0; i < count; ++i) {
    const Point& p = points[i];
    if (!(std::fabs(p.z) > FLT_EPSILON)) continue;  // also skips NaN
    const auto u = static_cast<float>((p.x - xOffset) / xScale);
    const auto v = static_cast<float>((p.y - yOffset) / yScale);
    const float c0 = std::floor(u), c1 = std::ceil(u);
    const float r0 = std::floor(v), r1 = std::ceil(v);
    // Compared before any integer conversion: NaN and out-of-grid positions are skipped here.
    if (!(c0 >= 0 && c1 < columns && r0 >= 0 && r1 < rows)) continue;
    // Cell numbers in integers: a float cannot hold every cell number of a large grid.
    const uint64_t corners[4] = {static_cast<uint64_t>(r0) * width + static_cast<uint64_t>(c0),
                                 static_cast<uint64_t>(r0) * width + static_cast<uint64_t>(c1),
                                 static_cast<uint64_t>(r1) * width + static_cast<uint64_t>(c0),
                                 static_cast<uint64_t>(r1) * width + static_cast<uint64_t>(c1)};
    for (uint64_t cell : corners) {
      float& z = cells[cell].*Depth;
      if (std::isnan(z) || p.z < z) z = p.z;
    }
  }
  if (!std::isnan(emptyDepth)) {
    for (uint64_t i = 0; i < count; ++i) {
      if (std::isnan(cells[i].*Depth)) cells[i].*Depth = emptyDepth;
    }
  }
  return true;
}

}  // namespace orbisk
}  // namespace vantrel
