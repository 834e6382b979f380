/*
 * Builds replies from known line batches and checks what reading them back gives: line numbers,
 * encoder counts, depths, intensities, and the status when a reply is refused. readLineBatchReply
 * turns a reply into a LineBatchLayout, and from that layout either fillLineBatch fills a
 * LineBatch or copyLineBatch writes into arrays of the caller. The layout points into the reply,
 * so a test that keeps the layout also keeps the reply in a named string. Tests that need just the
 * LineBatch form go through decode(), which runs the steps in order and keeps whatever was printed
 * to stdout.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "emulator/LegacyReplyBuilder.h"
#include "legacy/LineBatchReply.h"

namespace vantrel {
namespace api {
namespace {

using orbisk_emulator::buildLineBatchReply;
using orbisk_emulator::LineBatchContent;
using orbisk_emulator::syntheticLineBatch;

// batch holds the decoded lines if hasBatch is set, and otherwise the batch that was handed to
// decode(), unchanged.
struct Decoded {
  ErrorStatus status;
  bool hasBatch = false;
  LineBatch batch;
  std::string printed;
};

// Fills the batch before returning, because the layout points into reply and a caller may pass a
// temporary string that is gone after the call. A test passes its own batch to see which old
// contents or arrays survive.
Decoded decode(const std::string& reply, LineBatch batch = LineBatch()) {
  Decoded result;
  LineBatchLayout layout;
  // The capture spans just the read, so printed holds what readLineBatchReply itself wrote, such
  // as its JSON parse error.
  testing::internal::CaptureStdout();
  result.status = readLineBatchReply(reply, layout, result.hasBatch);
  result.printed = testing::internal::GetCapturedStdout();
  if (result.hasBatch) fillLineBatch(layout, batch);
  result.batch = batch;
  return result;
}

LineBatchContent oneLine(int32_t format, std::vector<int16_t> depth) {
  LineBatchContent batch;
  batch.width = static_cast<int32_t>(depth.size());
  batch.lineCount = 1;
  batch.depthFormat = format;
  batch.lineIndices = {1};
  batch.encoders = {0};
  batch.depth = std::move(depth);
  // Sized from batch.depth, because the parameter depth has been moved from by this line; the
  // width was read before the move for the same reason.
  batch.intensity.assign(batch.depth.size(), '\x10');
  return batch;
}

TEST(LineBatchDepthTest, EachFormatDividesByItsPowerOfTwoAndTheMissingValueIsNaN) {
  struct Case {
    int32_t format;
    int16_t raw;
    float expected;
  };
  // Format 16 divides by 512, 17 by 2048 and 18 by 128; other codes, here 0 and 99, leave the raw
  // value as it is. A 16-bit integer divided by a power of two is exact in a float, so EXPECT_EQ
  // can be used: 32767 / 512 is 63.998046875.
  const Case cases[] = {
      {16, 512, 1.0f},
      {17, 2048, 1.0f},
      {18, 128, 1.0f},
      {0, 5, 5.0f},
      {99, -7, -7.0f},
      {16, -512, -1.0f},
      {16, 32767, 32767 / 512.0f},
      {18, -32767, -32767 / 128.0f},
  };
  for (const Case& c : cases) {
    const Decoded d = decode(buildLineBatchReply(oneLine(c.format, {c.raw})));
    ASSERT_EQ(d.status.code, 0) << c.format;
    EXPECT_EQ(d.batch.depth().at(0, 0), c.expected) << c.format << ": " << c.raw;
  }
  // Raw -32768 marks a missing point in known and unknown formats alike. Without that rule format
  // 16 would give -64. The 512 beside it shows that the mark affects one point, not the whole
  // line.
  for (int32_t format : {16, 17, 18, 0, -1}) {
    const Decoded d = decode(buildLineBatchReply(oneLine(format, {-32768, 512})));
    EXPECT_TRUE(std::isnan(d.batch.depth().at(0, 0))) << format;
    EXPECT_FALSE(std::isnan(d.batch.depth().at(0, 1))) << format;
  }
}

TEST(LineBatchReplyTest, ASyntheticBatchDecodesLineByLine) {
  // Wide enough for the line loop to run on several threads.
  const LineBatchContent content = syntheticLineBatch(4096, 7, 17, 0, 4000000000u);
  const Decoded d = decode(buildLineBatchReply(content));
  ASSERT_EQ(d.status.code, 0);
  ASSERT_TRUE(d.hasBatch);
  EXPECT_TRUE(d.printed.empty());
  const LineBatch& b = d.batch;
  ASSERT_EQ(b.width(), 4096);
  ASSERT_EQ(b.lineCount(), 7);
  for (uint32_t n = 0; n < 7; ++n) {
    // Line index k gives line number k - 1: the first line's index 0 gives -1.
    EXPECT_EQ(b.frameId().at(n, 0), static_cast<int64_t>(n) - 1);
    // The encoder starts above 2147483647, the largest signed 32-bit value, so a signed conversion
    // on the way would show up as a wrong count.
    EXPECT_EQ(b.encoder().at(n, 0), 4000000000u + 10 * n);
    for (uint32_t j = 0; j < 4096; ++j) {
      const size_t i = n * 4096 + j;
      const int16_t raw = content.depth[i];
      // NaN equals nothing, itself included, so the missing value needs its own check.
      if (raw == -32768) {
        EXPECT_TRUE(std::isnan(b.depth().at(n, j)));
      } else {
        EXPECT_EQ(b.depth().at(n, j), raw / 2048.0f);
      }
      // The cast compares bytes as 0 to 255 even where char is signed.
      EXPECT_EQ(b.intensity().at(n, j), static_cast<uint8_t>(content.intensity[i]));
    }
  }
}

TEST(LineBatchReplyTest, AnIntensityBlockPastTheEndIsEmptyWhileRecordsAndDepthAreRead) {
  LineBatchContent content = syntheticLineBatch(4, 2, 16);
  // Declares far more intensity bytes than the reply holds. The reader takes this as an empty
  // block and not as an error, so the status stays 0.
  content.intensityLength = 1 << 30;
  LineBatch previous;
  previous.resize(4, 2);
  previous.intensity().at(1, 3) = 99;  // what the previous batch left
  const Decoded d = decode(buildLineBatchReply(content), previous);
  ASSERT_EQ(d.status.code, 0);
  EXPECT_EQ(d.batch.frameId().at(1, 0), 1);
  EXPECT_EQ(d.batch.depth().at(1, 3), content.depth[7] / 512.0f);
  // The 99 has to be gone too: an empty block sets the intensities to 0 and doesn't keep what a
  // reused array held.
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(d.batch.intensity().data()[i], 0) << i;
}

TEST(LineBatchReplyTest, BlocksShorterThanTheirLinesFillTheRestWithNothing) {
  LineBatchContent content = syntheticLineBatch(3, 3, 16);
  // One record of three, four depths of nine (the block lengths say so too).
  content.lineIndices.resize(1);
  content.encoders.resize(1);
  content.depth.resize(4);
  content.intensity.resize(5);
  LineBatch previous;
  previous.resize(3, 3);
  // Old values that differ from the expected fill, so the NaN and the 0 below must have been
  // written by the new decode.
  for (uint32_t i = 0; i < 9; ++i) previous.depth().data()[i] = 1;
  for (uint32_t n = 0; n < 3; ++n) previous.encoder().at(n, 0) = 5;
  const Decoded d = decode(buildLineBatchReply(content), previous);
  ASSERT_EQ(d.status.code, 0);
  const LineBatch& b = d.batch;
  EXPECT_EQ(b.frameId().at(0, 0), 0);
  // A line without a record counts as having index 0 and encoder 0, and index 0 gives line number
  // -1.
  EXPECT_EQ(b.frameId().at(1, 0), -1);
  EXPECT_EQ(b.encoder().at(2, 0), 0u);
  EXPECT_FALSE(std::isnan(b.depth().at(1, 0)));  // point 3 arrived
  EXPECT_TRUE(std::isnan(b.depth().at(1, 1)));   // point 4 did not
  // Point 4 has no depth but still has an intensity, the last of five: the two blocks end
  // independently of each other.
  EXPECT_EQ(b.intensity().at(1, 1), static_cast<uint8_t>(content.intensity[4]));
  EXPECT_EQ(b.intensity().at(1, 2), 0);
}

TEST(LineBatchReplyTest, ArraysAreReusedForBatchesOfOneShape) {
  LineBatch batch;
  const Decoded first = decode(buildLineBatchReply(syntheticLineBatch(8, 4, 16)), batch);
  const float* depth = first.batch.depth().data();
  // The batch is passed by value, yet the address below stays the same: a copy of a LineBatch
  // shares its arrays. Decoding into the copy therefore also changes what first.batch shows.
  const Decoded second = decode(buildLineBatchReply(syntheticLineBatch(8, 4, 16, 50)), first.batch);
  EXPECT_EQ(second.batch.depth().data(), depth);
  EXPECT_EQ(second.batch.frameId().at(0, 0), 49);
  const Decoded third = decode(buildLineBatchReply(syntheticLineBatch(8, 5, 16)), second.batch);
  // Five lines need a new array. The old one is still held by first and second, so the new one
  // can't land on the same address by chance.
  EXPECT_NE(third.batch.depth().data(), depth);
  EXPECT_EQ(third.batch.lineCount(), 5);
}

TEST(LineBatchReplyTest, DeviceErrorsAndUnreadableRepliesKeepTheBatch) {
  Json::Value failed = orbisk_emulator::healthyReplyJson();
  failed["err_msg"] = "Acquisition is not started.";
  const std::string refused = buildLineBatchReply(syntheticLineBatch(2, 2, 16), failed);
  LineBatch previous;
  // The reply's lines are 2 wide, so a later width of 5 shows that the batch was not resized.
  previous.resize(5, 1);

  Decoded d = decode(refused, previous);
  EXPECT_EQ(d.status.code, -6);
  EXPECT_EQ(d.status.message, "Acquisition is not started.");
  EXPECT_FALSE(d.hasBatch);
  EXPECT_EQ(d.batch.width(), 5);

  // Forty bytes cut the JSON short. The status stays 0 and the error goes to stdout, so a caller
  // has to look at hasBatch as well as at the code.
  d = decode(refused.substr(0, 40), previous);
  EXPECT_EQ(d.status.code, 0);
  EXPECT_FALSE(d.hasBatch);
  EXPECT_THAT(d.printed, testing::StartsWith("Parse Json error with exception: "));
  EXPECT_EQ(d.batch.width(), 5);

  // An empty reply is told apart from a broken one: it gives code -2, with no message.
  d = decode(std::string(), previous);
  EXPECT_EQ(d.status.code, -2);
  EXPECT_TRUE(d.status.message.empty());
}

TEST(LineBatchReplyTest, ImpossibleSizesAreDataErrors) {
  struct Case {
    const char* name;
    int32_t width;
    int32_t lines;
    std::optional<int32_t> recordsLength;
    std::optional<int32_t> depthLength;
    std::optional<int32_t> intensityLength;
  };
  // Some sizes go wrong only when multiplied: 65536 * 65536 is 2^32, which is 0 in 32 bits, and
  // 2147483647 * 2 would wrap to -2. With width 0 there are no points at all, so the line count
  // has to be checked against the reply on its own.
  const Case cases[] = {
      {"negative width", -1, 2, {}, {}, {}},
      {"negative line count", 2, -1, {}, {}, {}},
      {"lowest line count", 2, std::numeric_limits<int32_t>::min(), {}, {}, {}},
      {"negative record length", 2, 2, -8, {}, {}},
      {"negative depth length", 2, 2, {}, -1, {}},
      {"negative intensity length", 2, 2, {}, {}, -100},
      {"more points than bytes", 65536, 65536, {}, {}, {}},
      {"more lines than bytes", 0, 1 << 30, {}, {}, {}},
      {"wide lines", std::numeric_limits<int32_t>::max(), 2, {}, {}, {}},
  };
  for (const Case& c : cases) {
    // The data stay those of a 2 by 2 batch; just the declared sizes are replaced.
    LineBatchContent content = syntheticLineBatch(2, 2, 16);
    content.width = c.width;
    content.lineCount = c.lines;
    content.recordsLength = c.recordsLength;
    content.depthLength = c.depthLength;
    content.intensityLength = c.intensityLength;
    LineBatch previous;
    previous.resize(3, 1);
    const Decoded d = decode(buildLineBatchReply(content), previous);
    EXPECT_EQ(d.status.code, -6) << c.name;
    EXPECT_FALSE(d.status.message.empty()) << c.name;
    EXPECT_FALSE(d.hasBatch) << c.name;
    EXPECT_EQ(d.batch.width(), 3) << c.name;
  }
}

TEST(LineBatchArraysTest, CopiesLinesIntoTheCallersArraysAndReportsTheLineCount) {
  const LineBatchContent content = syntheticLineBatch(5, 3, 18, 10, 7);
  LineBatchLayout layout;
  bool hasBatch = false;
  const std::string reply = buildLineBatchReply(content);
  ASSERT_EQ(readLineBatchReply(reply, layout, hasBatch).code, 0);
  ASSERT_TRUE(hasBatch);
  // One sentinel element behind each array must stay untouched.
  std::vector<float> depth(16, -1.0f);
  std::vector<unsigned char> intensity(16, 0xEE);
  std::vector<unsigned int> encoder(4, 0xDEAD);
  std::vector<long long> frameId(4, -77);
  // Starts at -1, so the 3 expected below must have been written by the call.
  int count = -1;
  ASSERT_EQ(copyLineBatch(layout, 3, depth.data(), intensity.data(), encoder.data(), frameId.data(),
                          count)
                .code,
            0);
  EXPECT_EQ(count, 3);
  for (int n = 0; n < 3; ++n) {
    // The first line index is 10, hence line numbers 9, 10 and 11; the encoder starts at 7 and
    // rises by 10 a line.
    EXPECT_EQ(frameId[n], 9 + n);
    EXPECT_EQ(encoder[n], 7u + 10 * n);
  }
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(depth[i], content.depth[i] / 128.0f) << i;
    EXPECT_EQ(intensity[i], static_cast<unsigned char>(content.intensity[i])) << i;
  }
  EXPECT_EQ(depth[15], -1.0f);
  EXPECT_EQ(intensity[15], 0xEE);
  EXPECT_EQ(encoder[3], 0xDEADu);
  EXPECT_EQ(frameId[3], -77);

  // Null arrays are skipped.
  count = 0;
  EXPECT_EQ(copyLineBatch(layout, 3, nullptr, nullptr, encoder.data(), nullptr, count).code, 0);
  EXPECT_EQ(count, 3);
}

// The device numbers its lines from 1 in 16 bits: the line it sends as 0 (its 65,536th) reads
// as line number -1 in both forms, and the count starts over at 0; the low 16 bits of the line
// numbers (n & 0xFFFF) follow the lines without a gap.
TEST(LineBatchArraysTest, LineNumbersWrapAfterSixteenBitsInBothForms) {
  // The line indices run 65534, 65535, 0, 1; taking 1 from each gives the expected numbers below.
  const LineBatchContent content = syntheticLineBatch(1, 4, 16, 65534);
  LineBatchLayout layout;
  bool hasBatch = false;
  const std::string reply = buildLineBatchReply(content);
  ASSERT_EQ(readLineBatchReply(reply, layout, hasBatch).code, 0);
  LineBatch batch;
  fillLineBatch(layout, batch);
  std::vector<long long> frameId(4, -77);
  int count = 0;
  ASSERT_EQ(copyLineBatch(layout, 4, nullptr, nullptr, nullptr, frameId.data(), count).code, 0);
  const long long expected[] = {65533, 65534, -1, 0};
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(batch.frameId().at(static_cast<uint32_t>(n), 0), expected[n]) << n;
    EXPECT_EQ(frameId[n], expected[n]) << n;
    // -1 & 0xFFFF is 65535, so the masked numbers read 65533, 65534, 65535, 0.
    EXPECT_EQ(frameId[n] & 0xFFFF, (65533 + n) % 65536) << n;
  }
}

TEST(LineBatchArraysTest, LinesWiderThanTheArraysAreRefusedWithoutWriting) {
  const LineBatchContent content = syntheticLineBatch(kProfilerDataWidth + 1, 1, 16);
  LineBatchLayout layout;
  bool hasBatch = false;
  // The layout points into the reply, which must outlive it.
  const std::string reply = buildLineBatchReply(content);
  ASSERT_EQ(readLineBatchReply(reply, layout, hasBatch).code, 0);
  // One element is far too small for 4097 points, so the width has to be refused before anything
  // is copied.
  std::vector<float> depth(1, -1.0f);
  std::vector<unsigned char> intensity(1, 1);
  unsigned int encoder = 5;
  long long frameId = 5;
  int count = -1;
  const ErrorStatus status =
      copyLineBatch(layout, 1, depth.data(), intensity.data(), &encoder, &frameId, count);
  EXPECT_EQ(status.code, -6);
  EXPECT_THAT(status.message, testing::HasSubstr("4097"));
  EXPECT_EQ(count, -1);
  EXPECT_EQ(depth[0], -1.0f);
  EXPECT_EQ(encoder, 5u);

  // Exactly the documented width is fine.
  const LineBatchContent widest = syntheticLineBatch(kProfilerDataWidth, 1, 16);
  const std::string widestReply = buildLineBatchReply(widest);
  // Reads into the same layout again, which from here on points into widestReply.
  ASSERT_EQ(readLineBatchReply(widestReply, layout, hasBatch).code, 0);
  std::vector<float> line(kProfilerDataWidth);
  std::vector<unsigned char> lineIntensity(kProfilerDataWidth);
  EXPECT_EQ(
      copyLineBatch(layout, 1, line.data(), lineIntensity.data(), &encoder, &frameId, count).code,
      0);
  EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace api
}  // namespace vantrel
