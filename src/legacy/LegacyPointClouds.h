#pragma once

// Host-side geometry of the legacy camera interface: depth blocks back-projected into point
// frames (plain, or coloured from the 2D image), bilinear colour sampling, the orthographic
// resampling of a point frame, and point frames from a depth frame and a texture mask. A depth
// of 0 is a point at the origin; there is no invalid-point marker.
//
// Thread safety: no state; concurrent calls on distinct outputs are independent. The
// back-projections run their pixel loops in parallel on OpenMP threads; the orthographic
// resampling and the texture-mask clouds run on the calling thread.

#include <string_view>

#include "camera/ImageBlock.h"
#include "orbisk/legacy/DeviceInfo.h"
#include "orbisk/legacy/ErrorStatus.h"
#include "orbisk/legacy/Frame.h"

namespace vantrel {
namespace api {

using orbisk::ImageBlockHeader;

// Sizes out to cols x rows and gives pixel (r, c) of depth z the point
// ((c - cx) z / fx, (r - cy) z / fy, z). Pixels the data does not reach are the origin. False,
// with out untouched, for a zero focal length, an unusable scale, no column, or negative rows.
bool decodePointXYZFrame(const ImageBlockHeader& header, std::string_view data,
                         const CameraIntri& depthCamera, Frame<ElementPointXYZ>& out);

// The same points, each with a colour: the colour frame's pixel at the same index when the
// extrinsics are the identity and the colour frame has the depth block's size, otherwise the
// bilinear sample where the point projects into the texture camera. A point that lies in the
// texture camera's image plane cannot be projected and gets black; the other points are
// coloured as usual. False, with out untouched, as decodePointXYZFrame refuses.
bool decodePointXYZBGRFrame(const Frame<ElementColor>& colour, const ImageBlockHeader& header,
                            std::string_view data, const DeviceIntri& intri,
                            Frame<ElementPointXYZBGR>& out);

// Bilinear interpolation at (u, v) = (column, row), each channel truncated to 8 bits. Only
// positions whose 2 x 2 neighbourhood lies inside the image are sampled (never the last row or
// column); any other position, NaN and infinity included, gives black.
ElementColor sampleBilinearBgr(const Frame<ElementColor>& image, float u, float v);

// Resamples the cloud onto a regular x-y grid of its own size at the scale of its farthest
// point: pixel (row, col) stands for x = col * xScale + xOffset, y = row * yScale + yOffset and
// holds the smallest z of the points whose 2 x 2 footprint covers it, 0 when none does. False,
// writing nothing, for a zero focal length or a cloud without array; false after sizing out and
// writing both scales (0) when no point lies in front of the camera.
bool buildOrthogonalDepthMap(const Frame<ElementPointXYZ>& cloud, const CameraIntri& depthCamera,
                             Frame<ElementDepth>& out, double& xScale, double& yScale,
                             double& xOffset, double& yOffset);

// True when the extrinsics are the identity, both lenses are the same (within the double
// epsilon) and the mask has the depth frame's size.
bool isSameCamera(const DeviceIntri& intri, const Frame<ElementColor>& mask,
                  const Frame<ElementDepth>& depth);

// The points of the depth frame that the texture mask marks (non-black), coloured from colour.
// Returns -7 when the depth frame or the mask holds no array, -8 unless all four focal lengths
// are positive, -7 naming both sizes when, with the same camera for both lenses, the colour
// frame is smaller than the depth frame (cloud untouched), else 0. Points not written keep what
// cloud held (zero after a size change).
ErrorStatus cloudFromTextureMask(const Frame<ElementDepth>& depth, const Frame<ElementColor>& mask,
                                 const Frame<ElementColor>& colour, const DeviceIntri& intri,
                                 Frame<ElementPointXYZBGR>& cloud);
// The same without colour.
ErrorStatus cloudFromTextureMask(const Frame<ElementDepth>& depth, const Frame<ElementColor>& mask,
                                 const DeviceIntri& intri, Frame<ElementPointXYZ>& cloud);

}  // namespace api
}  // namespace vantrel
