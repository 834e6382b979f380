#pragma once

// The legacy interface's reading of a laser profiler's batch reply: the capture framing with a
// profile block at byte 24 in place of an image block. The block holds W (points per line), N
// (line count), two unread integers, the lengths L1, L2, L3 of its record, depth and intensity
// blocks and the depth format F, then the three blocks: N records of 8 bytes (line index k as
// 16-bit little-endian, 2 unread bytes, 32-bit little-endian encoder value), N x W signed
// 16-bit little-endian depths and N x W intensity bytes.
//
// Thread safety: pure functions (apart from the parse-failure line); the copies run their line
// loops in parallel on OpenMP threads.

#include <cstdint>
#include <string_view>

#include "legacy/LegacyProfilerSettings.h"
#include "orbisk/legacy/ErrorStatus.h"
#include "orbisk/legacy/LineBatch.h"

namespace vantrel {
namespace api {

// The profile block of a batch reply, its three blocks as views into the reply. A block whose
// length reaches past the end of the reply is empty; a block may be shorter than its lines
// need, and the copies below then fill what it lacks with "nothing": a NaN depth, intensity 0,
// encoder 0 and line number -1.
struct LineBatchLayout {
  int32_t width = 0;
  int32_t lineCount = 0;
  int32_t depthFormat = 0;
  std::string_view records;
  std::string_view depth;
  std::string_view intensity;
};

// Reads the profile block at byte 24 of reply. -6 when W, N or a block length is negative, or
// when W x N or N exceeds the reply's size in bytes (a batch that big cannot have come in it).
ErrorStatus parseLineBatchLayout(std::string_view reply, LineBatchLayout& layout);

// Reads a batch reply.
// - Empty reply: -2 with an empty message.
// - JSON that cannot be found or read: the parse-failure line on standard output, 0, and
//   hasBatch false (the caller keeps its batch as it was).
// - A non-empty err_msg: -6 with that text.
// - Otherwise parseLineBatchLayout; hasBatch true on success.
ErrorStatus readLineBatchReply(std::string_view reply, LineBatchLayout& layout, bool& hasBatch);

// Millimetres of raw depth value raw in format code format: divided by 2^9 (16), 2^11 (17),
// 2^7 (18) or 1 (any other code); -32768 is a point without a measurement, NaN.
float profileDepthOfRaw(int16_t raw, int32_t format);

// Shapes batch to W x N (arrays keep their elements when their shape stays, and are zeroed when
// it changes) and fills it: line numbers k - 1, encoder values, depths and intensities.
void fillLineBatch(const LineBatchLayout& layout, LineBatch& batch);

// Writes the N line numbers, N encoder values, N x W depths and N x W intensities (line by line,
// W apart) into the caller's arrays and sets count = N. A null array is skipped. The caller
// sizes its arrays for maxLines lines (the profile count it set) of kProfilerDataWidth points;
// a batch of more lines or wider lines is refused with -6 and nothing is written, so the
// device's header never decides how far the copy reaches into the caller's memory.
ErrorStatus copyLineBatch(const LineBatchLayout& layout, int maxLines, float* depth,
                          unsigned char* intensity, unsigned int* encoder, long long* frameId,
                          int& count);

}  // namespace api
}  // namespace vantrel
