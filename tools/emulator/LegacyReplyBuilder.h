#pragma once

// Builds the binary replies that the older interface reads from a laser profiler: batches of
// profile lines (the capture framing with a profile block in place of the image block), from
// one description that can also make hostile replies (every length can be overridden).
// Colour, depth and 2D images of either device use CaptureReplyBuilder.h, pattern images
// HandEyeDevice::patternImageReply.
//
//   LineBatchContent batch = syntheticLineBatch(4096, 10, kProfileDepthFormat512);
//   batch.intensityLength = 1 << 30;                  // a block that runs past the reply
//   device.injectNext("CaptureImage", Reply::raw(buildLineBatchReply(batch)));
//
// Thread safety: pure functions.

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emulator/CaptureReplyBuilder.h"
#include "emulator/ProfileBatchReplyBuilder.h"

namespace orbisk_emulator {

// Depth format codes: raw values per millimetre 2^9, 2^11 and 2^7 (any other code: 1).
inline constexpr int32_t kProfileDepthFormat512 = 16;
inline constexpr int32_t kProfileDepthFormat2048 = 17;
inline constexpr int32_t kProfileDepthFormat128 = 18;
// The raw depth of a point without a measurement.
inline constexpr int16_t kProfileMissingDepth = kNoDepth;

struct LineBatchContent {
  int32_t width = 0;      // points per line
  int32_t lineCount = 0;  // lines
  int32_t depthFormat = kProfileDepthFormat512;
  // One record per entry (line index, encoder value); both vectors have the same length.
  std::vector<uint16_t> lineIndices;
  std::vector<uint32_t> encoders;
  // Raw depths and intensities, line by line.
  std::vector<int16_t> depth;
  std::string intensity;
  // Overrides of the header's block lengths (default: the bytes given above).
  std::optional<int32_t> recordsLength;
  std::optional<int32_t> depthLength;
  std::optional<int32_t> intensityLength;
};

// The profile block: W, N, two zero integers, the three block lengths and the depth format as
// big-endian 32-bit integers, then the records, depths and intensities (little-endian).
std::string encodeProfileBlock(const LineBatchContent& batch);

// The whole reply to a batch request; json defaults to a healthy reply.
std::string buildLineBatchReply(const LineBatchContent& batch,
                                const Json::Value& json = healthyReplyJson());

// A batch of lines lines of width points: line n has index firstLine + n and encoder value
// firstEncoder + 10 n; point j of line n has the raw depth (j + n) mod 2000 + 100 (every 97th
// point has none) and intensity (j + 3 n) mod 256.
LineBatchContent syntheticLineBatch(int32_t width, int32_t lines, int32_t depthFormat,
                                    uint16_t firstLine = 1, uint32_t firstEncoder = 1000);

}  // namespace orbisk_emulator
