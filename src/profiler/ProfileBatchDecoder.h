#pragma once

// Decoding of the profile block of a batch reply into a ProfileBatch. The block starts at offset
// 24 of the reply with eight big-endian 32-bit fields (width, line count, two unused fields, the
// lengths of the line-record, depth and intensity parts, the depth format); the three parts
// follow back to back from offset 56: 8-byte little-endian line records (16-bit line index,
// invalid flag 0xFF, an unused byte, 32-bit encoder value), signed 16-bit little-endian
// fixed-point depths and intensity bytes, line after line.
//
// Thread safety: pure functions on the caller's batch; no lock.

#include <cstdint>
#include <string_view>

#include "profiler/ProfileBatchImpl.h"

namespace vantrel {
namespace orbisk {

// The block's header fields that the decoder reads.
struct LineBatchHeader {
  int32_t width = 0;
  int32_t lineCount = 0;
  int32_t recordBytes = 0;
  int32_t depthBytes = 0;
  int32_t intensityBytes = 0;
  int32_t depthFormat = 0;
};

// The header at offset 24 (fields that do not fit in the reply read as 0).
LineBatchHeader readLineBatchHeader(std::string_view reply);

// Appends the block's lines to the batch behind its current rows. Nothing is added, and nothing
// is read or written outside the reply and the rows of the block, when the header's width is not
// the batch's, a count or length is negative, the record part is shorter than 8 bytes per line,
// the depth or intensity part is shorter than the lines need, or a part ends past the end of
// the reply. Invalid lines (flag 0xFF) become rows of NaN depths, zero intensities, profile
// index and encoder 0, set BATCH_FLAG_INCOMPLETE (also when the depth or intensity part is then
// found unusable) and do not count as valid rows. The batch's status is never touched. An empty
// reply adds nothing. Throws std::bad_alloc when the rows cannot be allocated.
void decodeProfileBatch(std::string_view reply, ProfileBatchImpl& batch);

}  // namespace orbisk
}  // namespace vantrel
