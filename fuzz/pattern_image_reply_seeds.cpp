// Seeds of pattern_image_reply: the emulated camera's healthy replies and the malformed ones
// the hand-eye tests use.

#include <climits>

#include "SeedRegistry.h"
#include "emulator/HandEyeDevice.h"
#include "emulator/LegacyReplyBuilder.h"

using orbisk_emulator::HandEyeDevice;

// Builds pattern-image replies laid out as a 4-byte big-endian JSON length, the JSON, a 24-byte
// block header and the pixels. Most malformed ones override one length or dimension of a healthy
// 3-row, 4-column image; others are cut from its bytes or written by hand. The seeds of
// legacy_pattern_image_reply fetch this list by its registered name, so renaming or changing it
// affects them too.
ORBISK_FUZZ_SEEDS(pattern_image_reply) {
  const Json::Value json = orbisk_emulator::healthyReplyJson();
  const std::string pixels = HandEyeDevice::patternPixels(4, 3, 1);
  const std::string good = HandEyeDevice::patternImageReply(json, 3, 4, pixels);
  // Found by subtraction, so it holds however the JSON is formatted; no-block-header uses it to
  // keep only 10 of the 24 header bytes.
  const size_t jsonLength = good.size() - 4 - 24 - pixels.size();
  Json::Value refused = json;
  refused["err_msg"] = "Pattern not found.";

  // The explicit length 4 keeps the zero bytes, where the bare literal would end at the first one.
  // Data size 37 is one more than 4 * 3 pixels of three bytes.
  return {
      {"healthy", good},
      {"healthy-after-three-poses",
       HandEyeDevice::patternImageReply(json, 6, 8, HandEyeDevice::patternPixels(8, 6, 3))},
      {"empty-image", HandEyeDevice::patternImageReply(json, 0, 0, "")},
      {"refused", HandEyeDevice::patternImageReply(refused, 0, 0, "")},
      {"three-bytes", std::string("\0\0\0", 3)},
      {"length-only", std::string("\0\0\0\x05", 4)},
      {"not-json", std::string("\0\0\0\x05", 4) + "hello"},
      {"json-not-an-object", std::string("\0\0\0\x01", 4) + "7"},
      {"json-nested-too-deeply", std::string("\0\0\x27\x10", 4) + orbisk_fuzz::deeplyNestedJson()},
      {"negative-json-length", HandEyeDevice::patternImageReply(json, 3, 4, pixels, -8)},
      {"most-negative-json-length",
       HandEyeDevice::patternImageReply(json, 3, 4, pixels, INT32_MIN)},
      {"json-length-past-end", HandEyeDevice::patternImageReply(json, 3, 4, pixels, 100000)},
      {"no-block-header", good.substr(0, 4 + jsonLength + 10)},
      {"data-size-past-end",
       HandEyeDevice::patternImageReply(json, 3, 4, pixels, std::nullopt, 37)},
      {"negative-data-size",
       HandEyeDevice::patternImageReply(json, 3, 4, pixels, std::nullopt, -1)},
      {"largest-data-size",
       HandEyeDevice::patternImageReply(json, 3, 4, pixels, std::nullopt, INT32_MAX)},
      {"data-cut-short", good.substr(0, good.size() - 1)},
      {"negative-rows", HandEyeDevice::patternImageReply(json, -3, 4, pixels)},
      {"huge-geometry", HandEyeDevice::patternImageReply(json, INT32_MAX, INT32_MAX, pixels)},
  };
}
