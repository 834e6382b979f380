/*
 * Decodes a laser profiler's batch reply and spreads its lines over row-by-row arrays.
 * readLineBatchReply sorts out empty replies and device errors, then parseLineBatchLayout turns
 * the header into a LineBatchLayout. Its blocks are views, so the reply's bytes must outlive the
 * layout. fillLineBatch and copyLineBatch run the same copyLines loop over it, the first into a
 * batch it resizes, the second into caller arrays after checking that the batch fits them.
 */
#include "legacy/LineBatchReply.h"

#include <cmath>
#include <limits>
#include <string>

#include "camera/BigEndianReader.h"
#include "camera/ReplyFraming.h"
#include "legacy/LegacyCaptureReply.h"
#include "legacy/LegacyReplyJson.h"
#include "legacy/ParallelLoops.h"
#include "link/LittleEndianReader.h"

namespace vantrel {
namespace api {
namespace {

constexpr int64_t kRecordSize = 8;
constexpr int16_t kMissingDepth = -32768;
constexpr int64_t kNoLineNumber = -1;

// The bytes of a block from pos on, as the little-endian readers take them.
const unsigned char* bytesAt(std::string_view block, size_t pos) {
  return reinterpret_cast<const unsigned char*>(block.data()) + pos;
}

// Takes the next block of length bytes at pos: empty, with pos kept, when it reaches past the
// end of the reply.
std::string_view takeBlock(std::string_view reply, int64_t& pos, int64_t length) {
  const auto size = static_cast<int64_t>(reply.size());
  // A block may end exactly at the reply's end. With 100 bytes and pos 56, a length of 44 is
  // taken, while 45 gives an empty view and the next block is tried from 56 again.
  if (pos + length > size) return std::string_view();
  const std::string_view block =
      reply.substr(static_cast<size_t>(pos), static_cast<size_t>(length));
  pos += length;
  return block;
}

// Where each line's values go: arrays with a stride of width between lines; a null array is not
// written.
template <typename Encoder, typename LineNumber>
struct LineBatchSink {
  float* depth;
  unsigned char* intensity;
  Encoder* encoder;
  LineNumber* frameId;
};

// A template because the two callers' element types can differ: int64_t is long on some platforms,
// which is not the same type as long long even at equal size.
template <typename Encoder, typename LineNumber>
void copyLines(const LineBatchLayout& layout, const LineBatchSink<Encoder, LineNumber>& sink) {
  const int64_t width = layout.width;
  const int64_t lines = layout.lineCount;
  // Integer division drops an incomplete last record: 20 bytes count as 2 records, and the third
  // line is treated as having none.
  const int64_t recordLines = static_cast<int64_t>(layout.records.size()) / kRecordSize;
  const int64_t depthPoints = static_cast<int64_t>(layout.depth.size()) / 2;
  const int64_t intensityPoints = static_cast<int64_t>(layout.intensity.size());
  const float missing = std::numeric_limits<float>::quiet_NaN();
#pragma omp parallel for schedule(static) if (lines * width >= kParallelMinimumElements)
  // Line n writes only its own frameId, encoder and row elements, so the threads share no output
  // and need no locking.
  for (int64_t n = 0; n < lines; ++n) {
    const bool hasRecord = n < recordLines;
    const auto record = static_cast<size_t>(n * kRecordSize);
    if (sink.frameId != nullptr) {
      const int64_t index =
          hasRecord ? orbisk::readUint16LittleEndian(bytesAt(layout.records, record)) : 0;
      // Received indices are shifted down by one, so k = 1 becomes line number 0. The subtraction
      // is done in 64 bits, so k = 0 gives -1 and does not wrap.
      sink.frameId[n] = static_cast<LineNumber>(hasRecord ? index - 1 : kNoLineNumber);
    }
    if (sink.encoder != nullptr) {
      // The encoder value follows the 2 index bytes and 2 unread bytes: for n = 3 the record
      // starts at byte 24 and the value at byte 28.
      sink.encoder[n] =
          hasRecord ? orbisk::readUint32LittleEndian(bytesAt(layout.records, record + 4)) : 0;
    }
    for (int64_t j = 0; j < width; ++j) {
      // Computed in 64 bits. With width 1000, n = 2 and j = 5, i is 2005: depth bytes 4010 and
      // 4011, intensity byte 2005.
      const int64_t i = n * width + j;
      if (sink.depth != nullptr) {
        // Checked per point because the block may end in the middle of a line. The cast to int16_t
        // restores the sign: 0x8000 is read as 32768 and becomes -32768, the missing mark.
        sink.depth[i] =
            i < depthPoints
                ? profileDepthOfRaw(static_cast<int16_t>(orbisk::readUint16LittleEndian(
                                        bytesAt(layout.depth, static_cast<size_t>(2 * i)))),
                                    layout.depthFormat)
                : missing;
      }
      if (sink.intensity != nullptr) {
        sink.intensity[i] =
            i < intensityPoints ? static_cast<unsigned char>(layout.intensity[i]) : 0;
      }
    }
  }
}

}  // namespace

float profileDepthOfRaw(int16_t raw, int32_t format) {
  // Must come before the scaling, or in format 16 the mark would turn into an ordinary-looking
  // depth of -64. A raw 1024 gives 2.0 in format 16, 0.5 in 17 and 8.0 in 18.
  if (raw == kMissingDepth) return std::numeric_limits<float>::quiet_NaN();
  switch (format) {
    case 16:
      return static_cast<float>(raw) / 512.0f;
    case 17:
      return static_cast<float>(raw) / 2048.0f;
    case 18:
      return static_cast<float>(raw) / 128.0f;
    default:
      return static_cast<float>(raw);
  }
}

ErrorStatus parseLineBatchLayout(std::string_view reply, LineBatchLayout& layout) {
  int32_t pos = orbisk::kCaptureFirstBlockOffset;
  int32_t header[8];
  // The reads must stay in header order, because pos moves on with each field and afterwards marks
  // the start of the first block.
  for (int32_t& field : header) field = orbisk::readInt32BigEndian(reply, pos);
  const int32_t width = header[0];
  const int32_t lines = header[1];
  const int32_t lengths[3] = {header[4], header[5], header[6]};
  const auto size = static_cast<int64_t>(reply.size());
  // The product is formed in 64 bits, as 65536 x 65536 would not fit in 32. The line count is
  // tested by itself too, because a width of 0 makes the product 0 for any number of lines.
  if (width < 0 || lines < 0 || lengths[0] < 0 || lengths[1] < 0 || lengths[2] < 0 ||
      static_cast<int64_t>(width) * lines > size || lines > size) {
    return malformedReplyStatus(ErrorStatus::STATUS_DEVICE_ERROR);
  }
  LineBatchLayout parsed;
  parsed.width = width;
  parsed.lineCount = lines;
  parsed.depthFormat = header[7];
  int64_t blockPos = pos;
  // The blocks lie one after another, so these three calls must keep this order. layout is
  // assigned only at the end and stays untouched when the header is refused.
  parsed.records = takeBlock(reply, blockPos, lengths[0]);
  parsed.depth = takeBlock(reply, blockPos, lengths[1]);
  parsed.intensity = takeBlock(reply, blockPos, lengths[2]);
  layout = parsed;
  return ErrorStatus();
}

ErrorStatus readLineBatchReply(std::string_view reply, LineBatchLayout& layout, bool& hasBatch) {
  hasBatch = false;
  if (reply.empty()) return ErrorStatus(ErrorStatus::STATUS_READ_FAILED, std::string());
  std::string errorText;
  // This success carries no layout, so callers have to look at hasBatch and not just at the
  // status.
  if (!readCaptureReplyJson(reply, errorText)) return ErrorStatus();
  if (!errorText.empty()) return ErrorStatus(ErrorStatus::STATUS_DEVICE_ERROR, errorText);
  const ErrorStatus status = parseLineBatchLayout(reply, layout);
  hasBatch = status.code == ErrorStatus::STATUS_SUCCESS;
  return status;
}

void fillLineBatch(const LineBatchLayout& layout, LineBatch& batch) {
  batch.resize(layout.width, layout.lineCount);
  // The data pointers are taken after resize, which may reallocate the arrays.
  copyLines(layout,
            LineBatchSink<uint32_t, int64_t>{batch.depth().data(), batch.intensity().data(),
                                             batch.encoder().data(), batch.frameId().data()});
}

ErrorStatus copyLineBatch(const LineBatchLayout& layout, int maxLines, float* depth,
                          unsigned char* intensity, unsigned int* encoder, long long* frameId,
                          int& count) {
  // Both limits are checked before the first write, and count is set only after the copy, so a
  // refused batch leaves it unchanged.
  if (layout.width > kProfilerDataWidth) {
    return ErrorStatus(ErrorStatus::STATUS_DEVICE_ERROR,
                       "The batch's lines hold " + std::to_string(layout.width) +
                           " points, more than the " + std::to_string(kProfilerDataWidth) +
                           " points per line that the arrays are sized for.");
  }
  if (layout.lineCount > maxLines) {
    return ErrorStatus(ErrorStatus::STATUS_DEVICE_ERROR,
                       "The batch holds " + std::to_string(layout.lineCount) +
                           " lines, more than the " + std::to_string(maxLines) +
                           " lines of the profile count (DepthLineNum) that the arrays are "
                           "sized for.");
  }
  // Lines are packed at the batch's own width: with 1000 points per line the second line starts at
  // element 1000, not at kProfilerDataWidth.
  copyLines(layout, LineBatchSink<unsigned int, long long>{depth, intensity, encoder, frameId});
  count = layout.lineCount;
  return ErrorStatus();
}

}  // namespace api
}  // namespace vantrel
