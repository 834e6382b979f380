/*
 * Turns the six coordinate values stored in a user set into a transformation. A failed read,
 * whether reported by status or by exception, is printed and replaced by zeros, so callers get a
 * usable result but no error code.
 */
#include "camera/TransformationParams.h"

#include <exception>
#include <iostream>
#include <vector>

#include "camera/ImageBlock.h"
#include "camera/PointCloudTransformation.h"
#include "orbisk/Camera.h"
#include "orbisk/CameraParameters.h"
#include "orbisk/UserSet.h"

namespace vantrel {
namespace orbisk {

FrameTransformation transformationOfUserSet(const UserSet& userSet) {
  std::vector<double> values(6, 0.0);
  ErrorStatus status;
  try {
    status =
        userSet.getFloatArrayValue(transformation_setting::CoordinateTransformation::name, values);
  } catch (const std::exception&) {
    // Turning the exception into a status lets both kinds of failure share the path below.
    status = unexpectedResponseStatus();
  }
  if (status.code != ErrorStatus::STATUS_SUCCESS) {
    std::cout << "Error Code : " << status.code << ", Error Description: " << status.message
              << std::endl;
    // The failed read may have changed the vector, so it is reset as a whole.
    values.assign(6, 0.0);
  }
  // A device that lists fewer than six values leaves the rest at zero.
  values.resize(6, 0.0);
  return transformationFromCoordinateValues(values.data());
}

FrameTransformation getTransformationParams(Camera& camera) {
  return transformationOfUserSet(camera.currentUserSet());
}

}  // namespace orbisk
}  // namespace vantrel
