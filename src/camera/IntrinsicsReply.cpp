/*
 * Converts the JSON reply with the camera's calibration into lens and pose structures. The reply
 * parser picks out three groups and hands each to a parser that validates its arrays completely
 * before writing, so a single lens or pose is never half filled.
 */
#include "camera/IntrinsicsReply.h"

#include "link/CommandPath.h"
#include "link/ProtocolVocabulary.h"

namespace vantrel {
namespace orbisk {
namespace {

// Checking every element up front lets the callers use asDouble without meeting a non-numeric
// value halfway through their writes.
bool isNumberArray(const Json::Value& value, Json::ArrayIndex size) {
  if (!value.isArray() || value.size() != size) return false;
  for (const Json::Value& element : value) {
    if (!element.isNumeric()) return false;
  }
  return true;
}

}  // namespace

bool parseCameraIntrinsicsReply(const Json::Value& reply, CameraIntrinsics& out) {
  const Json::Value& groups = memberOf(reply, vocab::kCameraIntri);
  // Evaluated left to right and stopped at the first failure, so a bad pose leaves both lenses
  // already written.
  return parseLensIntrinsics(memberOf(groups, vocab::kIntrinsic3dCamera), out.camera3D) &&
         parseLensIntrinsics(memberOf(groups, vocab::kIntrinsic2dCamera), out.camera2D) &&
         poseArrayToTransformation(memberOf(groups, vocab::kIntrinsicCam3dInCam2d), out.pose3DIn2D);
}

bool parseLensIntrinsics(const Json::Value& object, LensIntrinsics& lens) {
  // Looking up a member by name is an error in JsonCpp on a value that is neither an object nor
  // null.
  if (!object.isObject()) return false;
  const Json::Value& intrinsic = object[vocab::kIntrinsic];
  const Json::Value& distortion = object[vocab::kDistCoefficients];
  if (!isNumberArray(intrinsic, 4) || !isNumberArray(distortion, 5)) return false;
  lens.fx = intrinsic[0].asDouble();
  lens.fy = intrinsic[1].asDouble();
  lens.cx = intrinsic[2].asDouble();
  lens.cy = intrinsic[3].asDouble();
  for (Json::ArrayIndex i = 0; i < 5; ++i) lens.distortion[i] = distortion[i].asDouble();
  return true;
}

bool poseArrayToTransformation(const Json::Value& array, Transformation& pose) {
  if (!isNumberArray(array, 7)) return false;
  // Metres to millimetres: 0.25 becomes 250.
  for (Json::ArrayIndex i = 0; i < 3; ++i) pose.translation[i] = array[i].asDouble() * 1000;
  const double w = array[3].asDouble();
  const double x = array[4].asDouble();
  const double y = array[5].asDouble();
  const double z = array[6].asDouble();
  double(&r)[3][3] = pose.rotation;
  // These terms give a pure rotation only for a unit quaternion, and no normalisation is done. For
  // w = z = 0.7071, x = y = 0, the first row is about (0, -1, 0), a quarter turn about z.
  r[0][0] = 1 - 2 * y * y - 2 * z * z;
  r[0][1] = 2 * x * y - 2 * z * w;
  r[0][2] = 2 * y * w + 2 * x * z;
  r[1][0] = 2 * z * w + 2 * x * y;
  r[1][1] = 1 - 2 * x * x - 2 * z * z;
  r[1][2] = 2 * y * z - 2 * x * w;
  r[2][0] = 2 * x * z - 2 * y * w;
  r[2][1] = 2 * x * w + 2 * y * z;
  r[2][2] = 1 - 2 * x * x - 2 * y * y;
  return true;
}

}  // namespace orbisk
}  // namespace vantrel
