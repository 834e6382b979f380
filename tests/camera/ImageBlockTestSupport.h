#pragma once

// Image blocks for the decoder and frame tests, built directly rather than received: the block's
// data is a view of `bytes`, which must outlive it.

#include <cstdint>
#include <string>

#include "camera/ImageBlock.h"
#include "emulator/CaptureReplyBuilder.h"

namespace vantrel {
namespace orbisk {

inline ImageBlock blockOf(const std::string& bytes, int32_t rows, int32_t cols, double scale,
                          int32_t type = 0, uint64_t frameId = 0) {
  ImageBlock block;
  block.data = bytes;
  block.rows = rows;
  block.cols = cols;
  block.scale = scale;
  block.type = type;
  block.dataSize = static_cast<int32_t>(bytes.size());
  block.frameId = frameId;
  return block;
}

// `count` raw 16-bit words (little-endian), each the value raw.
inline std::string repeatedWords(int64_t count, uint16_t raw) {
  std::string bytes;
  for (int64_t i = 0; i < count; ++i) orbisk_emulator::appendUint16LittleEndian(bytes, raw);
  return bytes;
}

}  // namespace orbisk
}  // namespace vantrel
