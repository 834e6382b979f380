#pragma once

// The text form of a hand-eye pose on the wire: the seven numbers x, y, z, q0, q1, q2, q3, each
// with six decimals, joined by commas; and the check that a pose's quaternion is close enough
// to unit length to be sent.
//
// Thread safety: pure functions.

#include <string>

#include "orbisk/HandEyeCalibration.h"

namespace vantrel {
namespace orbisk {

// "x,y,z,q0,q1,q2,q3", each printed as "%lf". Any magnitude fits: the text grows as needed.
std::string formatPoseText(const HandEyeCalibration::Transformation& pose);

// Splits text at each separator (a trailing separator adds no field). Unless there are exactly
// seven fields: false, nothing written. Otherwise the fields are converted in order into pose;
// a field is bad when no number starts it (leading white space is skipped), when anything
// follows the number, or when it is +infinity. At the first bad field: false, with the fields
// before it already written.
bool parsePoseText(const std::string& text, HandEyeCalibration::Transformation& pose,
                   char separator = ',');

// True when the quaternion's length differs from 1 by at most 0.1. A quaternion with a NaN
// component has no length and fails.
bool isNearUnitQuaternion(const HandEyeCalibration::Transformation& pose);

}  // namespace orbisk
}  // namespace vantrel
