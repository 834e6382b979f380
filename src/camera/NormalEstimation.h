#pragma once

// Surface normals of organised point clouds, from a plane fitted to each point's valid
// neighbours in a square pixel window.
//
// Thread safety: no state; concurrent calls on distinct outputs are independent. Rows run in
// parallel on OpenMP threads.

#include "orbisk/Array2D.h"
#include "orbisk/CameraIntrinsics.h"
#include "orbisk/PointTypes.h"

namespace vantrel {
namespace orbisk {

// For every point: the neighbours are the window's points (centre included) within radius rows
// and columns whose depth is non-zero and differs from the centre's by less than threshold. With
// three or more, the normal is the unit eigenvector of their covariance's smallest eigenvalue,
// oriented away from +z; otherwise (0, 0, 0). Invalid (NaN depth) points get NaN coordinates and
// normals (and black for coloured clouds). An input without elements leaves out untouched.
// The depth threshold (5 mm, written for a cloud in millimetres) and window radius with which the
// library estimates normals.
inline constexpr float kNormalThreshold = 5.0f;
inline constexpr int kNormalRadius = 3;

// The 5 mm threshold in the unit of a cloud whose unit is known: 0.005 for metres, else 5.
float normalThresholdFor(CoordinateUnit unit);

void estimateNormals(const Array2D<PointXYZ>& in, Array2D<PointXYZWithNormals>& out,
                     float threshold, int radius);
void estimateNormals(const Array2D<PointXYZBGR>& in, Array2D<PointXYZBGRWithNormals>& out,
                     float threshold, int radius);

}  // namespace orbisk
}  // namespace vantrel
