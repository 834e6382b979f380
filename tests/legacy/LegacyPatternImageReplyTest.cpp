/*
 * Feeds byte strings, built by the emulator or by hand, to readLegacyPatternImageReply and checks
 * the status, image header and pixel bytes that come out. A reply is a four-byte big-endian JSON
 * length, the JSON text and then the image block. The tests that parse a reply go through read(),
 * which marks the header first, so that a header left alone can be told from an empty image with 0
 * rows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "emulator/CaptureReplyBuilder.h"
#include "emulator/HandEyeDevice.h"
#include "emulator/LegacyReplyBuilder.h"
#include "legacy/LegacyPatternImageReply.h"
#include "legacy/LegacyReplyReading.h"
#include "link/ProtocolVocabulary.h"

namespace vantrel {
namespace api {
namespace {

using orbisk_emulator::HandEyeDevice;

// Owns its pixel bytes, because the reader hands back only a view and the replies given to read()
// are often temporaries that end with the calling statement.
struct Read {
  ErrorStatus status;
  ImageBlockHeader header;
  std::string data;
};

Read read(const std::string& reply) {
  Read r;
  // No reply here carries -99 rows, so finding it afterwards means that the reader did not fill in
  // the header.
  r.header.rows = -99;
  std::string_view data;
  r.status = readLegacyPatternImageReply(reply, r.header, data);
  r.data = std::string(data);
  return r;
}

TEST(LegacyPatternImageReplyTest, RequestIsTheCommandAlone) {
  EXPECT_EQ(writeLegacyRequest(legacyCommand(orbisk::vocab::kCmdGetCurrenPatternImg)),
            "{\n\t\"cmd\" : \"GetCurrenPatternImg\"\n}");
}

TEST(LegacyPatternImageReplyTest, HealthyReplyGivesTheImageBlockBehindTheJson) {
  const std::string pixels = HandEyeDevice::patternPixels(4, 3, 1);
  const Read r =
      read(HandEyeDevice::patternImageReply(orbisk_emulator::healthyReplyJson(), 3, 4, pixels));
  EXPECT_EQ(r.status.code, 0);
  EXPECT_EQ(r.header.rows, 3);
  EXPECT_EQ(r.header.cols, 4);
  EXPECT_EQ(r.header.type, 16);
  EXPECT_EQ(r.data, pixels);
}

TEST(LegacyPatternImageReplyTest, DeviceErrorIsACalibrationRefusalWithItsText) {
  // The reply still carries a 0 x 0 image block, but a non-empty err_msg settles the result first:
  // rows stay at -99 instead of becoming 0.
  Json::Value json = orbisk_emulator::healthyReplyJson();
  json["err_msg"] = "No calibration board found.";
  const Read r = read(HandEyeDevice::patternImageReply(json, 0, 0, std::string()));
  EXPECT_EQ(r.status.code, -10);
  EXPECT_EQ(r.status.message, "No calibration board found.");
  EXPECT_EQ(r.header.rows, -99);
}

TEST(LegacyPatternImageReplyTest, OddLengthsReadAsTheReadersDefine) {
  // Six bytes fit a 1 x 2 image at three bytes a pixel, so the cases below start from a consistent
  // reply and spoil one value each.
  const std::string pixels(6, '\x40');
  // A refusal goes with -99 rows, an accepted reply without a usable image block with 0.
  struct Case {
    const char* name;
    std::string reply;
    int expectedCode;
    int32_t expectedRows;
  };
  std::string jsonOnly;
  orbisk_emulator::appendInt32BigEndian(jsonOnly, 2);
  jsonOnly += "{}";
  std::string notJson;
  orbisk_emulator::appendInt32BigEndian(notJson, 4);
  notJson += "@@@@";
  // The image block is looked for at 4 + JSON length. A length of -5 gives -1, before the reply,
  // and counts as no image; -4 gives 0, a real position, so bytes are read there and refused as a
  // header.
  const Case cases[] = {
      {"empty", std::string(), -2, -99},
      {"too short for the JSON length", "ab", -10, -99},
      {"reply ends with its JSON: an empty image", jsonOnly, 0, 0},
      {"JSON length past the end: an empty image",
       HandEyeDevice::patternImageReply(orbisk_emulator::healthyReplyJson(), 1, 2, pixels, 1 << 30),
       0, 0},
      {"JSON length before the start of the reply: an empty image",
       HandEyeDevice::patternImageReply(orbisk_emulator::healthyReplyJson(), 1, 2, pixels, -5), 0,
       0},
      // The header is then read from the reply's first bytes, which make no sense as one.
      {"JSON length pointing at the reply's start",
       HandEyeDevice::patternImageReply(orbisk_emulator::healthyReplyJson(), 1, 2, pixels, -4), -10,
       -99},
      {"lowest JSON length: an empty image",
       HandEyeDevice::patternImageReply(orbisk_emulator::healthyReplyJson(), 1, 2, pixels,
                                        std::numeric_limits<int32_t>::min()),
       0, 0},
      {"text that is not JSON has no error text", notJson, 0, 0},
      {"negative rows",
       HandEyeDevice::patternImageReply(orbisk_emulator::healthyReplyJson(), -1, 2, pixels), -10,
       -99},
      {"negative columns",
       HandEyeDevice::patternImageReply(orbisk_emulator::healthyReplyJson(), 1, -2, pixels), -10,
       -99},
      {"negative data size",
       HandEyeDevice::patternImageReply(orbisk_emulator::healthyReplyJson(), 1, 2, pixels,
                                        std::nullopt, -6),
       -10, -99},
      {"more pixels than bytes",
       HandEyeDevice::patternImageReply(orbisk_emulator::healthyReplyJson(), 40000, 40000, pixels),
       -10, -99},
      {"many rows without columns",
       HandEyeDevice::patternImageReply(orbisk_emulator::healthyReplyJson(), 2017473552, 0, pixels),
       -10, -99},
      {"data size past the end keeps what arrived",
       HandEyeDevice::patternImageReply(orbisk_emulator::healthyReplyJson(), 1, 2, pixels,
                                        std::nullopt, 1 << 30),
       0, 1},
  };
  for (const Case& c : cases) {
    const Read r = read(c.reply);
    EXPECT_EQ(r.status.code, c.expectedCode) << c.name << ": " << r.status.message;
    EXPECT_EQ(r.header.rows, c.expectedRows) << c.name;
  }
}

}  // namespace
}  // namespace api
}  // namespace vantrel
