#pragma once

// The legacy interface's reading of the hand-eye pattern-image reply: the big-endian 32-bit
// length J of a JSON text, the JSON text, then one image block (24-byte big-endian header and
// its data) at byte 4 + J.
//
// Thread safety: pure functions.

#include <json/value.h>

#include <string>
#include <string_view>

#include "camera/ImageBlock.h"
#include "orbisk/legacy/ErrorStatus.h"

namespace vantrel {
namespace api {

using orbisk::ImageBlockHeader;

// Reads the reply; data is a view into it.
// - Empty reply: -2 with an empty message. A reply too short for its JSON length: -10.
// - The first JSON value from byte 4 on is read, whatever follows it; a JSON text that does not
//   parse counts as one without error text.
// - A non-empty err_msg: -10 with that text.
// - Otherwise header = the block header at byte 4 + J (a field the reply does not reach reads as
//   0, so a reply that ends with its JSON is an empty image) and data = its dataSize bytes (fewer
//   when the reply ends first); 0. Negative rows, columns or data size, or more pixels, rows or
//   columns than the data bytes that arrived, give -10.
ErrorStatus readLegacyPatternImageReply(std::string_view reply, ImageBlockHeader& header,
                                        std::string_view& data);

}  // namespace api
}  // namespace vantrel
