/*
 * Builds capture replies with the emulator's builders, reads them back and checks how the legacy
 * reader and image decoders behave on good, damaged and contradictory input. The reader tests send
 * a reply through a shared helper that gathers the status, block header, image bytes, printed text
 * and whether the JSON callback ran. The decoder tests skip the reply and pass a header with raw
 * bytes straight to the colour or depth decoder. Many of them fill the output with marker values
 * first, so that untouched memory can be told from cleared memory.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "camera/CaptureReply.h"
#include "emulator/CaptureReplyBuilder.h"
#include "emulator/LegacyReplyBuilder.h"
#include "legacy/LegacyCaptureReply.h"
#include "legacy/LegacyImageDecoding.h"
#include "legacy/LegacyReplyReading.h"
#include "legacy/LegacyTestSupport.h"

namespace vantrel {
namespace api {
namespace {

using orbisk_emulator::buildCaptureReply;
using orbisk_emulator::CaptureReplyParts;
using orbisk_emulator::encodeImageBlock;
using orbisk_emulator::ImageBlockContent;

// Wraps one block and the JSON in a reply. The section size and JSON length are not set here, so
// tests that need a false value for either fill CaptureReplyParts themselves.
std::string replyWith(const ImageBlockContent& block,
                      const Json::Value& json = orbisk_emulator::healthyReplyJson()) {
  CaptureReplyParts parts;
  parts.blocks.push_back(encodeImageBlock(block));
  parts.json = json;
  return buildCaptureReply(parts);
}

// Does not compare the data with rows times cols, which lets tests build blocks that contradict
// themselves. With dataSize left unset, the encoded size follows the data: "abcdef" is read back
// as 6.
ImageBlockContent greyBlock(int32_t rows, int32_t cols, std::string data) {
  ImageBlockContent block;
  block.rows = rows;
  block.cols = cols;
  block.type = 0;
  block.data = std::move(data);
  return block;
}

using legacy_test::rawDepths;

// Holds its own copy of the image bytes, because tests pass temporary replies to read() and a view
// into one would dangle once the statement ends.
struct ReadResult {
  ErrorStatus status;
  ImageBlockHeader header;
  std::string data;
  bool jsonRead = false;
  std::string printed;
};

ReadResult read(const std::string& reply) {
  ReadResult result;
  result.header.rows = -99;  // to see whether the reader wrote the header
  std::string_view data;
  // GoogleTest allows one stdout capture at a time, so each start must be matched by the
  // GetCapturedStdout call below before read() can run again.
  testing::internal::CaptureStdout();
  result.status =
      readLegacyCaptureReply(reply, result.header, data, [&] { result.jsonRead = true; });
  result.printed = testing::internal::GetCapturedStdout();
  result.data = std::string(data);
  return result;
}

TEST(LegacyCaptureReplyTest, HealthyReplyGivesTheBlockHeaderAndItsData) {
  ImageBlockContent block = greyBlock(2, 3, "abcdef");
  // 2.5 has an exact binary form, so the scale can be compared with plain equality after its trip
  // through the reply.
  block.scale = 2.5;
  const ReadResult r = read(replyWith(block));
  EXPECT_EQ(r.status.code, 0);
  EXPECT_TRUE(r.status.message.empty());
  EXPECT_EQ(r.header.scale, 2.5);
  EXPECT_EQ(r.header.rows, 2);
  EXPECT_EQ(r.header.cols, 3);
  EXPECT_EQ(r.header.type, 0);
  EXPECT_EQ(r.header.dataSize, 6);
  EXPECT_EQ(r.data, "abcdef");
  EXPECT_TRUE(r.jsonRead);
  EXPECT_TRUE(r.printed.empty());
}

TEST(LegacyCaptureReplyTest, RequestNamesTheImageTypeAndProtocolVersion) {
  // The whole text is compared, tabs and line breaks included, so a change in the JSON writer's
  // formatting fails here too. JsonCpp keeps object members sorted by key, which fixes their
  // order.
  EXPECT_EQ(writeLegacyRequest(orbisk::captureRequest(1304)),
            "{\n\t\"cmd\" : \"CaptureImage\",\n\t\"image_type\" : 1304,\n\t\"protocol_version\" : "
            "1\n}");
}

// Replies the Part reads as "nothing to show": a line on standard output and success, with the
// header left as it was.
TEST(LegacyCaptureReplyTest, UnreadableRepliesPrintOneLineAndReportSuccessWithoutAnImage) {
  const std::string healthy = replyWith(greyBlock(1, 1, "x"));
  std::string badJson = healthy;
  // Overwriting the last two bytes instead of cutting them keeps the reply's length, so the stated
  // sizes still fit and only the JSON parse fails.
  badJson.back() = '#';
  badJson[badJson.size() - 2] = '#';
  CaptureReplyParts arrayJson;
  arrayJson.json = Json::Value(Json::arrayValue);
  CaptureReplyParts listAsErrorText;
  listAsErrorText.json = orbisk_emulator::healthyReplyJson();
  // JsonCpp converts numbers and booleans to text but throws for an array. That puts this reply
  // here and not among the device errors, where 5 becomes "5".
  listAsErrorText.json["err_msg"] = Json::Value(Json::arrayValue);
  listAsErrorText.json["err_msg"].append(1);
  CaptureReplyParts negativeSection;
  negativeSection.sectionSize = -1000;
  CaptureReplyParts hugeSection;
  hugeSection.sectionSize = std::numeric_limits<int32_t>::max();
  CaptureReplyParts lowestSection;
  lowestSection.sectionSize = std::numeric_limits<int32_t>::min();
  CaptureReplyParts negativeJsonLength;
  negativeJsonLength.jsonLength = -5;
  // No section, a JSON length of 100000 and as many opening brackets.
  std::string deepJson(20, '\0');
  // The section size sits at offset 20 and the JSON length at 24. Four more bytes follow, so the
  // brackets start at offset 32. By the same layout, the 25-byte case below ends after the first
  // byte of its JSON length.
  orbisk_emulator::appendInt32BigEndian(deepJson, 0);
  orbisk_emulator::appendInt32BigEndian(deepJson, 100000);
  deepJson += std::string(4, '\0') + std::string(100000, '[');
  struct Case {
    const char* name;
    std::string reply;
  };
  const Case cases[] = {
      {"25 bytes", std::string(25, '\0')},
      {"3 bytes", "abc"},
      {"JSON that does not parse", badJson},
      {"JSON that is not an object", buildCaptureReply(arrayJson)},
      {"err_msg that is not a text", buildCaptureReply(listAsErrorText)},
      {"negative section size", buildCaptureReply(negativeSection)},
      {"section size past the end", buildCaptureReply(hugeSection)},
      {"lowest section size", buildCaptureReply(lowestSection)},
      {"negative JSON length", buildCaptureReply(negativeJsonLength)},
      {"JSON nested too deeply", deepJson},
  };
  for (const Case& c : cases) {
    const ReadResult r = read(c.reply);
    EXPECT_EQ(r.status.code, 0) << c.name;
    // The marker set in read() is still there, so success alone does not tell a caller that the
    // header was filled.
    EXPECT_EQ(r.header.rows, -99) << c.name;
    EXPECT_TRUE(r.data.empty()) << c.name;
    EXPECT_FALSE(r.jsonRead) << c.name;
    EXPECT_THAT(r.printed, testing::StartsWith("Parse Json error with exception: ")) << c.name;
    EXPECT_EQ(r.printed.back(), '\n') << c.name;
  }
}

TEST(LegacyCaptureReplyTest, EmptyReplyIsAFailedReadWithoutMessage) {
  // Only zero bytes lead to -2; the three-byte reply above already counts as unreadable and
  // reports success.
  const ReadResult r = read(std::string());
  EXPECT_EQ(r.status.code, -2);
  EXPECT_TRUE(r.status.message.empty());
  EXPECT_FALSE(r.jsonRead);
}

TEST(LegacyCaptureReplyTest, DeviceErrorTextFailsWithThatTextAfterTheJsonWasRead) {
  struct Case {
    Json::Value errMsg;
    std::string expected;
  };
  // An err_msg that is a number or a boolean is also a device error, reported in its text form.
  const Case cases[] = {{"Camera busy.", "Camera busy."}, {5, "5"}, {true, "true"}};
  for (const Case& c : cases) {
    Json::Value json = orbisk_emulator::healthyReplyJson();
    json["err_msg"] = c.errMsg;
    const ReadResult r = read(replyWith(greyBlock(1, 1, "x"), json));
    EXPECT_EQ(r.status.code, -6) << c.expected;
    EXPECT_EQ(r.status.message, c.expected);
    EXPECT_TRUE(r.jsonRead) << c.expected;
    // The block itself is valid, yet its bytes are withheld when the device reports an error.
    EXPECT_TRUE(r.data.empty()) << c.expected;
  }
}

TEST(LegacyCaptureReplyTest, AJsonLengthBeyondTheReplyTakesTheRestOfIt) {
  CaptureReplyParts parts;
  parts.blocks.push_back(encodeImageBlock(greyBlock(1, 2, "ab")));
  parts.json = orbisk_emulator::healthyReplyJson();
  // About a billion bytes are claimed. Unlike a section size past the end, this is tolerated: the
  // JSON comes last, so the rest of the reply is still the complete text.
  parts.jsonLength = 1 << 30;
  const ReadResult r = read(buildCaptureReply(parts));
  EXPECT_EQ(r.status.code, 0);
  EXPECT_EQ(r.data, "ab");
  EXPECT_TRUE(r.printed.empty());
}

TEST(LegacyCaptureReplyTest, DataSizePastTheEndGivesTheBytesThatArrived) {
  // The section size keeps the JSON reachable; the block's own data size overstates it.
  ImageBlockContent block = greyBlock(1, 2, "ab");
  block.dataSize = 1000;
  const ReadResult r = read(replyWith(block));
  EXPECT_EQ(r.status.code, 0);
  // The bytes behind the block (JSON length, 4 bytes, JSON) are the rest of the reply.
  EXPECT_EQ(r.data.substr(0, 2), "ab");
  // The header keeps the stated 1000 even though fewer bytes arrived, so code using the data must
  // go by the view's length and not by dataSize.
  EXPECT_EQ(r.header.dataSize, 1000);
}

TEST(LegacyCaptureReplyTest, ImpossibleBlockSizesAreDataErrors) {
  struct Case {
    const char* name;
    int32_t rows;
    int32_t cols;
    std::optional<int32_t> dataSize;
  };
  // 65535 x 65535 is 4294836225, which wraps to -131071 in 32 signed bits, so the product needs a
  // wider type. The 1 x 1 block has enough data and is refused for its size of -4 alone. The last
  // case has five rows against the four bytes of "abcd".
  const Case cases[] = {
      {"negative rows", -1, 2, std::nullopt},
      {"negative columns", 2, -1, std::nullopt},
      {"negative data size", 1, 1, -4},
      {"more pixels than bytes", 65535, 65535, std::nullopt},
      {"lowest rows", std::numeric_limits<int32_t>::min(), 1, std::nullopt},
      // No pixels, yet every row loop over the frame would run two billion times.
      {"many rows without columns", 2017473552, 0, std::nullopt},
      {"many columns without rows", 0, std::numeric_limits<int32_t>::max(), std::nullopt},
      {"one row more than bytes", 5, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    ImageBlockContent block = greyBlock(c.rows, c.cols, "abcd");
    block.dataSize = c.dataSize;
    const ReadResult r = read(replyWith(block));
    EXPECT_EQ(r.status.code, -6) << c.name;
    EXPECT_FALSE(r.status.message.empty()) << c.name;
    EXPECT_EQ(r.header.rows, -99) << c.name;
  }
}

TEST(LegacyColorDecodingTest, GreyAndBgrBlocksBecomeBgrPixels) {
  Frame<ElementColor> frame;
  ImageBlockHeader grey;
  grey.rows = 2;
  grey.cols = 2;
  grey.type = 0;
  // A string built from a literal ends at its first zero byte, so the pixel bytes in these tests
  // avoid zero.
  decodeColorFrame(grey, std::string("\x0a\x14\x1e\x28"), frame);
  ASSERT_EQ(frame.width(), 2u);
  ASSERT_EQ(frame.height(), 2u);
  const uint8_t expected[4] = {10, 20, 30, 40};
  for (int i = 0; i < 4; ++i) {
    const ElementColor& p = frame.at(i / 2, i % 2);
    EXPECT_EQ(p.b, expected[i]);
    EXPECT_EQ(p.g, expected[i]);
    EXPECT_EQ(p.r, expected[i]);
  }

  ImageBlockHeader bgr;
  bgr.rows = 1;
  bgr.cols = 2;
  bgr.type = 16;
  // Type 16 takes three bytes per pixel in the order blue, green, red, so the second pixel is 4,
  // 5, 6.
  decodeColorFrame(bgr, std::string("\x01\x02\x03\x04\x05\x06"), frame);
  ASSERT_EQ(frame.width(), 2u);
  EXPECT_EQ(frame.at(0, 1).b, 4);
  EXPECT_EQ(frame.at(0, 1).g, 5);
  EXPECT_EQ(frame.at(0, 1).r, 6);
}

TEST(LegacyColorDecodingTest, ShortDataLeavesTheMissingPixelsBlackEvenInAReusedFrame) {
  Frame<ElementColor> frame;
  frame.resize(2, 2);
  for (uint32_t i = 0; i < 4; ++i) frame.at(i / 2, i % 2) = ElementColor{9, 9, 9};
  const ElementColor* array = frame.data();
  ImageBlockHeader bgr;
  bgr.rows = 2;
  bgr.cols = 2;
  bgr.type = 16;
  // Four bytes cover one pixel and the blue of the next. The partial pixel keeps its 4, and every
  // byte after it must become 0 instead of the old 9.
  decodeColorFrame(bgr, std::string("\x01\x02\x03\x04"), frame);
  // The size is unchanged, so the array is reused and the decoder has to clear the old pixels
  // itself.
  EXPECT_EQ(frame.data(), array);
  EXPECT_EQ(frame.at(0, 0).r, 3);
  EXPECT_EQ(frame.at(0, 1).b, 4);
  EXPECT_EQ(frame.at(0, 1).g, 0);
  EXPECT_EQ(frame.at(1, 1).b, 0);

  ImageBlockHeader grey = bgr;
  grey.type = 0;
  for (uint32_t i = 0; i < 4; ++i) frame.at(i / 2, i % 2) = ElementColor{9, 9, 9};
  decodeColorFrame(grey, std::string("\x07"), frame);
  EXPECT_EQ(frame.at(0, 0).g, 7);
  EXPECT_EQ(frame.at(1, 0).g, 0);
}

TEST(LegacyColorDecodingTest, AnUnknownPixelTypeSizesTheFrameButLeavesItsPixels) {
  Frame<ElementColor> frame;
  frame.resize(1, 1);
  frame.at(0, 0) = ElementColor{5, 6, 7};
  ImageBlockHeader other;
  other.rows = 1;
  other.cols = 1;
  other.type = 3;
  decodeColorFrame(other, std::string("\x01\x02\x03"), frame);
  EXPECT_EQ(frame.at(0, 0).r, 7);
  // At an unchanged 1 x 1 the old pixel survived; going to two columns resizes the frame, and its
  // pixels then read as zero.
  other.cols = 2;
  decodeColorFrame(other, std::string("\x01\x02\x03"), frame);
  EXPECT_EQ(frame.width(), 2u);
  EXPECT_EQ(frame.at(0, 0).r, 0);
}

TEST(LegacyColorDecodingTest, AnImageWithoutPixelsGivesAnEmptyFrameOfEitherType) {
  // A fresh frame sized 0 x 0 keeps its missing array: a grey or BGR image of no pixels (an
  // empty pattern image) must not hand that null pointer to the byte copies.
  for (int32_t type : {0, 16}) {
    ImageBlockHeader header;
    header.type = type;
    Frame<ElementColor> fresh;
    decodeColorFrame(header, std::string_view(), fresh);
    EXPECT_EQ(fresh.data(), nullptr) << type;
    EXPECT_EQ(fresh.width(), 0u) << type;

    Frame<ElementColor> reused;
    reused.resize(4, 4);
    decodeColorFrame(header, std::string_view(), reused);
    EXPECT_EQ(reused.width(), 0u) << type;
    EXPECT_EQ(reused.height(), 0u) << type;
  }
}

TEST(LegacyDepthDecodingTest, RawValuesBecomeMillimetresAroundTheMidpoint) {
  struct Case {
    double scale;
    uint16_t raw;
    float expected;
  };
  // Depth is (raw - 32768) / scale: 52768 at scale 20 gives 20000 / 20 = 1000, and 32770 at scale
  // -2 gives 2 / -2 = -1. A negative scale is therefore valid and flips the sign.
  const Case cases[] = {
      {1.0, 32768, 0.0f},   {1.0, 33768, 1000.0f}, {1.0, 31768, -1000.0f}, {20.0, 52768, 1000.0f},
      {-2.0, 32770, -1.0f}, {1.0, 0, -32768.0f},   {1.0, 65535, 32767.0f},
  };
  for (const Case& c : cases) {
    Frame<ElementDepth> frame;
    ImageBlockHeader header;
    header.scale = c.scale;
    header.rows = 1;
    header.cols = 1;
    ASSERT_TRUE(decodeDepthFrame(header, rawDepths({c.raw}), frame));
    EXPECT_EQ(frame.at(0, 0).depth, c.expected) << c.raw << " / " << c.scale;
  }
}

TEST(LegacyDepthDecodingTest, AnUnusableScaleLeavesTheFrameAsItWas) {
  // NaN is not less than any limit, so a test for tiny magnitudes alone does not catch it.
  // Dividing by infinity would turn each depth into 0.
  for (double scale : {0.0, 1e-17, -1e-17, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
    Frame<ElementDepth> frame;
    frame.resize(1, 1);
    frame.at(0, 0).depth = 42;
    ImageBlockHeader header;
    header.scale = scale;
    header.rows = 3;
    header.cols = 3;
    // Eighteen bytes fill 3 x 3 pixels exactly, so only the scale can cause the refusal. The frame
    // stays 1 x 1, which means the scale is checked before any resize.
    EXPECT_FALSE(decodeDepthFrame(header, std::string(18, '\x80'), frame)) << scale;
    EXPECT_EQ(frame.width(), 1u);
    EXPECT_EQ(frame.at(0, 0).depth, 42) << scale;
  }
}

TEST(LegacyDepthDecodingTest, PixelsTheDataDoesNotReachHaveNoMeasurement) {
  Frame<ElementDepth> frame;
  frame.resize(3, 1);
  for (uint32_t c = 0; c < 3; ++c) frame.at(0, c).depth = 77;
  ImageBlockHeader header;
  header.scale = 1;
  header.rows = 1;
  header.cols = 3;
  // One whole pixel and half of the next.
  ASSERT_TRUE(decodeDepthFrame(header, rawDepths({33768}) + "\x01", frame));
  EXPECT_EQ(frame.at(0, 0).depth, 1000);
  // The half pixel is dropped, unlike in colour decoding, where a partial pixel keeps the bytes
  // that arrived. Zero is also what a raw value of 32768 decodes to.
  EXPECT_EQ(frame.at(0, 1).depth, 0);
  EXPECT_EQ(frame.at(0, 2).depth, 0);
}

TEST(LegacyDepthDecodingTest, ALargeDepthMapDecodesEveryPixelOnce) {
  // Enough pixels for the parallel loop to split them among threads.
  const int rows = 480, cols = 640;
  std::string data;
  for (int i = 0; i < rows * cols; ++i) {
    // Depth samples are little-endian, whereas the section size and JSON length of a reply are
    // big-endian.
    orbisk_emulator::appendUint16LittleEndian(data, static_cast<uint16_t>(32768 + i % 1000));
  }
  Frame<ElementDepth> frame;
  ImageBlockHeader header;
  header.scale = 4;
  header.rows = rows;
  header.cols = cols;
  ASSERT_TRUE(decodeDepthFrame(header, data, frame));
  // A step of 997 lowers i % 1000 by 3 each time, so all sampled pixels expect different depths
  // and a misplaced block would show. Pixel 997, for example, expects 997 / 4 = 249.25, which a
  // float holds exactly.
  for (int i = 0; i < rows * cols; i += 997) {
    EXPECT_EQ(frame.data()[i].depth, static_cast<float>((i % 1000) / 4.0)) << i;
  }
}

}  // namespace
}  // namespace api
}  // namespace vantrel
