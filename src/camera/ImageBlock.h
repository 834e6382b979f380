#pragma once

// One image block of a binary reply: a 24-byte big-endian header (scale, rows, columns, pixel
// type, data size) followed by the pixel data. A block does not copy its data: it refers to the
// bytes of the reply it came from and keeps that reply alive.
//
// Thread safety: plain values; the referenced reply is never written.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "link/ReceivedMessage.h"
#include "link/StatusMessages.h"
#include "orbisk/Common.h"

namespace vantrel {
namespace orbisk {

inline constexpr int32_t kImageBlockHeaderSize = 24;
// Pixel types of 2D blocks.
inline constexpr int32_t kPixelTypeGray8 = 0;
inline constexpr int32_t kPixelTypeBgr8 = 16;

struct ImageBlockHeader {
  double scale = 0;
  int32_t rows = 0;
  int32_t cols = 0;
  int32_t type = 0;
  int32_t dataSize = 0;
};

// A block of a reply: its header, and its data as a view into the reply it came in.
struct ImageBlock : ImageBlockHeader {
  // The block's data inside `reply`.
  std::string_view data;
  std::shared_ptr<const ReceivedMessage> reply;
  uint64_t frameId = 0;

  void setHeader(const ImageBlockHeader& header);
};

// The header at pos: scale, then rows, cols, type and dataSize. A field that does not fit in the
// remaining bytes reads as 0 and does not advance pos.
ImageBlockHeader readImageBlockHeader(std::string_view bytes, int32_t& pos);

// data = the `size` bytes at pos, pos moved past them. A negative size, or one that runs past
// the end of the reply (computed in 64 bits), gives -6 and changes nothing else.
void readImageBlockData(ErrorStatus& status, std::string_view bytes, std::string_view& data,
                        int32_t& pos, int32_t size);

// The block's rows x cols pixels of bytesPerPixel bytes each fit in its data; -6 when rows or
// cols are negative or the pixels need more bytes than the block carries.
ErrorStatus checkBlockGeometry(const ImageBlock& block, int bytesPerPixel);

}  // namespace orbisk
}  // namespace vantrel
