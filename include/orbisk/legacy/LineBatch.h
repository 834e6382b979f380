#pragma once

// A batch of laser-profile lines of the legacy interface: per point a depth and an intensity,
// per line an encoder value and a line number.
//
// Thread safety: no lock. Copies share their arrays; filling a batch while another thread reads
// it (or a copy of it) needs external synchronisation.

#include <cstdint>

#include "orbisk/legacy/Frame.h"

namespace vantrel {
namespace api {

class LineBatch {
 public:
  LineBatch() = default;

  // width() points per line, lineCount() rows: depth in millimetres (NaN for a point without a
  // measurement) and intensity of each point.
  const Frame<float>& depth() const { return depth_; }
  const Frame<uint8_t>& intensity() const { return intensity_; }
  // One column, lineCount() rows: the encoder value and the line number of each line. The line
  // number is the device's count less 1; the device counts from 1 in 16 bits, so its 65,536th
  // line reads -1 and the count then starts over at 0. Take the line number & 0xFFFF (not
  // % 65536, which keeps the sign) to follow the sequence across that wrap. A line the reply
  // lacks reads -1 as well, with encoder 0 and no measurement.
  const Frame<uint32_t>& encoder() const { return encoder_; }
  const Frame<int64_t>& frameId() const { return frameId_; }

  int32_t lineCount() const { return lineCount_; }
  // Points per line.
  int32_t width() const { return width_; }

  Frame<float>& depth() { return depth_; }
  Frame<uint8_t>& intensity() { return intensity_; }
  Frame<uint32_t>& encoder() { return encoder_; }
  Frame<int64_t>& frameId() { return frameId_; }

  // Shapes the arrays for lineCount lines of width points. An array whose shape changes gets
  // fresh zeroed elements; one whose shape stays keeps its elements, so a polling loop over
  // batches of one shape allocates nothing. Negative values count as 0.
  void resize(int32_t width, int32_t lineCount) {
    const uint32_t columns = width > 0 ? static_cast<uint32_t>(width) : 0;
    const uint32_t rows = lineCount > 0 ? static_cast<uint32_t>(lineCount) : 0;
    depth_.resize(columns, rows);
    intensity_.resize(columns, rows);
    encoder_.resize(1, rows);
    frameId_.resize(1, rows);
    width_ = static_cast<int32_t>(columns);
    lineCount_ = static_cast<int32_t>(rows);
  }

 private:
  Frame<float> depth_;
  Frame<uint8_t> intensity_;
  Frame<uint32_t> encoder_;
  Frame<int64_t> frameId_;
  int32_t lineCount_ = 0;
  int32_t width_ = 0;
};

}  // namespace api
}  // namespace vantrel
