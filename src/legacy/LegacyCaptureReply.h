#pragma once

// The legacy interface's reading of capture replies (colour images, depth maps, a profiler's 2D
// image): the capture framing, the device's error text, and one image block at byte 24 whose
// header gives scale, rows, columns, pixel type and data size.
//
// Thread safety: pure functions, except for the parse-failure line on standard output.

#include <json/value.h>

#include <functional>
#include <string>
#include <string_view>

#include "camera/ImageBlock.h"
#include "orbisk/legacy/ErrorStatus.h"

namespace vantrel {
namespace api {

using orbisk::ImageBlockHeader;

// Image types of the capture request besides orbisk::kImageTypeDepth and orbisk::kImageType2D.
inline constexpr int kLegacyImageTypeProfiler2D = 1308;
inline constexpr int kLegacyImageTypeLineBatch = 1304;

// Reads a capture reply; data is a view into reply.
// - Empty reply: -2 with an empty message.
// - A reply whose JSON cannot be found or read: the parse-failure line on standard output, then
//   0 with header and data untouched (the caller sees no image).
// - afterJsonRead, when given, runs once the JSON has been read, before its err_msg is looked at.
// - A non-empty err_msg: -6 with that text.
// - Otherwise header = the block header at byte 24 (a field the reply does not reach reads as 0)
//   and data = its dataSize bytes (fewer when the reply ends first); 0. Negative rows, columns or
//   data size, or more pixels, rows or columns than the data bytes that arrived, give -6: no
//   later step then allocates, or loops over, more than a small multiple of the reply's size.
ErrorStatus readLegacyCaptureReply(std::string_view reply, ImageBlockHeader& header,
                                   std::string_view& data,
                                   const std::function<void()>& afterJsonRead = nullptr);

// The checks shared with pattern images: negative rows, columns or data size, or more pixels,
// rows or columns than data bytes (so also an image of no columns and many rows), are refused.
bool isPlausibleImageBlock(const ImageBlockHeader& header, std::string_view data);

// The image block whose header starts at pos (a negative pos reads as an empty block): the
// header and a view of its data when the block is plausible, else failureCode with the text of a
// malformed reply and header and data untouched.
ErrorStatus readImageBlockAt(std::string_view reply, int32_t pos, int failureCode,
                             ImageBlockHeader& header, std::string_view& data);

// The text of a binary reply whose sizes cannot be right.
ErrorStatus malformedReplyStatus(int code);

}  // namespace api
}  // namespace vantrel
