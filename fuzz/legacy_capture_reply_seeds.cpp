// Seeds of legacy_capture_reply: the legacy emulator's healthy replies of every capture kind
// (depth map, colour and grey image, a profiler's 2D image) at a size small enough to mutate
// quickly, and the malformed replies the legacy capture tests use.

#include <climits>
#include <cmath>
#include <limits>

#include "SeedImages.h"
#include "SeedRegistry.h"
#include "emulator/CaptureReplyBuilder.h"
#include "emulator/LegacyReplyBuilder.h"
#include "emulator/SyntheticScene.h"

using namespace orbisk_emulator;
using orbisk_fuzz::seedImageBlock;

namespace {

std::string reply(const ImageBlockContent& content, const Json::Value& json = healthyReplyJson()) {
  return orbisk_fuzz::captureReplyOf({content}, json);
}

}  // namespace

ORBISK_FUZZ_SEEDS(legacy_capture_reply) {
  const SceneImages scene = renderScene(
      sceneCameraOfSize(orbisk_fuzz::kSeedImageWidth, orbisk_fuzz::kSeedImageHeight), false);
  const ImageBlockContent depth = seedImageBlock(kSceneDepthScale, 0, scene.depth);
  const ImageBlockContent colour = seedImageBlock(0, 16, scene.colour);
  const ImageBlockContent grey = seedImageBlock(0, 0, scene.grey);

  // The depth block has pixel type 0 and a scale, so every conversion accepts it: the colour
  // conversion reads it as a grey image.
  std::vector<orbisk_fuzz::Seed> seeds = {
      {"depth", reply(depth)},
      {"colour", reply(colour)},
      {"grey", reply(grey)},
      {"no-block", buildCaptureReply(CaptureReplyParts{{}, healthyReplyJson(), {}, {}})},
      {"twenty-five-bytes", std::string(25, '\0')},
      {"three-bytes", "abc"},
      {"line-batch", buildLineBatchReply(syntheticLineBatch(6, 4, kProfileDepthFormat512))},
  };

  const std::string good = reply(depth);
  seeds.push_back({"json-cut-short", good.substr(0, good.size() - 5)});
  seeds.push_back({"ends-in-block", good.substr(0, 40)});

  auto withParts = [&](const char* name, std::optional<int32_t> sectionSize,
                       std::optional<int32_t> jsonLength) {
    seeds.push_back(
        {name, orbisk_fuzz::captureReplyOf({depth}, healthyReplyJson(), sectionSize, jsonLength)});
  };
  withParts("negative-section-size", -1000, std::nullopt);
  withParts("largest-section-size", INT32_MAX, std::nullopt);
  withParts("lowest-section-size", INT32_MIN, std::nullopt);
  withParts("negative-json-length", std::nullopt, -5);
  withParts("json-length-past-end", std::nullopt, 1 << 30);

  auto withBlock = [&](const char* name, ImageBlockContent content) {
    seeds.push_back({name, reply(content)});
  };
  ImageBlockContent hostile = depth;
  hostile.dataSize = 1000;
  withBlock("data-size-past-end", hostile);
  hostile.dataSize = -4;
  withBlock("negative-data-size", hostile);
  hostile = depth;
  hostile.rows = -1;
  withBlock("negative-rows", hostile);
  hostile = depth;
  hostile.cols = INT32_MIN;
  withBlock("lowest-columns", hostile);
  hostile = depth;
  hostile.rows = hostile.cols = 65535;
  withBlock("more-pixels-than-bytes", hostile);
  hostile = depth;
  hostile.rows = 1;
  hostile.cols = static_cast<int32_t>(depth.data.size());
  withBlock("one-long-row", hostile);
  hostile = depth;
  hostile.scale = 1e-17;
  withBlock("tiny-scale", hostile);
  hostile.scale = std::numeric_limits<double>::quiet_NaN();
  withBlock("nan-scale", hostile);
  hostile.scale = -std::numeric_limits<double>::infinity();
  withBlock("infinite-scale", hostile);
  hostile.scale = 1e300;
  withBlock("huge-scale", hostile);

  Json::Value json = healthyReplyJson();
  json["err_msg"] = "Camera busy.";
  seeds.push_back({"device-error", reply(depth, json)});
  json["err_msg"] = 5;
  seeds.push_back({"err-msg-number", reply(depth, json)});
  json["err_msg"] = Json::Value(Json::arrayValue);
  json["err_msg"].append(1);
  seeds.push_back({"err-msg-array", reply(depth, json)});
  seeds.push_back({"json-array", reply(depth, Json::Value(Json::arrayValue))});

  // No section (20 bytes and a section size of 0), then a JSON text nested far too deeply.
  seeds.push_back(
      {"json-nested-too-deeply",
       orbisk_fuzz::withJsonText(std::string(24, '\0'), 24, orbisk_fuzz::deeplyNestedJson())});
  return seeds;
}
