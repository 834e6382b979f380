/*
 * Turns a block of profile lines into the bytes of a device's reply. A caller gets a block from
 * profileBlockOfSize or renderSceneBlock, may change its contents or header overrides, and passes
 * it with a JSON document to buildProfileBatchReply, which encodes the block and puts both into
 * the capture framing. The functions share no state.
 */
#include "emulator/ProfileBatchReplyBuilder.h"

#include <utility>

#include "link/ProtocolVocabulary.h"

namespace orbisk_emulator {

namespace vocab = vantrel::orbisk::vocab;

// Neither argument may be negative, since both become sizes. The index is 16 bits wide and wraps:
// record 65534 gets 65535 and record 65535 gets 0.
ProfileBlockContent profileBlockOfSize(int32_t width, int32_t lines) {
  ProfileBlockContent block;
  block.width = width;
  const size_t points = static_cast<size_t>(width) * static_cast<size_t>(lines);
  block.records.resize(static_cast<size_t>(lines));
  for (int32_t i = 0; i < lines; ++i) {
    block.records[i].index = static_cast<uint16_t>(i + 1);
    block.records[i].encoder = static_cast<uint32_t>(i);
  }
  block.depth.assign(points, 0);
  block.intensity.assign(points, '\0');
  return block;
}

ProfileBlockContent renderSceneBlock(const ProfilerSceneSettings& scene, uint64_t firstLine,
                                     int32_t lines) {
  ProfileBlockContent block = profileBlockOfSize(scene.width, lines);
  block.depthFormat = scene.depthFormat;
  for (int32_t i = 0; i < lines; ++i) {
    const size_t offset = static_cast<size_t>(i) * static_cast<size_t>(scene.width);
    renderProfileLine(scene, firstLine + static_cast<uint64_t>(i), block.depth.data() + offset,
                      reinterpret_cast<uint8_t*>(&block.intensity[offset]));
  }
  return block;
}

// An override changes just its header field and never the parts, so the header can disagree with
// what follows it. Without overrides, 2 lines of 3 points give 32 + 16 + 12 + 6 = 66 bytes.
std::string encodeProfileBlock(const ProfileBlockContent& block) {
  const auto recordBytes = static_cast<int32_t>(block.records.size() * 8);
  const auto depthBytes = static_cast<int32_t>(block.depth.size() * 2);
  const auto intensityBytes = static_cast<int32_t>(block.intensity.size());
  std::string out;
  out.reserve(32 + static_cast<size_t>(recordBytes) + static_cast<size_t>(depthBytes) +
              static_cast<size_t>(intensityBytes));
  appendInt32BigEndian(out, block.headerWidth.value_or(block.width));
  appendInt32BigEndian(out, block.lineCount.value_or(static_cast<int32_t>(block.records.size())));
  appendInt32BigEndian(out, 0);
  appendInt32BigEndian(out, 0);
  appendInt32BigEndian(out, block.recordBytes.value_or(recordBytes));
  appendInt32BigEndian(out, block.depthBytes.value_or(depthBytes));
  appendInt32BigEndian(out, block.intensityBytes.value_or(intensityBytes));
  appendInt32BigEndian(out, block.depthFormat);
  for (const LineRecordContent& record : block.records) {
    appendUint16LittleEndian(out, record.index);
    out.push_back(static_cast<char>(record.flag));
    out.push_back(static_cast<char>(record.reserved));
    appendUint32LittleEndian(out, record.encoder);
  }
  const size_t depthStart = out.size();
  out.resize(depthStart + block.depth.size() * 2);
  char* depth = &out[depthStart];
  for (size_t i = 0; i < block.depth.size(); ++i) {
    // Made unsigned first, so that the shift brings in no sign bits: kNoDepth, 0x8000, is written
    // as the bytes 00 80.
    const auto raw = static_cast<uint16_t>(block.depth[i]);
    depth[2 * i] = static_cast<char>(raw & 0xFF);
    depth[2 * i + 1] = static_cast<char>(raw >> 8);
  }
  out += block.intensity;
  return out;
}

Json::Value profileReplyJson(int replyCode, const std::string& errMsg) {
  Json::Value json(Json::objectValue);
  json[vocab::kErrMsg] = errMsg;
  json[vocab::kReplyCode] = replyCode;
  return json;
}

std::string buildProfileBatchReply(const std::optional<ProfileBlockContent>& block,
                                   const Json::Value& json, CaptureReplyParts framing) {
  framing.blocks.clear();
  if (block) framing.blocks.push_back(encodeProfileBlock(*block));
  framing.json = json;
  return buildCaptureReply(framing);
}

}  // namespace orbisk_emulator
