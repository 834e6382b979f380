// The capture members of the legacy camera class.

#include "legacy/LegacyCaptures.h"
#include "legacy/LegacyGuard.h"
#include "legacy/LegacyPointClouds.h"
#include "orbisk/legacy/OrbiskDevice.h"

namespace vantrel {
namespace api {

// The api:: qualifier is needed: inside the class the bare name would find this member, which
// takes just the frame, and the call with *impl would not compile.
ErrorStatus OrbiskDevice::captureColorMap(Frame<ElementColor>& frame) {
  return guardRead([&]() { return api::captureColorMap(*impl, frame); });
}

ErrorStatus OrbiskDevice::captureDepthMap(Frame<ElementDepth>& frame) {
  return guardRead([&]() { return api::captureDepthMap(*impl, frame); });
}

ErrorStatus OrbiskDevice::capturePointXYZMap(Frame<ElementPointXYZ>& frame) {
  return guardRead([&]() { return api::capturePointXYZMap(*impl, frame); });
}

ErrorStatus OrbiskDevice::capturePointXYZBGRMap(Frame<ElementPointXYZBGR>& frame) {
  return guardRead([&]() { return api::capturePointXYZBGRMap(*impl, frame); });
}

// The scales and offsets are outputs like the frame. The lambda holds references to the caller's
// variables, so it may be run only while this call lasts.
ErrorStatus OrbiskDevice::captureOrthogonalDepthMap(Frame<ElementDepth>& frame, double& xScale,
                                                    double& yScale, double& xOffset,
                                                    double& yOffset) {
  return guardRead([&]() {
    return api::captureOrthogonalDepthMap(*impl, frame, xScale, yScale, xOffset, yOffset);
  });
}

// This capture hands the guard its own failure code, STATUS_PATTERN_REFUSED, where the captures
// above use guardRead.
ErrorStatus OrbiskDevice::captureCalibrationFeatureImage(Frame<ElementColor>& image) {
  return guardOperation(ErrorStatus::STATUS_PATTERN_REFUSED,
                        [&]() { return capturePatternImage(*impl, image); });
}

// Works from its arguments alone: impl is not used, so no connected device is needed, and the
// status of cloudFromTextureMask goes back unchanged.
ErrorStatus OrbiskDevice::getCloudFromTextureMask(const Frame<ElementDepth>& depth,
                                                  const Frame<ElementColor>& mask,
                                                  const Frame<ElementColor>& colour,
                                                  const DeviceIntri& intri,
                                                  Frame<ElementPointXYZBGR>& cloud) {
  return cloudFromTextureMask(depth, mask, colour, intri, cloud);
}

// The argument list selects the overload: without a colour frame the cloud has ElementPointXYZ
// points, which also selects the matching cloudFromTextureMask.
ErrorStatus OrbiskDevice::getCloudFromTextureMask(const Frame<ElementDepth>& depth,
                                                  const Frame<ElementColor>& mask,
                                                  const DeviceIntri& intri,
                                                  Frame<ElementPointXYZ>& cloud) {
  return cloudFromTextureMask(depth, mask, intri, cloud);
}

}  // namespace api
}  // namespace vantrel
