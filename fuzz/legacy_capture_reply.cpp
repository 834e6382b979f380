// Capture replies of the older interface (colour image, depth map, a profiler's 2D image), read
// as the legacy capture methods read them and converted as each of them converts the block: a
// colour frame, a depth frame, a point frame plain and coloured, and the orthogonal depth map;
// then the texture-mask clouds an application computes from the frames it captured.

#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "FuzzSupport.h"
#include "legacy/LegacyCaptureReply.h"
#include "legacy/LegacyImageDecoding.h"
#include "legacy/LegacyPointClouds.h"

using namespace vantrel::api;

namespace {

bool succeeded(const ErrorStatus& status) { return status.code == ErrorStatus::STATUS_SUCCESS; }

// Two small cameras: the same lens for both with the identity pose (the colour pixel at the
// depth pixel's index), and a texture camera of its own, shifted by 5 mm.
DeviceIntri sameCamera() {
  DeviceIntri intri;
  for (CameraIntri* lens : {&intri.depthCamera, &intri.textureCamera}) {
    lens->fx = lens->fy = 9.6;
    lens->cx = 4;
    lens->cy = 3;
  }
  return intri;
}

DeviceIntri shiftedCamera() {
  DeviceIntri intri = sameCamera();
  intri.textureCamera.fx = intri.textureCamera.fy = 12;
  intri.textureCamera.cx = 2;
  intri.translation[0] = 5;
  return intri;
}

// The texture-mask clouds throw "invalid subscript" when, on the same-camera path, the colour
// frame is smaller than the depth map: that is their documented answer to a caller's mismatched
// frames. Any other exception, or this one in any other case, is a fault.
template <typename Compute>
void expectOnlyTheDocumentedThrow(const Frame<ElementDepth>& depth,
                                  const Frame<ElementColor>& colour, const DeviceIntri& intri,
                                  Compute compute) {
  try {
    compute();
  } catch (const std::out_of_range&) {
    const bool colourSmaller = colour.width() < depth.width() || colour.height() < depth.height();
    if (!isSameCamera(intri, colour, depth) || !colourSmaller) std::abort();
  }
}

void textureMaskClouds(const Frame<ElementDepth>& depth, const Frame<ElementColor>& colour,
                       const DeviceIntri& intri) {
  Frame<ElementPointXYZBGR> coloured;
  expectOnlyTheDocumentedThrow(
      depth, colour, intri, [&] { cloudFromTextureMask(depth, colour, colour, intri, coloured); });
  Frame<ElementPointXYZ> plain;
  cloudFromTextureMask(depth, colour, intri, plain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string reply = orbisk_fuzz::inputBytes(data, size);
  ImageBlockHeader header;
  std::string_view block;
  if (!succeeded(readLegacyCaptureReply(reply, header, block))) return 0;

  const DeviceIntri intri = (size & 1) != 0 ? shiftedCamera() : sameCamera();
  Frame<ElementColor> colour;
  decodeColorFrame(header, block, colour);
  Frame<ElementDepth> depth;
  decodeDepthFrame(header, block, depth);
  Frame<ElementPointXYZ> cloud;
  if (decodePointXYZFrame(header, block, intri.depthCamera, cloud)) {
    Frame<ElementDepth> orthogonal;
    double xScale = 0;
    double yScale = 0;
    double xOffset = 0;
    double yOffset = 0;
    buildOrthogonalDepthMap(cloud, intri.depthCamera, orthogonal, xScale, yScale, xOffset, yOffset);
  }
  Frame<ElementPointXYZBGR> coloured;
  decodePointXYZBGRFrame(colour, header, block, intri, coloured);
  // The same reply stands for both captures of a coloured cloud.
  textureMaskClouds(depth, colour, intri);
  return 0;
}
