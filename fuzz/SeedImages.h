#pragma once

// Image blocks for the seeds of the capture-framed replies: the emulator's synthetic scene at a
// size small enough to mutate quickly, and the reply that carries them.
//
// Thread safety: pure functions.

#include <json/value.h>

#include <cstdint>
#include <optional>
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

// The reply of the blocks and the JSON; a section size or JSON length given overrides the one
// the reply would state.
inline std::string captureReplyOf(const std::vector<orbisk_emulator::ImageBlockContent>& blocks,
                                  const Json::Value& json,
                                  std::optional<int32_t> sectionSize = std::nullopt,
                                  std::optional<int32_t> jsonLength = std::nullopt) {
  orbisk_emulator::CaptureReplyParts parts;
  for (const auto& content : blocks) {
    parts.blocks.push_back(orbisk_emulator::encodeImageBlock(content));
  }
  parts.json = json;
  parts.sectionSize = sectionSize;
  parts.jsonLength = jsonLength;
  return orbisk_emulator::buildCaptureReply(parts);
}

// The reply cut at its JSON length (at jsonLengthAt), followed by `text` as the JSON: its length,
// the 4 bytes before the text, and the text.
inline std::string withJsonText(std::string reply, size_t jsonLengthAt, const std::string& text) {
  reply.resize(jsonLengthAt);
  orbisk_emulator::appendInt32BigEndian(reply, static_cast<int32_t>(text.size()));
  reply.append(4, '\0');
  reply += text;
  return reply;
}

}  // namespace orbisk_fuzz
