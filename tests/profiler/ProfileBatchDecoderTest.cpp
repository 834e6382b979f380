/*
 * Checks how a batch reply is judged and how its profile block is decoded. judgeBatchReply reads
 * the JSON text at the end of a reply and gives a status, a reply code and whether the block is to
 * be decoded; decodeProfileBatch reads the block and appends its lines to a ProfileBatchImpl of
 * fixed width. One reply is written out by hand so that the layout is tested independently of the
 * emulator's builder, which makes the frames for the other decoding tests. The remaining cases
 * bend single header fields, cut frames short or vary the JSON.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "emulator/ProfileBatchReplyBuilder.h"
#include "profiler/ProfileBatchDecoder.h"
#include "profiler/ProfileBatchReply.h"

namespace vantrel {
namespace orbisk {
namespace {

using orbisk_emulator::buildProfileBatchReply;
using orbisk_emulator::CaptureReplyParts;
using orbisk_emulator::kInvalidLineFlag;
using orbisk_emulator::kNoDepth;
using orbisk_emulator::ProfileBlockContent;
using orbisk_emulator::profileBlockOfSize;
using orbisk_emulator::profileReplyJson;

// Builds the string byte by byte because a C string literal passed to std::string would end at its
// first zero. Values above 127, such as 0xFF, keep their bit pattern.
std::string bytesOf(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Three points per line, two lines, written out byte by byte.
std::string workedReply() {
  std::string reply(20, '\0');
  // S counts the block that follows it: 16 + 16 header bytes, 16 for the records, 12 for depth and
  // 6 for intensity make 66. The block starts at 24, so the JSON length is at 24 + 66 = 90 and the
  // text at 98.
  reply += bytesOf({0, 0, 0, 66});                                        // S
  reply += bytesOf({0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0});     // width, lines, unused
  // For 2 lines of 3 points: 2 x 8 record bytes, 6 x 2 depth bytes and 6 x 1 intensity bytes.
  // Format 16 divides depth by 512. These header numbers are big-endian, while the records and
  // depths below are little-endian.
  reply += bytesOf({0, 0, 0, 16, 0, 0, 0, 12, 0, 0, 0, 6, 0, 0, 0, 16});  // part lengths, format
  reply += bytesOf({1, 0, 0, 0, 1, 2, 3, 4});              // index 1, encoder 0x04030201
  // The 7 in the third byte must affect neither the index nor the validity of the line: the test
  // expects two valid rows and no flags.
  reply += bytesOf({0, 0, 7, 0, 0xFF, 0xFF, 0xFF, 0xFF});  // index 0, encoder 2^32 - 1
  reply += bytesOf({0, 2, 0, 0xFE, 0, 0x80});              // 512, -512, -32768
  reply += bytesOf({1, 0, 0, 1, 0xFF, 0x7F});              // 1, 256, 32767
  reply += bytesOf({10, 20, 30, 40, 50, 60});              // intensities
  const std::string json = "{\"reply_code\": 2}";
  // The text is 17 bytes long, so its length fits the last byte of the big-endian field. The four
  // nines are filler that the reader has to skip.
  reply += bytesOf({0, 0, 0, static_cast<int>(json.size()), 9, 9, 9, 9});
  reply += json;
  return reply;
}

TEST(ProfileBatchDecoder, AWorkedReplyDecodesByteByByte) {
  const std::string reply = workedReply();
  const BatchReply judged = judgeBatchReply(reply);
  EXPECT_EQ(judged.status.code, 0);
  EXPECT_EQ(judged.replyCode, 2);
  ASSERT_TRUE(judged.decodeBlock);

  // The batch width has to equal the width in the header, here 3; a block of another width adds no
  // lines.
  ProfileBatchImpl batch(3);
  decodeProfileBatch(reply, batch);
  ASSERT_EQ(batch.height(), 2u);
  EXPECT_EQ(batch.validRows, 2u);
  EXPECT_EQ(batch.flags, 0);
  EXPECT_EQ(batch.profileIndices.data()[0], 0u);           // line index 1
  // The stored index is the line index minus one in unsigned 32-bit arithmetic, so index 0 wraps
  // to 2^32 - 1.
  EXPECT_EQ(batch.profileIndices.data()[1], 4294967295u);  // line index 0
  EXPECT_EQ(batch.encoderValues.data()[0], 0x04030201u);
  EXPECT_EQ(batch.encoderValues.data()[1], 0xFFFFFFFFu);
  const float* depth = batch.depth.data();
  EXPECT_EQ(depth[0], 1.0f);
  EXPECT_EQ(depth[1], -1.0f);
  // The raw value -32768 marks a missing point and becomes NaN instead of -64.
  EXPECT_TRUE(std::isnan(depth[2]));
  EXPECT_EQ(depth[3], 1.0f / 512);
  EXPECT_EQ(depth[4], 0.5f);
  EXPECT_EQ(depth[5], 32767.0f / 512);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(batch.intensity.data()), 6),
            bytesOf({10, 20, 30, 40, 50, 60}));
  EXPECT_EQ(batch.status.code, 0);
}

TEST(ProfileBatchDecoder, DepthFormatsDivideByTheirPowerOfTwo) {
  struct Case {
    int32_t format;
    float divisor;
  };
  // Formats that are not in the decoder's table, negative ones included, divide by 1, so the raw
  // value passes through.
  const Case cases[] = {{16, 512}, {20, 512}, {17, 2048}, {19, 2048}, {18, 128},
                        {21, 128}, {24, 128}, {25, 8192}, {22, 1},    {23, 1},
                        {0, 1},    {-5, 1},   {99, 1}};
  for (const Case& c : cases) {
    ProfileBlockContent block = profileBlockOfSize(4, 1);
    block.depthFormat = c.format;
    block.depth = {7, -7, kNoDepth, 32767};
    ProfileBatchImpl batch(4);
    decodeProfileBatch(buildProfileBatchReply(block, profileReplyJson(2)), batch);
    ASSERT_EQ(batch.height(), 1u) << c.format;
    // Exact comparison works because the divisors are powers of two and a 16-bit value fits a
    // float's mantissa. The no-depth value has to be recognised before the division, or it would
    // turn into an ordinary number.
    EXPECT_EQ(batch.depth.data()[0], 7.0f / c.divisor) << c.format;
    EXPECT_EQ(batch.depth.data()[1], -7.0f / c.divisor) << c.format;
    EXPECT_TRUE(std::isnan(batch.depth.data()[2])) << c.format;
    EXPECT_EQ(batch.depth.data()[3], 32767.0f / c.divisor) << c.format;
  }
}

// An invalid line still takes up a row, so height is 3 while validRows is 2, and the rows behind
// it keep their position. Its depth becomes NaN, and its intensity, index and encoder value become
// 0.
TEST(ProfileBatchDecoder, InvalidLinesBecomeEmptyRowsAndMarkTheBatchIncomplete) {
  ProfileBlockContent block = profileBlockOfSize(2, 3);
  block.depth = {512, 512, 1024, 1024, 1536, 1536};
  block.intensity = bytesOf({1, 2, 3, 4, 5, 6});
  block.records[1].flag = kInvalidLineFlag;
  // A nonzero encoder value shows that the record of an invalid line is cleared and not copied.
  block.records[1].encoder = 77;
  ProfileBatchImpl batch(2);
  decodeProfileBatch(buildProfileBatchReply(block, profileReplyJson(2)), batch);
  ASSERT_EQ(batch.height(), 3u);
  EXPECT_EQ(batch.validRows, 2u);
  EXPECT_TRUE(batch.flags & ProfileBatch::BATCH_FLAG_INCOMPLETE);
  // The width is 2, so elements 2 and 3 are the whole of row 1.
  EXPECT_TRUE(std::isnan(batch.depth.data()[2]));
  EXPECT_TRUE(std::isnan(batch.depth.data()[3]));
  EXPECT_EQ(batch.intensity.data()[2], 0);
  EXPECT_EQ(batch.intensity.data()[3], 0);
  EXPECT_EQ(batch.profileIndices.data()[1], 0u);
  EXPECT_EQ(batch.encoderValues.data()[1], 0u);
  // Its neighbours are untouched.
  EXPECT_EQ(batch.depth.data()[5], 3.0f);
  EXPECT_EQ(batch.profileIndices.data()[2], 2u);
  EXPECT_EQ(batch.encoderValues.data()[2], 2u);
}

TEST(ProfileBatchDecoder, SecondReplyAppendsBehindTheFirst) {
  ProfileBatchImpl batch(3);
  ProfileBlockContent first = profileBlockOfSize(3, 2);
  ProfileBlockContent second = profileBlockOfSize(3, 1);
  second.records[0].index = 40;
  second.depth = {512, 1024, 1536};
  decodeProfileBatch(buildProfileBatchReply(first, profileReplyJson(2)), batch);
  decodeProfileBatch(buildProfileBatchReply(second, profileReplyJson(2)), batch);
  ASSERT_EQ(batch.height(), 3u);
  EXPECT_EQ(batch.validRows, 3u);
  // The appended line is row 2. Its index 40 is stored as 39, and its last depth, at 2 x 3 + 2 =
  // 8, is 1536 / 512 = 3. Element 0 shows that the first block was not overwritten.
  EXPECT_EQ(batch.profileIndices.data()[2], 39u);
  EXPECT_EQ(batch.depth.data()[8], 3.0f);
  EXPECT_EQ(batch.depth.data()[0], 0.0f);
}

// Parts are measured against the end of the reply: the section size only locates the JSON
// text, and a part may run on into the bytes behind the block.
TEST(ProfileBatchDecoder, PartsAreMeasuredAgainstTheReplyNotTheBlock) {
  ProfileBlockContent block = profileBlockOfSize(2, 2);
  CaptureReplyParts framing;
  framing.sectionSize = 0;
  ProfileBatchImpl batch(2);
  decodeProfileBatch(buildProfileBatchReply(block, profileReplyJson(2), framing), batch);
  EXPECT_EQ(batch.height(), 2u);

  ProfileBlockContent longer = profileBlockOfSize(2, 2);
  longer.intensityBytes = 4 + 8;  // reaches into the JSON length and the 4 unread bytes
  ProfileBatchImpl other(2);
  decodeProfileBatch(buildProfileBatchReply(longer, profileReplyJson(2)), other);
  EXPECT_EQ(other.height(), 2u);
}

// Blocks outside the device protocol add no lines and touch nothing outside the reply (the
// sanitizer build checks the reads); none of them allocates rows.
TEST(ProfileBatchDecoder, HostileHeadersAddNoLines) {
  struct Case {
    const char* name;
    std::function<void(ProfileBlockContent&)> change;
    bool incomplete;  // the records named an invalid line before the parts were refused
  };
  // The order of the checks shows in the incomplete flag. Width, line count, negative lengths and
  // the size of the record part are tested before the records are read, so the flag stays clear.
  // Depth and intensity sizes are tested afterwards, when the invalid line has been seen. For 3
  // lines of 4 points the parts need 24, 24 and 12 bytes; 16, 22 and 11 are just too short.
  const std::vector<Case> cases = {
      {"width of another batch", [](ProfileBlockContent& b) { b.headerWidth = 5; }, false},
      {"negative width", [](ProfileBlockContent& b) { b.headerWidth = -4; }, false},
      {"negative line count", [](ProfileBlockContent& b) { b.lineCount = -1; }, false},
      {"negative record part", [](ProfileBlockContent& b) { b.recordBytes = -8; }, false},
      {"negative depth part", [](ProfileBlockContent& b) { b.depthBytes = -2; }, false},
      {"negative intensity part", [](ProfileBlockContent& b) { b.intensityBytes = -1; }, false},
      {"record part shorter than the lines", [](ProfileBlockContent& b) { b.recordBytes = 16; },
       false},
      {"more lines than the records hold", [](ProfileBlockContent& b) { b.lineCount = 4; }, false},
      {"record part past the reply", [](ProfileBlockContent& b) { b.recordBytes = INT32_MAX; },
       false},
      {"huge line count",
       [](ProfileBlockContent& b) {
         // Both fields are raised together so that the line count is not refused merely for
         // exceeding a small record part. Eight bytes for each of INT32_MAX lines no longer fit 32
         // bits, so the product needs a wider type.
         b.lineCount = INT32_MAX;
         b.recordBytes = INT32_MAX;
       },
       false},
      {"depth part past the reply", [](ProfileBlockContent& b) { b.depthBytes = INT32_MAX; }, true},
      {"depth part shorter than the points",
       [](ProfileBlockContent& b) { b.depthBytes = 3 * 4 * 2 - 2; }, true},
      {"intensity part shorter than the points",
       [](ProfileBlockContent& b) { b.intensityBytes = 3 * 4 - 1; }, true},
      {"intensity part one byte past the reply",
       [](ProfileBlockContent& b) {
         // The intensity part starts at 56 + 3 x 8 + 3 x 4 x 2 = 104.
         const auto replySize = static_cast<int32_t>(
             buildProfileBatchReply(profileBlockOfSize(4, 3), profileReplyJson(2)).size());
         // replySize - 104 bytes would reach exactly to the end of the reply, so one more is the
         // smallest length to refuse. The size comes from an unchanged 4 x 3 block with the same
         // JSON, and the sum holds only while that reply is as long as the one decoded below.
         b.intensityBytes = replySize - 104 + 1;
       },
       true},
  };
  for (const Case& c : cases) {
    ProfileBlockContent block = profileBlockOfSize(4, 3);
    // Without an invalid line the incomplete flag would stay clear in every case and could not
    // tell how far the decoder got.
    block.records[2].flag = kInvalidLineFlag;
    c.change(block);
    ProfileBatchImpl batch(4);
    decodeProfileBatch(buildProfileBatchReply(block, profileReplyJson(2)), batch);
    EXPECT_EQ(batch.height(), 0u) << c.name;
    EXPECT_EQ(batch.validRows, 0u) << c.name;
    EXPECT_EQ(batch.depth.capacity(), 0u) << c.name;
    EXPECT_EQ((batch.flags & ProfileBatch::BATCH_FLAG_INCOMPLETE) != 0, c.incomplete) << c.name;
  }
}

TEST(ProfileBatchDecoder, TruncatedFramesAndEmptyRepliesAddNothing) {
  const std::string whole = buildProfileBatchReply(profileBlockOfSize(4, 3), profileReplyJson(2));
  // Each length ends at a different stage: before the block, inside its header (24 to 55), after
  // the header, after the records (56 + 24 = 80) and four bytes short of the depth part's end at
  // 104.
  for (size_t length : {size_t{0}, size_t{10}, size_t{30}, size_t{56}, size_t{80}, size_t{100}}) {
    ProfileBatchImpl batch(4);
    decodeProfileBatch(std::string_view(whole).substr(0, length), batch);
    EXPECT_EQ(batch.height(), 0u) << length;
  }
}

TEST(ProfileBatchReply, RequestTextIsTheBatchCapture) {
  // The text is compared byte for byte, so the tabs, the spaces around the colons and the order of
  // the keys all count.
  EXPECT_EQ(buildProfileBatchRequest(),
            "{\n\t\"cmd\" : \"CaptureImage\",\n\t\"image_type\" : 1304,\n\t\"protocol_version\" : "
            "1\n}");
}

TEST(ProfileBatchReply, ReplyCodesMapToStatusesAndDecideWhetherTheDataIsKept) {
  struct Case {
    int code;
    int status;
    std::string message;
    bool kept;
  };
  const std::string notAcquiring =
      "Data cannot be retrieved when the device is not in the data acquisition status.";
  const std::string timedOut =
      "Data retrieval has timed out. Please increase the value of the \"BatchRetrievalTimeout\" "
      "parameter.";
  const std::string stopped =
      "Current round of data acquisition stopped: unknown error. Please refer to the log for "
      "more information.";
  // Only codes 2 and 3 keep the data. Codes 1, 4, 5 and the unknown ones give status 0 and still
  // drop the block, so a caller has to look at decodeBlock and not at the status alone.
  const Case cases[] = {{0, -12, notAcquiring, false},
                        {1, 0, "", false},
                        {2, 0, "", true},
                        {3, 0, "", true},
                        {4, 0, "", false},
                        {5, 0, "", false},
                        {6, -9, timedOut, false},
                        {7, -6, stopped, false},
                        {8, 0, "", false},
                        {-1, 0, "", false}};
  for (const Case& c : cases) {
    const std::string frame =
        buildProfileBatchReply(profileBlockOfSize(2, 1), profileReplyJson(c.code));
    const BatchReply judged = judgeBatchReply(frame);
    EXPECT_EQ(judged.replyCode, c.code) << c.code;
    EXPECT_EQ(judged.status.code, c.status) << c.code;
    EXPECT_EQ(judged.status.message, c.message) << c.code;
    EXPECT_EQ(judged.decodeBlock, c.kept) << c.code;
  }
}

// A reply that cannot be parsed, or that carries an error text, is reported as reply code 6 with
// status -6, but its block is still decoded. The same code 6 sent by the device itself gives -9
// and drops the block, so the reply code alone does not tell the two apart.
TEST(ProfileBatchReply, FailuresBeforeTheReplyCodeKeepTheFrame) {
  const std::string parsePrefix =
      "The following error was encountered when parsing the response from the device: ";
  struct Case {
    const char* name;
    std::string frame;
    int replyCode;
    int status;
    std::string messageStart;
    bool kept;
  };
  // Builds a reply around any JSON text, with the length and section size fields free to disagree
  // with it. The swap relies on the builder's output ending in "{}"; any other ending would leave
  // stray bytes in front of the text.
  auto framed = [](const std::string& json, std::optional<int32_t> jsonLength = std::nullopt,
                   std::optional<int32_t> sectionSize = std::nullopt) {
    CaptureReplyParts parts;
    // The JSON text below replaces the writer's "{}"; the length field counts the new text.
    parts.jsonLength = jsonLength.value_or(static_cast<int32_t>(json.size()));
    parts.sectionSize = sectionSize;
    parts.blocks.push_back(orbisk_emulator::encodeProfileBlock(profileBlockOfSize(2, 1)));
    std::string out = orbisk_emulator::buildCaptureReply(parts);
    out.resize(out.size() - std::string("{}").size());
    return out + json;
  };
  // A nonempty err_msg wins over the reply code, while an empty one is ignored and a missing
  // reply_code counts as 0. Lengths of 1000 and -1 both read to the end of the reply, but 5 cuts
  // the text to an unparsable start. The 22-byte frame ends inside the section size, which
  // occupies bytes 20 to 23.
  const std::vector<Case> cases = {
      {"err_msg", framed("{\"err_msg\": \"laser fault\", \"reply_code\": 2}"), 6, -6, "laser fault",
       true},
      {"no reply_code", framed("{\"err_msg\": \"\"}"), 0, -12, "Data cannot", false},
      {"length past the end", framed("{\"reply_code\": 2}", 1000), 2, 0, "", true},
      {"negative length", framed("{\"reply_code\": 3}", -1), 3, 0, "", true},
      {"length cutting the text", framed("{\"reply_code\": 2}", 5), 6, -6, parsePrefix, true},
      {"not JSON", framed("reply_code"), 6, -6, parsePrefix, true},
      {"not an object", framed("[2]"), 6, -6, parsePrefix, true},
      {"err_msg of an array", framed("{\"err_msg\": [1], \"reply_code\": 2}"), 6, -6, parsePrefix,
       true},
      {"reply_code text", framed("{\"reply_code\": \"2\"}"), 6, -6, parsePrefix, true},
      {"reply_code too large", framed("{\"reply_code\": 1e20}"), 6, -6, parsePrefix, true},
      {"too short for the framing", std::string(22, '\0'), 6, -6,
       parsePrefix + "invalid string position", true},
      {"section size past the end", framed("{}", std::nullopt, INT32_MAX), 6, -6, parsePrefix,
       true},
      {"section size before the start", framed("{}", std::nullopt, -100), 6, -6, parsePrefix, true},
  };
  for (const Case& c : cases) {
    const BatchReply judged = judgeBatchReply(c.frame);
    EXPECT_EQ(judged.replyCode, c.replyCode) << c.name;
    EXPECT_EQ(judged.status.code, c.status) << c.name;
    // rfind with position 0 tests for a prefix, so the parser's own wording after it is left open.
    // An empty messageStart matches any message, so the cases with status 0 do not check the text.
    EXPECT_EQ(judged.status.message.rfind(c.messageStart, 0), 0u)
        << c.name << ": " << judged.status.message;
    EXPECT_EQ(judged.decodeBlock, c.kept) << c.name;
  }
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
