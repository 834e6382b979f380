/*
 * Checks how the bytes of a capture reply become image blocks, a frame id, a device time or an
 * error. The emulator's builder puts together a reply from blocks, JSON and optional false
 * lengths; decodeCaptureReply then fills a vector whose size says how many blocks are wanted.
 * Other tests cover the steps around it: the big-endian reads, the request text, the check of a
 * block's rows and columns against its data, and the transfer speed. The decoded blocks point into
 * the reply, so the message is held by shared pointer throughout.
 */
#include <gtest/gtest.h>
#include <json/reader.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "camera/BigEndianReader.h"
#include "camera/CaptureReply.h"
#include "camera/ImageBlock.h"
#include "emulator/CaptureReplyBuilder.h"

namespace vantrel {
namespace orbisk {
namespace {

using orbisk_emulator::buildCaptureReply;
using orbisk_emulator::captureReplyJson;
using orbisk_emulator::CaptureReplyParts;
using orbisk_emulator::encodeImageBlock;
using orbisk_emulator::ImageBlockContent;

// Moves the bytes into a message with shared ownership, the form decodeCaptureReply takes, because
// decoded blocks hold on to the reply they point into.
std::shared_ptr<const ReceivedMessage> shared(std::string bytes) {
  return std::make_shared<const ReceivedMessage>(std::move(bytes));
}

// Builds a block with two bytes for each pixel, so 2 x 3 gives 12 bytes of data. The cast makes
// the product a size_t before it can overflow an int. Rows and columns must not be negative here;
// a test that wants a negative count sets it afterwards, when the data already has its size.
ImageBlockContent depthBlock(int32_t rows, int32_t cols) {
  ImageBlockContent block;
  block.scale = 1.0;
  block.rows = rows;
  block.cols = cols;
  block.data.assign(static_cast<size_t>(rows) * cols * 2, '\x01');
  return block;
}

TEST(BigEndianReaderTest, ReadsAndAdvancesOnlyWhenTheValueFits) {
  std::string bytes;
  orbisk_emulator::appendInt32BigEndian(bytes, -2);
  orbisk_emulator::appendDoubleBigEndian(bytes, 1.5);
  // The position is passed by reference and moves on by the size of what was read: 4 bytes for the
  // integer, then 8 for the double, which ends at 12, the end of the buffer.
  int32_t pos = 0;
  EXPECT_EQ(readInt32BigEndian(bytes, pos), -2);
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(readDoubleBigEndian(bytes, pos), 1.5);
  EXPECT_EQ(pos, 12);
  EXPECT_EQ(readInt32BigEndian(bytes, pos), 0);
  EXPECT_EQ(pos, 12);
  // A double at 9 would need bytes up to 17, but there are 12, so the read gives 0 and leaves the
  // position alone. A negative position is treated the same way.
  pos = 9;
  EXPECT_EQ(readDoubleBigEndian(bytes, pos), 0.0);
  EXPECT_EQ(pos, 9);
  pos = -1;
  EXPECT_EQ(readInt32BigEndian(bytes, pos), 0);
  EXPECT_EQ(pos, -1);
}

TEST(CaptureRequestTest, NamesTheImageTypeAndProtocolVersion) {
  // The text is compared character by character, so tabs, spaces and member order count as well as
  // the values.
  EXPECT_EQ(captureRequestText(8193),
            "{\n\t\"cmd\" : \"CaptureImage\",\n\t\"image_type\" : 8193,\n\t\"protocol_version\" : "
            "1\n}");
}

TEST(CaptureReplyTest, DecodesBlocksFrameIdAndDeviceTime) {
  CaptureReplyParts parts;
  ImageBlockContent first = depthBlock(2, 3);
  first.scale = 4.0;
  first.type = 7;
  parts.blocks = {encodeImageBlock(first), encodeImageBlock(depthBlock(1, 1))};
  parts.json = captureReplyJson(0.25, 77);
  const auto reply = shared(buildCaptureReply(parts));

  std::vector<ImageBlock> blocks(2);
  CaptureReplyInfo info;
  const ErrorStatus status = decodeCaptureReply(reply, blocks, true, info);
  ASSERT_EQ(status.code, 0) << status.message;
  EXPECT_EQ(info.deviceSeconds, 0.25);
  // The frame id from the JSON goes to the first block; the second keeps 0.
  EXPECT_EQ(blocks[0].frameId, 77u);
  EXPECT_EQ(blocks[1].frameId, 0u);
  EXPECT_EQ(blocks[0].scale, 4.0);
  EXPECT_EQ(blocks[0].rows, 2);
  EXPECT_EQ(blocks[0].cols, 3);
  EXPECT_EQ(blocks[0].type, 7);
  EXPECT_EQ(blocks[0].dataSize, 12);
  EXPECT_EQ(blocks[0].data.size(), 12u);
  EXPECT_EQ(blocks[1].data.size(), 2u);
  // The blocks refer to the reply's bytes instead of copying them.
  EXPECT_EQ(blocks[0].data.data(), reply->bytes().data() + 24 + 24);
  // Holding the reply keeps the bytes alive for as long as the block refers to them.
  EXPECT_EQ(blocks[0].reply, reply);
}

TEST(CaptureReplyTest, FrameIdIsZeroWithoutTheMemberAndIgnoredForPairs) {
  CaptureReplyParts parts;
  parts.blocks = {encodeImageBlock(depthBlock(1, 1)), encodeImageBlock(depthBlock(1, 1))};
  parts.json = captureReplyJson(0, std::nullopt);
  // The reply carries two blocks but only one is asked for; the vector's size decides, and the
  // extra block is no error.
  std::vector<ImageBlock> single(1);
  CaptureReplyInfo info;
  ASSERT_EQ(decodeCaptureReply(shared(buildCaptureReply(parts)), single, true, info).code, 0);
  EXPECT_EQ(single[0].frameId, 0u);
  EXPECT_FALSE(info.hasFrameId);

  parts.json = captureReplyJson(0, 5);
  std::vector<ImageBlock> pair(2);
  // The third argument is false for a pair, and then the id 5 in the JSON is not stored in the
  // block.
  ASSERT_EQ(decodeCaptureReply(shared(buildCaptureReply(parts)), pair, false, info).code, 0);
  EXPECT_EQ(pair[0].frameId, 0u);
}

TEST(CaptureReplyTest, JsonLongerThanTheReplyIsReadToTheEnd) {
  CaptureReplyParts parts;
  parts.blocks = {encodeImageBlock(depthBlock(1, 1))};
  parts.json = captureReplyJson(0, 9);
  // The stated length goes far beyond the real JSON, which is then taken up to the end of the
  // reply.
  parts.jsonLength = 100000;
  std::vector<ImageBlock> blocks(1);
  CaptureReplyInfo info;
  ASSERT_EQ(decodeCaptureReply(shared(buildCaptureReply(parts)), blocks, true, info).code, 0);
  EXPECT_EQ(blocks[0].frameId, 9u);
}

// Code 4098 gives -2 for a single image, with or without text. For a pair, and for other codes,
// the text decides: with text the result is -6 and carries it, without text the capture succeeds.
// So code 3 with an empty message gives 0.
TEST(CaptureReplyTest, DeviceErrorsByCaptureKind) {
  struct Case {
    const char* name;
    int errCode;
    const char* errMsg;
    bool singleImage;
    int expectedCode;
    const char* expectedMessage;
  };
  const Case cases[] = {
      {"4098 single, empty text", 4098, "", true, -2, ""},
      {"4098 single, text", 4098, "busy", true, -2, "busy"},
      {"4098 pair, empty text", 4098, "", false, 0, ""},
      {"4098 pair, text", 4098, "busy", false, -6, "busy"},
      {"other code with text", 3, "projector failed", true, -6, "projector failed"},
      {"other code without text", 3, "", true, 0, ""},
  };
  for (const Case& c : cases) {
    CaptureReplyParts parts;
    parts.blocks = {encodeImageBlock(depthBlock(1, 1)), encodeImageBlock(depthBlock(1, 1))};
    parts.json["err_code"] = c.errCode;
    parts.json["err_msg"] = c.errMsg;
    std::vector<ImageBlock> blocks(c.singleImage ? 1 : 2);
    CaptureReplyInfo info;
    const ErrorStatus status =
        decodeCaptureReply(shared(buildCaptureReply(parts)), blocks, c.singleImage, info);
    EXPECT_EQ(status.code, c.expectedCode) << c.name;
    EXPECT_EQ(status.message, c.expectedMessage) << c.name;
  }
}

// A JSON length read as a negative number counts as a huge unsigned one: the JSON runs to the end
// of the reply, as every JSON length past the end does.
TEST(CaptureReplyTest, NegativeJsonLengthTakesTheRestOfTheReply) {
  // Both ends of the negative range are tried, as -1 and the minimum turn into very different
  // unsigned values.
  for (int32_t length : {-1, std::numeric_limits<int32_t>::min()}) {
    std::vector<ImageBlock> blocks(1);
    CaptureReplyInfo info;
    const ErrorStatus status =
        decodeCaptureReply(shared(buildCaptureReply({{encodeImageBlock(depthBlock(2, 2))},
                                                     captureReplyJson(0.25, 7),
                                                     std::nullopt,
                                                     length})),
                           blocks, true, info);
    EXPECT_EQ(status.code, 0) << length << " " << status.message;
    EXPECT_DOUBLE_EQ(info.deviceSeconds, 0.25) << length;
  }
}

// Replies that a faulty or hostile device could send: each must give -6 with the fixed text, and
// nothing may be read or allocated from an unchecked size (the sanitizer build checks the
// reads).
TEST(CaptureReplyTest, MalformedRepliesGiveDataErrors) {
  const std::string good = buildCaptureReply(
      {{encodeImageBlock(depthBlock(2, 2))}, captureReplyJson(0, 1), std::nullopt, std::nullopt});
  struct Case {
    const char* name;
    std::string reply;
  };
  // The last two values given to the builder replace the section size and the JSON length; nullopt
  // leaves the true one. In "JSON cut short" the length 3 leaves only the first three characters,
  // which do not parse.
  std::vector<Case> cases = {
      {"empty", ""},
      {"10 bytes", std::string(10, 'x')},
      {"ends before the JSON length", good.substr(0, 30)},
      {"section size past the end",
       buildCaptureReply(
           {{encodeImageBlock(depthBlock(2, 2))}, captureReplyJson(0, 1), 1 << 30, std::nullopt})},
      {"negative section size",
       buildCaptureReply(
           {{encodeImageBlock(depthBlock(2, 2))}, captureReplyJson(0, 1), -20, std::nullopt})},
      {"most negative section size", buildCaptureReply({{encodeImageBlock(depthBlock(2, 2))},
                                                        captureReplyJson(0, 1),
                                                        std::numeric_limits<int32_t>::min(),
                                                        std::nullopt})},
      {"JSON cut short",
       buildCaptureReply(
           {{encodeImageBlock(depthBlock(2, 2))}, captureReplyJson(0, 1), std::nullopt, 3})},
  };
  {
    // The section size is given as 24 + 8 = 32, the true length of this 2 x 2 block, so that the
    // data size is the only wrong value in the next two replies.
    ImageBlockContent block = depthBlock(2, 2);
    block.dataSize = 1 << 30;
    cases.push_back(
        {"data size past the end", buildCaptureReply({{encodeImageBlock(block)},
                                                      captureReplyJson(0, 1),
                                                      static_cast<int32_t>(24 + block.data.size()),
                                                      std::nullopt})});
    block.dataSize = -4;
    cases.push_back(
        {"negative data size", buildCaptureReply({{encodeImageBlock(block)},
                                                  captureReplyJson(0, 1),
                                                  static_cast<int32_t>(24 + block.data.size()),
                                                  std::nullopt})});
    // The true data size is put back, so that this reply fails for its row count alone.
    block.dataSize = std::nullopt;
    block.rows = -2;
    cases.push_back(
        {"negative rows",
         buildCaptureReply(
             {{encodeImageBlock(block)}, captureReplyJson(0, 1), std::nullopt, std::nullopt})});
  }
  {
    // Each entry starts from a valid JSON and spoils one member, so a failure points to the check
    // of that member. The last one has the right kind, a number, but an id cannot be negative.
    Json::Value wrongKinds[4];
    wrongKinds[0] = captureReplyJson(0, 1);
    wrongKinds[0]["err_code"] = "0";
    wrongKinds[1] = captureReplyJson(0, 1);
    wrongKinds[1]["err_msg"] = 5;
    wrongKinds[2] = captureReplyJson(0, 1);
    wrongKinds[2]["timeStamp"] = "soon";
    wrongKinds[3] = captureReplyJson(0, 1);
    wrongKinds[3]["begin_frame_id"] = -1;
    const char* names[4] = {"err_code text", "err_msg number", "timeStamp text",
                            "negative frame id"};
    for (int i = 0; i < 4; ++i) {
      cases.push_back(
          {names[i],
           buildCaptureReply(
               {{encodeImageBlock(depthBlock(2, 2))}, wrongKinds[i], std::nullopt, std::nullopt})});
    }
  }
  for (const Case& c : cases) {
    std::vector<ImageBlock> blocks(1);
    CaptureReplyInfo info;
    const ErrorStatus status = decodeCaptureReply(shared(c.reply), blocks, true, info);
    EXPECT_EQ(status.code, ErrorStatus::STATUS_DATA_ERROR) << c.name;
    // The text is the fixed one even where the reply has an err_msg of its own.
    EXPECT_EQ(status.message, kUnexpectedResponseMessage) << c.name;
  }
}

TEST(CaptureReplyTest, ASecondBlockPastTheEndFailsTheWholeCapture) {
  ImageBlockContent second = depthBlock(1, 1);
  // The second block claims 1000 bytes but has 2. The first block is sound, yet the call as a
  // whole returns -6.
  second.dataSize = 1000;
  const std::string reply =
      buildCaptureReply({{encodeImageBlock(depthBlock(1, 1)), encodeImageBlock(second)},
                         captureReplyJson(0, 1),
                         std::nullopt,
                         std::nullopt});
  std::vector<ImageBlock> blocks(2);
  CaptureReplyInfo info;
  EXPECT_EQ(decodeCaptureReply(shared(reply), blocks, false, info).code, -6);
}

TEST(CaptureReplyTest, ReplyEndingInsideAHeaderGivesAnEmptyBlock) {
  // No section and the JSON "{}": the block header at offset 24 runs into the end of the reply
  // after its scale, so rows, columns, type and data size read as 0.
  CaptureReplyParts parts;
  const std::string reply = buildCaptureReply(parts);
  // From offset 24 there are 10 bytes left. The scale takes 8, and the remaining 2 cannot hold a
  // 4-byte integer, so the fields after it read as 0. With no rows and no data the block is valid
  // but empty.
  ASSERT_EQ(reply.size(), 34u);
  std::vector<ImageBlock> blocks(1);
  CaptureReplyInfo info;
  const ErrorStatus status = decodeCaptureReply(shared(reply), blocks, true, info);
  ASSERT_EQ(status.code, 0) << status.message;
  EXPECT_EQ(blocks[0].rows, 0);
  EXPECT_EQ(blocks[0].cols, 0);
  EXPECT_EQ(blocks[0].dataSize, 0);
  EXPECT_TRUE(blocks[0].data.empty());
}

TEST(CaptureReplyTest, BlockGeometryMustFitItsData) {
  ImageBlock block;
  std::string bytes(12, '\0');
  // The block only refers to this string, which therefore has to outlive it. Its 12 bytes are the
  // limit in the cases below.
  block.data = bytes;
  struct Case {
    int32_t rows, cols;
    int bytesPerPixel;
    int expected;
  };
  // 2 x 3 x 2 needs 12 bytes, an exact fit, while 2 x 3 x 3 needs 18. Zero rows need nothing and
  // pass. The last product, about 2.8e19, is too large for a 64-bit integer and must still be
  // refused rather than wrap round to something that fits.
  const Case cases[] = {{2, 3, 2, 0},   {2, 3, 3, -6},  {0, 9, 6, 0},
                        {-1, 3, 1, -6}, {3, -1, 1, -6}, {INT32_MAX, INT32_MAX, 6, -6}};
  for (const Case& c : cases) {
    block.rows = c.rows;
    block.cols = c.cols;
    EXPECT_EQ(checkBlockGeometry(block, c.bytesPerPixel).code, c.expected)
        << c.rows << "x" << c.cols << "x" << c.bytesPerPixel;
  }
}

TEST(NetSpeedTest, CountsWholeMillisecondsMinusDeviceTime) {
  struct Case {
    const char* name;
    int64_t elapsedNs;
    double deviceSeconds;
    double expected;
  };
  // The sizes 24 and 1000 add up to 1024 bytes, which is 8 kilobits: 8 per second over 1 s, and
  // 8000 over 1 ms. Times are cut to whole milliseconds, so 999999 ns counts as 0. When nothing is
  // left after taking off the device time, the speed is 0 instead of a division by zero or a
  // negative number.
  const Case cases[] = {
      {"1 s, no device time", 1000000000, 0, 1024.0 * 8 / 1024 / 1.0},
      {"1999999 ns counts as 1 ms", 1999999, 0, 1024.0 * 8 / 1024 / 0.001},
      {"device time equal to round trip", 500000000, 0.5, 0},
      {"device time above round trip", 500000000, 0.7, 0},
      {"under 1 ms", 999999, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(computeRetrievalNetSpeed(100, 100 + c.elapsedNs, 24, 1000, c.deviceSeconds),
                     c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
