#include "emulator/LegacyReplyBuilder.h"

#include "emulator/CaptureReplyBuilder.h"
#include "link/ProtocolVocabulary.h"

namespace orbisk_emulator {

namespace vocab = vantrel::orbisk::vocab;

std::string encodeProfileBlock(const LineBatchContent& batch) {
  std::string records;
  for (size_t n = 0; n < batch.lineIndices.size() && n < batch.encoders.size(); ++n) {
    appendUint16LittleEndian(records, batch.lineIndices[n]);
    records.append(2, '\x5A');
    appendUint32LittleEndian(records, batch.encoders[n]);
  }
  std::string depth;
  depth.reserve(batch.depth.size() * 2);
  for (int16_t value : batch.depth) appendUint16LittleEndian(depth, static_cast<uint16_t>(value));

  std::string out;
  appendInt32BigEndian(out, batch.width);
  appendInt32BigEndian(out, batch.lineCount);
  appendInt32BigEndian(out, 0);
  appendInt32BigEndian(out, 0);
  appendInt32BigEndian(out, batch.recordsLength.value_or(static_cast<int32_t>(records.size())));
  appendInt32BigEndian(out, batch.depthLength.value_or(static_cast<int32_t>(depth.size())));
  appendInt32BigEndian(
      out, batch.intensityLength.value_or(static_cast<int32_t>(batch.intensity.size())));
  appendInt32BigEndian(out, batch.depthFormat);
  out += records;
  out += depth;
  out += batch.intensity;
  return out;
}

Json::Value healthyReplyJson() {
  Json::Value json(Json::objectValue);
  json[vocab::kErrCode] = 0;
  json[vocab::kErrMsg] = "";
  return json;
}

std::string buildLineBatchReply(const LineBatchContent& batch, const Json::Value& json) {
  CaptureReplyParts parts;
  parts.blocks.push_back(encodeProfileBlock(batch));
  parts.json = json;
  return buildCaptureReply(parts);
}

LineBatchContent syntheticLineBatch(int32_t width, int32_t lines, int32_t depthFormat,
                                    uint16_t firstLine, uint32_t firstEncoder) {
  LineBatchContent batch;
  batch.width = width;
  batch.lineCount = lines;
  batch.depthFormat = depthFormat;
  for (int32_t n = 0; n < lines; ++n) {
    batch.lineIndices.push_back(static_cast<uint16_t>(firstLine + n));
    batch.encoders.push_back(firstEncoder + 10u * static_cast<uint32_t>(n));
    for (int32_t j = 0; j < width; ++j) {
      const int64_t point = static_cast<int64_t>(n) * width + j;
      batch.depth.push_back(point % 97 == 96 ? kProfileMissingDepth
                                             : static_cast<int16_t>((j + n) % 2000 + 100));
      batch.intensity.push_back(static_cast<char>((j + 3 * n) % 256));
    }
  }
  return batch;
}

}  // namespace orbisk_emulator
