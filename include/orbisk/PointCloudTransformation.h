#pragma once

// Rigid transformation of organised point clouds into another frame (a robot's or a conveyor's),
// with or without colour, and with normals computed afresh in the target frame on request.
//
// Thread safety: the functions keep no state and never modify their input; concurrent calls are
// independent. Each runs its point loop in parallel on OpenMP threads.

#include "orbisk/Array2D.h"
#include "orbisk/Export.h"
#include "orbisk/PointTypes.h"

namespace vantrel {
namespace orbisk {

// p' = rotation * p + translation. Default: the identity. The translation is in the unit of the
// cloud it is applied to (millimetres for a capture in millimetres, metres for one in metres);
// the rotation has no unit.
struct ORBISK_API FrameTransformation {
  double rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double translation[3] = {0, 0, 0};

  // Replaces rotation by M * rotation, M being the right-handed rotation by angleDegrees about
  // axis 0 (X), 1 (Y) or 2 (Z); any other axis changes nothing. translation is not touched.
  void rotateAboutAxis(double angleDegrees, int axis);
};

// Each returns a new cloud of the input's width and height, with the transformation's
// translation added in the cloud's own unit; NaN points stay NaN, colours are kept and alpha is
// 255. An input without elements gives an empty result.
ORBISK_API Array2D<PointXYZ> transformPointCloud(const FrameTransformation& transformation,
                                                 const Array2D<PointXYZ>& cloud);
ORBISK_API Array2D<PointXYZBGR> transformTexturedPointCloud(
    const FrameTransformation& transformation, const Array2D<PointXYZBGR>& cloud);
// The normals are estimated on the transformed cloud, from the neighbours within 3 pixels whose
// depth differs by less than 5. These functions are not told the cloud's unit: the threshold
// of 5 assumes millimetres (for a cloud in metres it accepts neighbours up to 5 m away). A point
// with fewer than three valid neighbours gets the normal (0, 0, 0).
ORBISK_API Array2D<PointXYZWithNormals> transformPointCloudWithNormals(
    const FrameTransformation& transformation, const Array2D<PointXYZ>& cloud);
ORBISK_API Array2D<PointXYZBGRWithNormals> transformTexturedPointCloudWithNormals(
    const FrameTransformation& transformation, const Array2D<PointXYZBGR>& cloud);

}  // namespace orbisk
}  // namespace vantrel
