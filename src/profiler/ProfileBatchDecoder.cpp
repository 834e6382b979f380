#include "profiler/ProfileBatchDecoder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "camera/BigEndianReader.h"
#include "camera/ReplyFraming.h"
#include "link/LittleEndianReader.h"

namespace vantrel {
namespace orbisk {
namespace {

constexpr int64_t kPartsOffset = 56;
constexpr int64_t kRecordSize = 8;
constexpr unsigned char kInvalidLineFlag = 0xFF;
constexpr int16_t kNoMeasurement = std::numeric_limits<int16_t>::min();

// One line of raw depths into floats. A power-of-two divisor makes the product with its inverse
// exactly the quotient. The choice of NaN is made on the bits, without a branch, so that the
// loop runs in vector registers.
void convertDepthLine(const unsigned char* raw, float* out, int64_t width, float scale) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  uint32_t nanBits;
  std::memcpy(&nanBits, &nan, sizeof(nanBits));
  for (int64_t i = 0; i < width; ++i) {
    int16_t value;
    std::memcpy(&value, raw + 2 * i, sizeof(value));
    const float depth = static_cast<float>(value) * scale;
    uint32_t bits;
    std::memcpy(&bits, &depth, sizeof(bits));
    const uint32_t missing = 0u - static_cast<uint32_t>(value == kNoMeasurement);
    bits = (bits & ~missing) | (nanBits & missing);
    std::memcpy(out + i, &bits, sizeof(bits));
  }
}

}  // namespace

LineBatchHeader readLineBatchHeader(std::string_view reply) {
  int32_t pos = kCaptureFirstBlockOffset;
  LineBatchHeader header;
  header.width = readInt32BigEndian(reply, pos);
  header.lineCount = readInt32BigEndian(reply, pos);
  readInt32BigEndian(reply, pos);
  readInt32BigEndian(reply, pos);
  header.recordBytes = readInt32BigEndian(reply, pos);
  header.depthBytes = readInt32BigEndian(reply, pos);
  header.intensityBytes = readInt32BigEndian(reply, pos);
  header.depthFormat = readInt32BigEndian(reply, pos);
  return header;
}

namespace {

// The power of two by which a depth format's raw values are divided (1 for unknown formats).
float depthDivisor(int32_t depthFormat) {
  switch (depthFormat) {
    case 16:
    case 20:
      return 512.0f;
    case 17:
    case 19:
      return 2048.0f;
    case 18:
    case 21:
    case 24:
      return 128.0f;
    case 25:
      return 8192.0f;
    default:
      return 1.0f;
  }
}

// The two steps of the decoder, on a checked block: the line records into rows from `firstRow`
// on (returns the indices of invalid lines), and the depth and intensity parts.
std::vector<int32_t> readLineRecords(const unsigned char* records, int32_t lineCount,
                                     ProfileBatchImpl& batch, std::size_t firstRow) {
  std::vector<int32_t> invalid;
  unsigned int* indices = batch.profileIndices.data() + firstRow;
  unsigned int* encoders = batch.encoderValues.data() + firstRow;
  for (int32_t i = 0; i < lineCount; ++i) {
    const unsigned char* record = records + kRecordSize * i;
    if (record[2] == kInvalidLineFlag) {
      invalid.push_back(i);
      continue;
    }
    // Line indices count from 1; a line index of 0 wraps to the largest profile index.
    indices[i] = static_cast<unsigned int>(readUint16LittleEndian(record)) - 1u;
    encoders[i] = readUint32LittleEndian(record + 4);
  }
  return invalid;
}

void convertProfileColumns(const unsigned char* depthPart, const unsigned char* intensityPart,
                           const LineBatchHeader& header, const std::vector<int32_t>& invalidLines,
                           ProfileBatchImpl& batch, std::size_t firstRow) {
  const int64_t width = header.width;
  const int64_t lines = header.lineCount;
  const int64_t points = width * lines;
  float* depth = batch.depth.data() + firstRow * static_cast<std::size_t>(width);
  unsigned char* intensity = batch.intensity.data() + firstRow * static_cast<std::size_t>(width);
  if (points > 0) std::memcpy(intensity, intensityPart, static_cast<std::size_t>(points));
  const float scale = 1.0f / depthDivisor(header.depthFormat);
  // One thread: the conversion is bound by memory bandwidth, which more threads do not add to,
  // and in callback mode it runs beside the callback thread.
  for (int64_t line = 0; line < lines; ++line) {
    convertDepthLine(depthPart + 2 * width * line, depth + width * line, width, scale);
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int32_t line : invalidLines) {
    if (width > 0) {
      std::fill(depth + width * line, depth + width * (line + 1), nan);
      std::memset(intensity + width * line, 0, static_cast<std::size_t>(width));
    }
    batch.profileIndices.data()[firstRow + line] = 0;
    batch.encoderValues.data()[firstRow + line] = 0;
  }
}

}  // namespace

void decodeProfileBatch(std::string_view reply, ProfileBatchImpl& batch) {
  if (reply.empty()) return;
  const LineBatchHeader header = readLineBatchHeader(reply);
  const auto size = static_cast<int64_t>(reply.size());
  const int64_t width = header.width;
  const int64_t lines = header.lineCount;
  if (width < 0 || static_cast<uint64_t>(width) != batch.width()) return;
  if (lines < 0 || header.recordBytes < 0 || header.depthBytes < 0 || header.intensityBytes < 0) {
    return;
  }
  const int64_t depthStart = kPartsOffset + header.recordBytes;
  if (header.recordBytes < kRecordSize * lines || depthStart > size) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(reply.data());

  // The flag reports invalid lines even when the points of the block turn out to be unusable.
  bool anyInvalid = false;
  for (int64_t i = 0; i < lines && !anyInvalid; ++i) {
    anyInvalid = bytes[kPartsOffset + kRecordSize * i + 2] == kInvalidLineFlag;
  }
  if (anyInvalid) batch.setFlag(ProfileBatch::BATCH_FLAG_INCOMPLETE, true);

  const int64_t intensityStart = depthStart + header.depthBytes;
  const int64_t intensityEnd = intensityStart + header.intensityBytes;
  const int64_t points = width * lines;
  if (intensityStart > size || intensityEnd > size) return;
  if (header.depthBytes < 2 * points || header.intensityBytes < points) return;

  const std::size_t firstRow = batch.height();
  const std::size_t rows = firstRow + static_cast<std::size_t>(lines);
  batch.reserve(rows);
  const std::vector<int32_t> invalid =
      readLineRecords(bytes + kPartsOffset, header.lineCount, batch, firstRow);
  convertProfileColumns(bytes + depthStart, bytes + intensityStart, header, invalid, batch,
                        firstRow);
  batch.resize(rows);
  batch.validRows += static_cast<uint64_t>(lines) - invalid.size();
}

}  // namespace orbisk
}  // namespace vantrel
