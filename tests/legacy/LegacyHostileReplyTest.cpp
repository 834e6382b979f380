// Hostile and damaged replies through every legacy reader and the conversions behind it: none
// may crash, read outside the reply, let an exception escape or allocate more than a small
// multiple of the reply's size. Run under the sanitizers, this is the table of the readers'
// guarantees.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "emulator/CaptureReplyBuilder.h"
#include "emulator/HandEyeDevice.h"
#include "emulator/LegacyReplyBuilder.h"
#include "legacy/LegacyCaptureReply.h"
#include "legacy/LegacyImageDecoding.h"
#include "legacy/LegacyPatternImageReply.h"
#include "legacy/LegacyPointClouds.h"
#include "legacy/LineBatchReply.h"

namespace vantrel {
namespace api {
namespace {

using orbisk_emulator::appendUint16LittleEndian;

// Six rows of eight 16-bit values, rising from 32768 in steps of 200 to 42168, which still fits 16
// bits. Each byte of the reply adds one truncated variant, so a larger image lengthens the test.
std::string depthReply() {
  orbisk_emulator::ImageBlockContent block;
  block.scale = 20;
  block.rows = 6;
  block.cols = 8;
  for (int i = 0; i < 48; ++i) appendUint16LittleEndian(block.data, 32768 + 200 * i);
  orbisk_emulator::CaptureReplyParts parts;
  parts.blocks.push_back(orbisk_emulator::encodeImageBlock(block));
  parts.json = orbisk_emulator::healthyReplyJson();
  return orbisk_emulator::buildCaptureReply(parts);
}

// The 60 data bytes are 4 rows of 5 pixels at three bytes each, so the header and the data agree
// until a variant changes one of them.
std::string colourReply() {
  orbisk_emulator::ImageBlockContent block;
  block.rows = 4;
  block.cols = 5;
  block.type = 16;
  block.data.assign(60, '\x7F');
  orbisk_emulator::CaptureReplyParts parts;
  parts.blocks.push_back(orbisk_emulator::encodeImageBlock(block));
  parts.json = orbisk_emulator::healthyReplyJson();
  return orbisk_emulator::buildCaptureReply(parts);
}

std::string batchReply() {
  return orbisk_emulator::buildLineBatchReply(orbisk_emulator::syntheticLineBatch(6, 4, 16));
}

std::string patternReply() {
  return orbisk_emulator::HandEyeDevice::patternImageReply(
      orbisk_emulator::healthyReplyJson(), 3, 4,
      orbisk_emulator::HandEyeDevice::patternPixels(4, 3, 1));
}

// Overwrites four bytes in place, highest first: 65536 becomes 00 01 00 00. A field that would run
// past the end is left alone, and the unsigned copy makes the shifts independent of the sign.
void putInt32BigEndian(std::string& bytes, size_t pos, int32_t value) {
  if (pos + 4 > bytes.size()) return;
  const auto bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[pos + i] = static_cast<char>(bits >> (24 - 8 * i));
}

// The damaged variants of one healthy reply: every truncation, every aligned 32-bit field set
// to each hostile value, and random byte changes.
std::vector<std::string> variantsOf(const std::string& healthy) {
  std::vector<std::string> out;
  // Starts with an empty reply and stops one byte short of the full one.
  for (size_t length = 0; length < healthy.size(); ++length)
    out.push_back(healthy.substr(0, length));
  const int32_t hostile[] = {-1,
                             0,
                             1,
                             3,
                             std::numeric_limits<int32_t>::max(),
                             std::numeric_limits<int32_t>::min(),
                             0x7FFF0000,
                             static_cast<int32_t>(healthy.size()),
                             65536};
  // Covers the first 96 bytes, at most 24 fields with 9 values each, or 216 variants, so this part
  // does not grow with the amount of image data.
  for (size_t pos = 0; pos + 4 <= healthy.size() && pos < 96; pos += 4) {
    for (int32_t value : hostile) {
      std::string bytes = healthy;
      putInt32BigEndian(bytes, pos, value);
      out.push_back(bytes);
    }
  }
  // The fixed seed makes the same 300 variants in every run, so a failure can be repeated.
  std::mt19937 random(20240611u);
  for (int i = 0; i < 300; ++i) {
    std::string bytes = healthy;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int c = 0; c < changes; ++c) {
      bytes[random() % bytes.size()] = static_cast<char>(random());
    }
    out.push_back(bytes);
  }
  return out;
}

DeviceIntri testIntrinsics() {
  DeviceIntri intri;
  intri.depthCamera.fx = intri.depthCamera.fy = 10;
  intri.textureCamera.fx = intri.textureCamera.fy = 12;
  intri.textureCamera.cx = 2;
  intri.translation[0] = 5;
  return intri;
}

// Runs a reply through the capture reader and every conversion a capture method makes of it.
void captureAndConvert(const std::string& reply, size_t& largestFrame) {
  ImageBlockHeader header;
  std::string_view data;
  // A refused reply is a good outcome: largestFrame stays 0 and the limit in the test holds.
  if (readLegacyCaptureReply(reply, header, data).code != 0) return;
  const DeviceIntri intri = testIntrinsics();
  Frame<ElementColor> colour;
  // The conversions run whatever kind of image the header announces, and no result is looked at.
  // Their order matters: the colour frame feeds the coloured cloud and the point cloud feeds the
  // orthogonal map, so these also have to cope with whatever a failed decode left behind.
  decodeColorFrame(header, data, colour);
  Frame<ElementDepth> depth;
  decodeDepthFrame(header, data, depth);
  Frame<ElementPointXYZ> cloud;
  decodePointXYZFrame(header, data, intri.depthCamera, cloud);
  Frame<ElementPointXYZBGR> coloured;
  decodePointXYZBGRFrame(colour, header, data, intri, coloured);
  Frame<ElementDepth> orthogonal;
  double xs, ys, xo, yo;
  buildOrthogonalDepthMap(cloud, intri.depthCamera, orthogonal, xs, ys, xo, yo);
  // The cast comes before the multiplication. In 32 bits 65536 * 65536 would wrap to 0, and a huge
  // frame would slip under the limit.
  for (size_t pixels : {static_cast<size_t>(colour.width()) * colour.height(),
                        static_cast<size_t>(depth.width()) * depth.height(),
                        static_cast<size_t>(cloud.width()) * cloud.height(),
                        static_cast<size_t>(coloured.width()) * coloured.height()}) {
    largestFrame = std::max(largestFrame, pixels);
  }
}

void readBatch(const std::string& reply, size_t& largestFrame) {
  LineBatchLayout layout;
  bool hasBatch = false;
  readLineBatchReply(reply, layout, hasBatch);
  // The returned status is ignored; hasBatch alone says whether layout may be used.
  if (!hasBatch) return;
  LineBatch batch;
  fillLineBatch(layout, batch);
  largestFrame =
      std::max(largestFrame, static_cast<size_t>(batch.depth().width()) * batch.depth().height());
  // Lines are counted on their own too: with width 0 the product above is 0 however many lines
  // there are, yet the encoder and frame number arrays hold one entry per line.
  largestFrame = std::max(largestFrame, static_cast<size_t>(batch.lineCount()));
  // The caller's arrays, sized as documented: the profile count's lines of 4096 points.
  constexpr int kProfileCount = 16;
  // Sized exactly, 16 * 4096 = 65536 points, so that a copy writing one element too far leaves the
  // allocation and the sanitizer can report it.
  std::vector<float> depth(kProfileCount * kProfilerDataWidth);
  std::vector<unsigned char> intensity(kProfileCount * kProfilerDataWidth);
  std::vector<unsigned int> encoder(kProfileCount);
  std::vector<long long> frameId(kProfileCount);
  int count = 0;
  copyLineBatch(layout, kProfileCount, depth.data(), intensity.data(), encoder.data(),
                frameId.data(), count);
}

void readPattern(const std::string& reply, size_t& largestFrame) {
  ImageBlockHeader header;
  std::string_view data;
  if (readLegacyPatternImageReply(reply, header, data).code != 0) return;
  Frame<ElementColor> image;
  decodeColorFrame(header, data, image);
  largestFrame = std::max(largestFrame, static_cast<size_t>(image.width()) * image.height());
}

TEST(LegacyHostileReplyTest, DamagedRepliesNeverEscapeTheirBoundsOrAllocateBeyondTheirSize) {
  struct Case {
    const char* name;
    std::string healthy;
    std::function<void(const std::string&, size_t&)> read;
  };
  const Case cases[] = {
      {"depth capture", depthReply(), captureAndConvert},
      {"colour capture", colourReply(), captureAndConvert},
      {"line batch", batchReply(), readBatch},
      {"pattern image", patternReply(), readPattern},
      // Each reply kind read as every other kind, as a confused device might send it.
      {"line batch read as a capture", batchReply(), captureAndConvert},
      {"capture read as a line batch", depthReply(), readBatch},
      {"capture read as a pattern image", colourReply(), readPattern},
  };
  // Ended by the matching call after the loops. ADD_FAILURE and EXPECT_LE do not return, so that
  // call is reached after a failure too; a failing ASSERT in between would skip it.
  testing::internal::CaptureStdout();  // the parse-failure lines
  for (const Case& c : cases) {
    for (const std::string& reply : variantsOf(c.healthy)) {
      // Starts at 0 for each reply, because the limit is that reply's own length.
      size_t largestFrame = 0;
      try {
        c.read(reply, largestFrame);
      } catch (const std::exception& error) {
        ADD_FAILURE() << c.name << ": " << error.what();
      }
      // Every pixel or point came with at least one byte of the reply.
      EXPECT_LE(largestFrame, reply.size()) << c.name;
    }
  }
  testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace api
}  // namespace vantrel
