#pragma once

// Builds the binary replies with which a laser profiler answers a batch request: the capture
// framing of CaptureReplyBuilder.h around one profile block. A block is a 32-byte big-endian
// header (width, line count, two unused fields, the lengths of the record, depth and intensity
// parts, the depth format), then 8-byte little-endian line records (line index, invalid flag,
// unused byte, encoder value), then the little-endian 16-bit depth values and the intensity
// bytes, line after line. Every header field can be overridden to build hostile blocks, so
// tests, benchmarks and fuzz seeds make healthy and broken replies from one description.
//
// Thread safety: pure functions.

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emulator/CaptureReplyBuilder.h"
#include "emulator/ProfilerScene.h"

namespace orbisk_emulator {

// The raw depth value of a point without a measurement.
inline constexpr int16_t kNoDepth = INT16_MIN;
// The flag byte of a line that carries no measurement.
inline constexpr uint8_t kInvalidLineFlag = 0xFF;

struct LineRecordContent {
  uint16_t index = 1;  // the profile index plus 1
  uint8_t flag = 0;
  uint32_t encoder = 0;
  uint8_t reserved = 0;  // the unused byte after the flag
};

struct ProfileBlockContent {
  int32_t width = 0;
  int32_t depthFormat = 16;
  std::vector<LineRecordContent> records;
  std::vector<int16_t> depth;  // records.size() x width raw values
  std::string intensity;       // records.size() x width bytes
  // Header fields; by default the width, the number of records and the parts' true lengths.
  std::optional<int32_t> headerWidth;
  std::optional<int32_t> lineCount;
  std::optional<int32_t> recordBytes;
  std::optional<int32_t> depthBytes;
  std::optional<int32_t> intensityBytes;
};

// A block of `lines` valid lines of `width` points, every depth and intensity 0 (for the caller
// to fill); records get line indices 1, 2, ... and encoder values 0, 1, ...
ProfileBlockContent profileBlockOfSize(int32_t width, int32_t lines);

// A block of `lines` lines of the scene from line firstLine on, in the scene's width and depth
// format; the line records stay those of profileBlockOfSize.
ProfileBlockContent renderSceneBlock(const ProfilerSceneSettings& scene, uint64_t firstLine,
                                     int32_t lines);

// Header and parts of one block.
std::string encodeProfileBlock(const ProfileBlockContent& block);

// {"err_msg": errMsg, "reply_code": replyCode}.
Json::Value profileReplyJson(int replyCode, const std::string& errMsg = std::string());

// The whole reply frame: framing, the block (none when block is empty) and the JSON. The
// framing fields can be overridden through `framing` (its blocks and json are replaced).
std::string buildProfileBatchReply(const std::optional<ProfileBlockContent>& block,
                                   const Json::Value& json,
                                   CaptureReplyParts framing = CaptureReplyParts());

}  // namespace orbisk_emulator
