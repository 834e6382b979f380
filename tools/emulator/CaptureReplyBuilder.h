#pragma once

// Builds the binary replies of captures the way a camera sends them: 20 bytes, the big-endian
// size of the block section, the image blocks (each a 24-byte big-endian header and its data),
// the big-endian JSON length, 4 bytes and the JSON text. Every size can be overridden to build
// hostile replies.
//
// Thread safety: pure functions.

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbisk_emulator {

void appendInt32BigEndian(std::string& out, int32_t value);
void appendDoubleBigEndian(std::string& out, double value);
void appendUint16LittleEndian(std::string& out, uint16_t value);
void appendUint32LittleEndian(std::string& out, uint32_t value);

struct ImageBlockContent {
  double scale = 0;
  int32_t rows = 0;
  int32_t cols = 0;
  int32_t type = 0;
  std::string data;
  // The header's data size; the length of data when not given.
  std::optional<int32_t> dataSize;
};

// Header and data of one block.
std::string encodeImageBlock(const ImageBlockContent& block);

struct CaptureReplyParts {
  std::vector<std::string> blocks;  // encoded blocks, back to back
  Json::Value json = Json::Value(Json::objectValue);
  std::optional<int32_t> sectionSize;  // default: the blocks' total length
  std::optional<int32_t> jsonLength;   // default: the JSON text's length
};

std::string buildCaptureReply(const CaptureReplyParts& parts);

// {"err_code": 0, "err_msg": "", "timeStamp": deviceSeconds} and, when given, begin_frame_id.
Json::Value captureReplyJson(double deviceSeconds, std::optional<uint64_t> frameId);

// {"err_code": 0, "err_msg": ""}: the JSON of a healthy binary reply.
Json::Value healthyReplyJson();

// A capture reply without blocks whose JSON is {"err_code": 1, "err_msg": message}.
std::string errorCaptureReply(const std::string& message);

}  // namespace orbisk_emulator
