// Reading the reply that carries a hand-eye pattern image: every length is checked against the
// reply before it is used.

#include <gtest/gtest.h>
#include <json/value.h>

#include <string>
#include <string_view>

#include "camera/PatternImageReply.h"
#include "emulator/CaptureReplyBuilder.h"
#include "emulator/HandEyeDevice.h"

namespace vantrel {
namespace orbisk {
namespace {

using orbisk_emulator::HandEyeDevice;

// Parse errors start with this text, followed by the reason.
const std::string kParsePrefix =
    "The following error was encountered when parsing the response from the device: ";

// The JSON of a device that reports success; the tests put an image block behind it.
Json::Value healthyJson() {
  Json::Value json(Json::objectValue);
  json["err_code"] = 0;
  json["err_msg"] = "";
  return json;
}

TEST(PatternImageReplyTest, ReadsTheBlockBehindTheJson) {
  const std::string pixels = HandEyeDevice::patternPixels(4, 3, 2);
  // The reply takes rows before columns, while the array checked below is described by width and
  // height.
  const std::string reply = HandEyeDevice::patternImageReply(healthyJson(), 3, 4, pixels);
  ImageBlockHeader header;
  std::string_view data;
  const ErrorStatus status = parsePatternImageReply(reply, header, data);
  ASSERT_EQ(status.code, 0) << status.message;
  EXPECT_EQ(header.rows, 3);
  EXPECT_EQ(header.cols, 4);
  // 3 rows of 4 pixels with 3 bytes each.
  EXPECT_EQ(header.dataSize, 36);
  EXPECT_EQ(std::string(data), pixels);

  Array2D<ColorBGR> image;
  copyPatternImage(header, data, image);
  ASSERT_EQ(image.width(), 4u);
  ASSERT_EQ(image.height(), 3u);
  for (uint64_t row = 0; row < 3; ++row) {
    for (uint64_t col = 0; col < 4; ++col) {
      // Pixels lie row by row without padding, in the order blue, green, red. Row 2, column 1
      // starts at byte (2 * 4 + 1) * 3 = 27.
      const size_t offset = (row * 4 + col) * 3;
      // char may be signed, so without the cast a byte above 127 would compare as a negative
      // number.
      EXPECT_EQ(image.at(row, col).b, static_cast<uint8_t>(pixels[offset]));
      EXPECT_EQ(image.at(row, col).g, static_cast<uint8_t>(pixels[offset + 1]));
      EXPECT_EQ(image.at(row, col).r, static_cast<uint8_t>(pixels[offset + 2]));
    }
  }
}

TEST(PatternImageReplyTest, CopyReplacesRatherThanWritesIntoTheCallersImage) {
  // An application may still hold a copy of the previous pattern image: it must stay as it was.
  Array2D<ColorBGR> image(2, 1);
  image.at(0, 0).b = 7;
  // The copy shares its elements with image. Both the old and the new image are 2 x 1, so writing
  // into the existing elements would fit by size and change kept too.
  const Array2D<ColorBGR> kept = image;
  const std::string pixels(6, '\x01');
  ImageBlockHeader header;
  header.rows = 1;
  header.cols = 2;
  header.dataSize = 6;
  copyPatternImage(header, pixels, image);
  EXPECT_EQ(image.at(0, 0).b, 1);
  EXPECT_EQ(kept.at(0, 0).b, 7);
}

TEST(PatternImageReplyTest, DataBeyondThePixelsIsIgnored) {
  // The four pixels need 12 bytes and the block carries 17. Only too little data is an error; the
  // geometry decides how much is copied.
  const std::string pixels = HandEyeDevice::patternPixels(2, 2, 0) + "extra";
  const std::string reply = HandEyeDevice::patternImageReply(healthyJson(), 2, 2, pixels);
  ImageBlockHeader header;
  std::string_view data;
  ASSERT_EQ(parsePatternImageReply(reply, header, data).code, 0);
  Array2D<ColorBGR> image;
  copyPatternImage(header, data, image);
  EXPECT_EQ(image.size(), 4u);
}

// A reply is a 4-byte JSON length, the JSON text, a 24-byte block header and the pixels. Each case
// damages one part of it and must give the same error code with a reason that names the damage.
TEST(PatternImageReplyTest, MalformedRepliesAreParseErrors) {
  const Json::Value json = healthyJson();
  const std::string pixels = HandEyeDevice::patternPixels(4, 3, 0);
  const std::string good = HandEyeDevice::patternImageReply(json, 3, 4, pixels);
  // What remains of a good reply after its 24-byte header, its pixels and the 4-byte length. The
  // case without a full block header uses it to cut the reply 10 bytes into that header.
  const int32_t jsonLength = static_cast<int32_t>(good.size() - 24 - pixels.size() - 4);
  struct Case {
    const char* name;
    std::string reply;
    // Only the start of the reason is compared. It is empty where the test does not fix the
    // wording.
    std::string reasonStart;
  };
  // The optional last arguments replace the stated JSON length and data size without changing the
  // bytes; std::nullopt keeps the true length. A size of 37 is one more than the 36 bytes present,
  // while 35 lies inside the reply but is one too few for 3 x 4 pixels. The huge geometry would
  // need about 1.4e19 bytes, beyond a signed 64-bit integer, so a plain product cannot be trusted
  // to reject it. The literals starting with zero bytes need an explicit length, or the string
  // would end at the first one.
  const Case cases[] = {
      {"three bytes", std::string("\0\0\0", 3), "the reply is too short"},
      {"length only", std::string("\0\0\0\x05", 4), ""},
      {"not JSON", std::string("\0\0\0\x05", 4) + "hello", ""},
      {"JSON that is not an object", std::string("\0\0\0\x01", 4) + "7",
       "the reply is not a JSON object"},
      {"negative JSON length", HandEyeDevice::patternImageReply(json, 3, 4, pixels, -8),
       "the length of the JSON text (-8) lies outside"},
      {"most negative JSON length", HandEyeDevice::patternImageReply(json, 3, 4, pixels, INT32_MIN),
       "the length of the JSON text (-2147483648) lies outside"},
      {"JSON length past the end", HandEyeDevice::patternImageReply(json, 3, 4, pixels, 100000),
       "the length of the JSON text (100000) lies outside"},
      {"largest JSON length", HandEyeDevice::patternImageReply(json, 3, 4, pixels, INT32_MAX),
       "the length of the JSON text (2147483647) lies outside"},
      {"no block header", good.substr(0, 4 + jsonLength + 10), "the reply ends inside the header"},
      {"data size past the end",
       HandEyeDevice::patternImageReply(json, 3, 4, pixels, std::nullopt, 37),
       "the pattern image's data size (37) runs past the end"},
      {"negative data size", HandEyeDevice::patternImageReply(json, 3, 4, pixels, std::nullopt, -1),
       "the pattern image's data size (-1)"},
      {"largest data size",
       HandEyeDevice::patternImageReply(json, 3, 4, pixels, std::nullopt, INT32_MAX),
       "the pattern image's data size (2147483647)"},
      {"data cut short", good.substr(0, good.size() - 1), "the pattern image's data size (36)"},
      {"pixels need more than the data",
       HandEyeDevice::patternImageReply(json, 3, 4, pixels, std::nullopt, 35) + "x",
       "the pattern image of 3 x 4 pixels does not fit in its 35 data bytes"},
      {"negative rows", HandEyeDevice::patternImageReply(json, -3, 4, pixels),
       "the pattern image of -3 x 4 pixels"},
      {"negative columns", HandEyeDevice::patternImageReply(json, 3, -4, pixels),
       "the pattern image of 3 x -4 pixels"},
      {"huge geometry", HandEyeDevice::patternImageReply(json, INT32_MAX, INT32_MAX, pixels),
       "the pattern image of 2147483647 x 2147483647 pixels"},
  };
  for (const Case& c : cases) {
    ImageBlockHeader header;
    // Marker values: a refused reply must leave both outputs as the caller had them.
    header.rows = 99;
    std::string_view data = "untouched";
    const ErrorStatus status = parsePatternImageReply(c.reply, header, data);
    EXPECT_EQ(status.code, -15) << c.name;
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(status.message.rfind(kParsePrefix + c.reasonStart, 0), 0u)
        << c.name << ": " << status.message;
    // Even where no wording is given, some reason has to follow the prefix.
    EXPECT_GT(status.message.size(), kParsePrefix.size()) << c.name;
    EXPECT_EQ(header.rows, 99) << c.name;
    EXPECT_EQ(data, "untouched") << c.name;
  }
}

TEST(PatternImageReplyTest, DeviceErrorComesBeforeTheBlock) {
  // A device that fails sends its message and no usable block: the message is what counts.
  Json::Value json = healthyJson();
  json["err_msg"] = "No calibration board found.";
  json["err_code"] = 3;
  const std::string reply = HandEyeDevice::patternImageReply(json, 0, 0, "", -5);
  ImageBlockHeader header;
  std::string_view data;
  const ErrorStatus status = parsePatternImageReply(reply, header, data);
  EXPECT_EQ(status.code, -10);
  EXPECT_EQ(status.message, "No calibration board found.");
}

TEST(PatternImageReplyTest, ReplyEndingWhereTheBlockStartsIsAnEmptyImage) {
  // No block at all behind the JSON: every header field reads as zero and there is no data.
  const std::string pixels = HandEyeDevice::patternPixels(4, 3, 0);
  const std::string good = HandEyeDevice::patternImageReply(healthyJson(), 3, 4, pixels);
  // The cut leaves just the length and the JSON. Ending exactly here is accepted, while ending a
  // few bytes later, inside the header, is a parse error.
  const std::string reply = good.substr(0, good.size() - 24 - pixels.size());
  ImageBlockHeader header;
  // Nonzero values beforehand show that the zeros below were written by the parser and were not
  // there already.
  header.rows = 99;
  header.cols = 99;
  header.dataSize = 99;
  std::string_view data = "untouched";
  const ErrorStatus status = parsePatternImageReply(reply, header, data);
  ASSERT_EQ(status.code, 0) << status.message;
  EXPECT_EQ(header.rows, 0);
  EXPECT_EQ(header.cols, 0);
  EXPECT_EQ(header.dataSize, 0);
  EXPECT_TRUE(data.empty());
  // The image starts with 3 x 3 pixels, so the copy has to clear it; leaving it alone when there
  // is no data would fail.
  Array2D<ColorBGR> image(3, 3);
  copyPatternImage(header, data, image);
  EXPECT_TRUE(image.isEmpty());
}

TEST(PatternImageReplyTest, EmptyImageIsAnEmptyArray) {
  // With 0 rows the 5 columns need no bytes, so an empty block fits this geometry and the reply is
  // valid.
  const std::string reply = HandEyeDevice::patternImageReply(healthyJson(), 0, 5, "");
  ImageBlockHeader header;
  std::string_view data;
  ASSERT_EQ(parsePatternImageReply(reply, header, data).code, 0);
  Array2D<ColorBGR> image(3, 3);
  copyPatternImage(header, data, image);
  EXPECT_TRUE(image.isEmpty());
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
