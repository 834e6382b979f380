/*
 * Converts a capture's image block into colour or depth pixels, and supplies the scale and size
 * checks for depth data. Both decoders validate the header before resizing the frame, then fill
 * what the data covers and blank the remainder.
 */
#include "legacy/LegacyImageDecoding.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "legacy/ParallelLoops.h"

namespace vantrel {
namespace api {
namespace {

bool hasValidShape(const ImageBlockHeader& header) { return header.rows >= 0 && header.cols >= 0; }

// Needs a shape that passed hasValidShape, since a negative count would convert to a huge one.
// Widening comes before the product: 50000 x 50000 does not fit in an int.
size_t pixelCount(const ImageBlockHeader& header) {
  return static_cast<size_t>(header.rows) * static_cast<size_t>(header.cols);
}

}  // namespace

static_assert(sizeof(ElementColor) == 3, "colour pixels are copied byte for byte");

void decodeColorFrame(const ImageBlockHeader& header, std::string_view data,
                      Frame<ElementColor>& frame) {
  if (!hasValidShape(header)) return;
  frame.resize(static_cast<uint32_t>(header.cols), static_cast<uint32_t>(header.rows));
  const size_t pixels = pixelCount(header);
  ElementColor* out = frame.data();
  if (header.type == orbisk::kPixelTypeBgr8) {
    // A frame without pixels has no array: neither copy may then be handed its null pointer.
    const size_t size = pixels * sizeof(ElementColor);
    // A 2 x 2 image needs 12 bytes; if 7 arrived, those are copied and the last 5 are zeroed.
    const size_t bytes = std::min(size, data.size());
    if (bytes > 0) std::memcpy(out, data.data(), bytes);
    if (size > bytes) std::memset(reinterpret_cast<unsigned char*>(out) + bytes, 0, size - bytes);
  } else if (header.type == orbisk::kPixelTypeGray8) {
    const size_t filled = std::min(pixels, data.size());
    for (size_t i = 0; i < filled; ++i) {
      const auto grey = static_cast<uint8_t>(data[i]);
      out[i] = ElementColor{grey, grey, grey};
    }
    for (size_t i = filled; i < pixels; ++i) out[i] = ElementColor();
  }
}

bool isUsableDepthScale(double scale) {
  // Written so that NaN is refused along with zero; an infinite scale has no meaning either.
  return std::fabs(scale) > DBL_EPSILON && std::isfinite(scale);
}

size_t availableDepthPixels(const ImageBlockHeader& header, std::string_view data) {
  if (!hasValidShape(header)) return 0;
  // The division drops an odd last byte: 5 bytes hold 2 whole pixels.
  return std::min(pixelCount(header), data.size() / 2);
}

bool decodeDepthFrame(const ImageBlockHeader& header, std::string_view data,
                      Frame<ElementDepth>& frame) {
  // Both refusals precede the resize, which is what leaves the frame untouched.
  if (!isUsableDepthScale(header.scale)) return false;
  if (!hasValidShape(header)) return false;
  frame.resize(static_cast<uint32_t>(header.cols), static_cast<uint32_t>(header.rows));
  const auto pixels = static_cast<int64_t>(pixelCount(header));
  const auto filled = static_cast<int64_t>(availableDepthPixels(header, data));
  const double scale = header.scale;
  ElementDepth* out = frame.data();
#pragma omp parallel for schedule(static) if (pixels >= kParallelMinimumElements)
  // Iterations write separate elements, so they can run in parallel. The test against filled keeps
  // rawDepthAt inside data. With scale 10, raw 33768 gives (33768 - 32768) / 10 = 100 mm.
  for (int64_t i = 0; i < pixels; ++i) {
    out[i].depth =
        i < filled ? legacyDepthOfRaw(rawDepthAt(data, static_cast<size_t>(i)), scale) : 0.0f;
  }
  return true;
}

}  // namespace api
}  // namespace vantrel
