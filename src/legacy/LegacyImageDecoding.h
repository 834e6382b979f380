#pragma once

// Turning the image block of a legacy capture into a colour frame or a depth frame.
//
// Thread safety: no state; concurrent calls on distinct frames are independent. The depth loop
// runs in parallel on OpenMP threads.

#include <string_view>

#include "camera/ImageBlock.h"
#include "link/LittleEndianReader.h"
#include "orbisk/legacy/Frame.h"

namespace vantrel {
namespace api {

using orbisk::ImageBlockHeader;

// Sizes frame to cols x rows (a new size gives zeroed pixels, the same size keeps the array)
// and fills it from a grey (type 0, one byte a pixel) or blue-green-red (type 16) block. Pixels
// the data does not reach are black. Other types leave the pixels as they are. Negative rows or
// columns leave the frame untouched.
void decodeColorFrame(const ImageBlockHeader& header, std::string_view data,
                      Frame<ElementColor>& frame);

// The depth, in millimetres, of raw little-endian 16-bit pixel value raw: (raw - 32768) / scale,
// so 32768 gives 0.
inline float legacyDepthOfRaw(unsigned raw, double scale) {
  return static_cast<float>((static_cast<int>(raw) - 32768) / scale);
}

// The raw 16-bit little-endian value of pixel i of data, which must hold 2 x (i + 1) bytes.
inline unsigned rawDepthAt(std::string_view data, size_t i) {
  return orbisk::readUint16LittleEndian(reinterpret_cast<const unsigned char*>(data.data()) +
                                        2 * i);
}

// False for a scale of magnitude at most the double epsilon, and for NaN and infinity.
bool isUsableDepthScale(double scale);

// Number of whole 16-bit pixels of data, at most rows x cols.
size_t availableDepthPixels(const ImageBlockHeader& header, std::string_view data);

// Sizes frame to cols x rows and converts every pixel (see legacyDepthOfRaw); pixels the data
// does not reach get 0, no measurement. False, with the frame untouched, when the scale is not
// usable (isUsableDepthScale) or rows or columns are negative.
bool decodeDepthFrame(const ImageBlockHeader& header, std::string_view data,
                      Frame<ElementDepth>& frame);

}  // namespace api
}  // namespace vantrel
