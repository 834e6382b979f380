#pragma once

// The coordinate transformation stored in a device's current user set, as cameras and laser
// profilers both offer it through getTransformationParams.
//
// Thread safety: as the user set's reads.

#include "orbisk/PointCloudTransformation.h"
#include "orbisk/UserSet.h"

namespace vantrel {
namespace orbisk {

// "CoordinateTransformation" of the set: rotations about X, Y and Z in degrees, then the
// translation. A failed read prints "Error Code : <code>, Error Description: <message>" on
// standard output and gives the identity.
FrameTransformation transformationOfUserSet(const UserSet& userSet);

}  // namespace orbisk
}  // namespace vantrel
