// Seeds of capture_reply: a healthy reply of every capture kind, rendered from the emulator's
// synthetic scene at a size small enough to mutate quickly, and the malformed replies the
// capture tests use.

#include <climits>

#include "SeedImages.h"
#include "SeedRegistry.h"
#include "emulator/CaptureReplyBuilder.h"
#include "emulator/SyntheticScene.h"

using namespace orbisk_emulator;
using orbisk_fuzz::captureReplyOf;
using orbisk_fuzz::kSeedImageHeight;
using orbisk_fuzz::kSeedImageWidth;
using orbisk_fuzz::seedImageBlock;

// Builds the seed list in memory from one rendered scene, with nothing read from disk. The
// well-formed replies come first; the malformed ones are then derived from the single-block depth
// reply, so each stays close to an input that decodes. They fall into four groups: truncated
// bytes, false section or JSON lengths, false block headers, and unusual JSON members. The two
// lambdas append to the same vector that is returned.
ORBISK_FUZZ_SEEDS(capture_reply) {
  const SceneImages scene = renderScene(sceneCameraOfSize(kSeedImageWidth, kSeedImageHeight), true);
  const Json::Value healthy = captureReplyJson(0.002, 7);
  const ImageBlockContent colour = seedImageBlock(0, 16, scene.colour);
  const ImageBlockContent grey = seedImageBlock(0, 0, scene.grey);
  const ImageBlockContent depth = seedImageBlock(kSceneDepthScale, 0, scene.depth);
  const ImageBlockContent xyz = seedImageBlock(kSceneDepthScale, 0, scene.xyz);
  const ImageBlockContent normals = seedImageBlock(kSceneNormalScale, 0, scene.normals);

  std::vector<orbisk_fuzz::Seed> seeds = {
      {"colour", captureReplyOf({colour}, healthy)},
      {"grey", captureReplyOf({grey}, healthy)},
      {"depth", captureReplyOf({depth}, healthy)},
      {"depth-and-normals", captureReplyOf({xyz, normals}, captureReplyJson(0.002, std::nullopt))},
      {"stereo", captureReplyOf({grey, grey}, captureReplyJson(0.002, std::nullopt))},
      {"ten-bytes", std::string(10, 'x')},
  };

  // The JSON length sits at 24 + 24 + depth.data.size(), so it never starts before byte 48 and a
  // cut at 30 bytes always falls short of it.
  const std::string good = captureReplyOf({depth}, healthy);
  seeds.push_back({"ends-before-json-length", good.substr(0, 30)});
  seeds.push_back({"json-cut-short", good.substr(0, good.size() - 5)});

  // A nullopt argument keeps the value the reply would state, so each call below falsifies one
  // length and leaves the other consistent.
  auto withParts = [&](const char* name, std::optional<int32_t> sectionSize,
                       std::optional<int32_t> jsonLength) {
    seeds.push_back({name, captureReplyOf({depth}, healthy, sectionSize, jsonLength)});
  };
  // 1 << 20 states 1048576 bytes, while the block holds only 8 x 6 pixels.
  withParts("section-size-past-end", 1 << 20, std::nullopt);
  withParts("negative-section-size", -8, std::nullopt);
  withParts("most-negative-section-size", INT32_MIN, std::nullopt);
  withParts("negative-json-length", std::nullopt, -1);
  withParts("json-length-past-end", std::nullopt, 100000);

  auto withBlock = [&](const char* name, ImageBlockContent content) {
    seeds.push_back({name, captureReplyOf({content}, healthy)});
  };
  // Reset to depth before a different field is changed, so that no seed carries an earlier seed's
  // damage; the second dataSize simply overwrites the first.
  ImageBlockContent hostile = depth;
  hostile.dataSize = 1 << 30;
  withBlock("data-size-past-end", hostile);
  hostile.dataSize = -4;
  withBlock("negative-data-size", hostile);
  hostile = depth;
  hostile.rows = -kSeedImageHeight;
  withBlock("negative-rows", hostile);
  hostile = depth;
  // The product is about 4.6e18 pixels, which overflows 32-bit arithmetic but still fits a signed
  // 64-bit integer.
  hostile.rows = hostile.cols = INT32_MAX;
  withBlock("huge-geometry", hostile);
  hostile = depth;
  // Positive as a double, yet it becomes zero if narrowed to float.
  hostile.scale = 1e-300;
  withBlock("tiny-scale", hostile);

  // Each JSON seed starts from a fresh copy of the healthy document, for the same reason.
  Json::Value json = healthy;
  json["err_code"] = 4098;
  json["err_msg"] = "busy";
  seeds.push_back({"device-busy", captureReplyOf({depth}, json)});
  json = healthy;
  json["err_code"] = "text";
  seeds.push_back({"err-code-text", captureReplyOf({depth}, json)});
  json = healthy;
  json["begin_frame_id"] = -1;
  seeds.push_back({"negative-frame-id", captureReplyOf({depth}, json)});

  // Replace the JSON text (and its length) behind the block with the nested one.
  seeds.push_back(
      {"json-nested-too-deeply",
       orbisk_fuzz::withJsonText(captureReplyOf({depth}, Json::Value(Json::objectValue)),
                                 24 + 24 + depth.data.size(), orbisk_fuzz::deeplyNestedJson())});
  return seeds;
}
