#pragma once

// Decoding of image blocks into frame arrays: 8-bit grey and blue-green-red images, 16-bit depth
// maps and the XYZ and normal maps of device-computed point clouds. Raw 16-bit values are
// little-endian; raw r stands for (r - 32768) / scale millimetres, and 0x8000 marks an invalid
// pixel (NaN). The decoders never read past a block's data, and decode nothing from a block
// whose rows x columns pixels need more bytes than it carries (captures refuse such blocks with
// a data error before they get here).
//
// Thread safety: no state; the pixel loops run in parallel on OpenMP threads.

#include <vector>

#include "camera/ImageBlock.h"
#include "orbisk/Array2D.h"
#include "orbisk/CameraIntrinsics.h"
#include "orbisk/PointTypes.h"

namespace vantrel {
namespace orbisk {

// Bytes per pixel of depth blocks, and of XYZ and normal-map blocks.
inline constexpr int kDepthBytesPerPixel = 2;
inline constexpr int kXyzBytesPerPixel = 6;

// Bytes per pixel of a 2D block's pixel type; 0 for a type that is not decoded.
int bytesPerPixelOf2DType(int32_t type);

// What a capture checks before it decodes its blocks: every block's rows x cols pixels of
// bytesPerPixel bytes fit in its data (-6 otherwise). 2D blocks are checked for the pixel size
// of their own type; types that are not decoded need nothing.
ErrorStatus checkBlocksGeometry(const std::vector<ImageBlock>& blocks, int bytesPerPixel);
ErrorStatus check2DBlockGeometry(const ImageBlock& block);
ErrorStatus check2DBlocksGeometry(const std::vector<ImageBlock>& blocks);

// Type 16 fills colour, type 0 fills grey (cols x rows); any other type writes nothing.
void decode2DImage(const ImageBlock& block, Array2D<ColorBGR>& colour, Array2D<Gray>& grey);

// False, leaving depth as it is, when the scale is zero.
bool decodeDepthImage(const ImageBlock& block, Array2D<PointZ>& depth, CoordinateUnit unit);

// False, leaving cloud as it is, unless both scales are non-zero and the two blocks agree in
// size and carry their whole data.
bool decodeDepthAndNormalImages(const ImageBlock& xyz, const ImageBlock& normal,
                                Array2D<PointXYZWithNormals>& cloud, CoordinateUnit unit);

}  // namespace orbisk
}  // namespace vantrel
