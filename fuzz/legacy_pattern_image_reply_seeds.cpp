// Seeds of legacy_pattern_image_reply: the older interface reads the framing of the current
// interface's pattern images, so it starts from the same healthy and malformed replies, and
// adds the ones only its reader tells apart.

#include <climits>

#include "SeedRegistry.h"
#include "emulator/HandEyeDevice.h"
#include "emulator/LegacyReplyBuilder.h"

using orbisk_emulator::HandEyeDevice;

ORBISK_FUZZ_SEEDS(legacy_pattern_image_reply) {
  std::vector<orbisk_fuzz::Seed> seeds = orbisk_fuzz::seedMakers().at("pattern_image_reply")();
  const Json::Value json = orbisk_emulator::healthyReplyJson();
  const std::string pixels = HandEyeDevice::patternPixels(4, 3, 1);
  const std::string good = HandEyeDevice::patternImageReply(json, 3, 4, pixels);
  Json::Value numberText = json;
  numberText["err_msg"] = 7;
  seeds.push_back(
      {"refused-with-a-number", HandEyeDevice::patternImageReply(numberText, 0, 0, "")});
  seeds.push_back({"ends-with-json", good.substr(0, good.size() - 24 - pixels.size())});
  seeds.push_back(
      {"largest-json-length", HandEyeDevice::patternImageReply(json, 3, 4, pixels, INT32_MAX)});
  // The header then starts at the reply's own first bytes.
  seeds.push_back({"json-length-pointing-at-the-start",
                   HandEyeDevice::patternImageReply(json, 3, 4, pixels, -4)});
  seeds.push_back(
      {"many-rows-without-columns", HandEyeDevice::patternImageReply(json, INT32_MAX, 0, pixels)});
  return seeds;
}
