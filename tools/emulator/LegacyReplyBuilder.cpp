/*
 * Turns a description of a batch of profile lines into reply bytes by first recasting it as a
 * profile block and then handing that to the shared profile encoder, so no byte layout is decided
 * here. A synthetic batch with predictable points can serve as input.
 */
#include "emulator/LegacyReplyBuilder.h"

#include "emulator/CaptureReplyBuilder.h"
#include "link/ProtocolVocabulary.h"

namespace orbisk_emulator {

namespace vocab = vantrel::orbisk::vocab;

namespace {

// The same block in the profiler's description; the older interface's records carry 0x5A in
// the flag and the unused byte, and the header's line count is the batch's own.
ProfileBlockContent asProfileBlock(const LineBatchContent& batch) {
  ProfileBlockContent block;
  block.width = batch.width;
  block.depthFormat = batch.depthFormat;
  // Stops at the shorter vector, so a surplus index or encoder value yields no record; the line
  // count stays as given.
  for (size_t n = 0; n < batch.lineIndices.size() && n < batch.encoders.size(); ++n) {
    LineRecordContent record;
    record.index = batch.lineIndices[n];
    record.flag = 0x5A;
    record.reserved = 0x5A;
    record.encoder = batch.encoders[n];
    block.records.push_back(record);
  }
  block.depth = batch.depth;
  block.intensity = batch.intensity;
  block.lineCount = batch.lineCount;
  block.recordBytes = batch.recordsLength;
  block.depthBytes = batch.depthLength;
  block.intensityBytes = batch.intensityLength;
  return block;
}

}  // namespace

std::string encodeProfileBlock(const LineBatchContent& batch) {
  // The converted argument selects the ProfileBlockContent overload, so this does not call itself.
  return encodeProfileBlock(asProfileBlock(batch));
}

std::string buildLineBatchReply(const LineBatchContent& batch, const Json::Value& json) {
  return buildProfileBatchReply(asProfileBlock(batch), json);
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
