#pragma once

// Image blocks for the seeds of the capture-framed replies: the emulator's synthetic scene at a
// size small enough to mutate quickly, and the reply that carries them.
//
// Thread safety: pure functions.

#include <json/value.h>

#include <string>
#include <utility>
#include <vector>

#include "emulator/CaptureReplyBuilder.h"

namespace orbisk_fuzz {

inline constexpr int kSeedImageWidth = 8;
inline constexpr int kSeedImageHeight = 6;

inline orbisk_emulator::ImageBlockContent seedImageBlock(double scale, int32_t type,
                                                         std::string data) {
  orbisk_emulator::ImageBlockContent content;
  content.scale = scale;
  content.rows = kSeedImageHeight;
  content.cols = kSeedImageWidth;
  content.type = type;
  content.data = std::move(data);
  return content;
}

inline std::string captureReplyOf(const std::vector<orbisk_emulator::ImageBlockContent>& blocks,
                                  const Json::Value& json) {
  orbisk_emulator::CaptureReplyParts parts;
  for (const auto& content : blocks) {
    parts.blocks.push_back(orbisk_emulator::encodeImageBlock(content));
  }
  parts.json = json;
  return orbisk_emulator::buildCaptureReply(parts);
}

}  // namespace orbisk_fuzz
