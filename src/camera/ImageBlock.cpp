/*
 * Reads image blocks out of a received byte buffer and checks their sizes. The caller's pos runs
 * through the header and then the data, so the two reads must follow that order. The pixel data is
 * returned as a view, so the buffer must outlive it.
 */
#include "camera/ImageBlock.h"

#include <cstdint>

#include "camera/BigEndianReader.h"

namespace vantrel {
namespace orbisk {

// Assigns the base part only; what ImageBlock adds to the header stays as it was.
void ImageBlock::setHeader(const ImageBlockHeader& header) {
  static_cast<ImageBlockHeader&>(*this) = header;
}

// The order of the reads is the wire layout: one double, then four 32-bit integers.
ImageBlockHeader readImageBlockHeader(std::string_view bytes, int32_t& pos) {
  ImageBlockHeader header;
  header.scale = readDoubleBigEndian(bytes, pos);
  header.rows = readInt32BigEndian(bytes, pos);
  header.cols = readInt32BigEndian(bytes, pos);
  header.type = readInt32BigEndian(bytes, pos);
  header.dataSize = readInt32BigEndian(bytes, pos);
  return header;
}

void readImageBlockData(ErrorStatus& status, std::string_view bytes, std::string_view& data,
                        int32_t& pos, int32_t size) {
  // Added in 64 bits, as two large 32-bit values could overflow. On failure data and pos stay
  // unchanged.
  const int64_t end = static_cast<int64_t>(pos) + size;
  if (pos < 0 || size < 0 || end > static_cast<int64_t>(bytes.size()) || end > INT32_MAX) {
    status = unexpectedResponseStatus();
    return;
  }
  data = bytes.substr(static_cast<size_t>(pos), static_cast<size_t>(size));
  pos = static_cast<int32_t>(end);
  status = ErrorStatus();
}

ErrorStatus checkBlockGeometry(const ImageBlock& block, int bytesPerPixel) {
  // Must come first, as a negative count would turn huge in the unsigned product below.
  if (block.rows < 0 || block.cols < 0) return unexpectedResponseStatus();
  // rows and cols are below 2^31 each, so the product with a small byte count fits in 64 bits.
  const uint64_t needed = static_cast<uint64_t>(block.rows) * static_cast<uint64_t>(block.cols) *
                          static_cast<uint64_t>(bytesPerPixel);
  // Two rows of three pixels at 3 bytes need 18 bytes; surplus data is accepted.
  if (needed > block.data.size()) return unexpectedResponseStatus();
  return ErrorStatus();
}

}  // namespace orbisk
}  // namespace vantrel
