// Seeds of profile_batch_reply: healthy replies of the emulated profiler's scene in every depth
// format, invalid lines, each reply code, and the hostile headers and framings the decoder tests
// use.

#include <climits>

#include "SeedImages.h"
#include "SeedProfiles.h"
#include "SeedRegistry.h"
#include "emulator/ProfileBatchReplyBuilder.h"

using namespace orbisk_emulator;

namespace {

using orbisk_fuzz::kSeedProfileLines;
using orbisk_fuzz::kSeedProfileWidth;

// Produces profile-batch replies from one rendered scene block: first by depth format and reply
// code, then with altered block headers, cut bytes and wrong framing sizes. The block content, the
// reply JSON and the framing are varied separately, so a seed mostly departs from a good reply in
// one layer. The seeds of profile_postprocessing are this same list, fetched by its registered
// name.
ProfileBlockContent sceneBlock(int depthFormat) {
  return orbisk_fuzz::sceneProfileBlock(kSeedProfileWidth, kSeedProfileLines, depthFormat);
}

}  // namespace

ORBISK_FUZZ_SEEDS(profile_batch_reply) {
  std::vector<orbisk_fuzz::Seed> seeds;
  for (int format : {16, 17, 18, 22, 25}) {
    seeds.push_back({"format-" + std::to_string(format),
                     buildProfileBatchReply(sceneBlock(format), profileReplyJson(2))});
  }
  const ProfileBlockContent healthy = sceneBlock(16);
  // Code 2 is already covered by format-16, which carries the same block.
  for (int code : {0, 1, 3, 6, 7}) {
    seeds.push_back({"reply-code-" + std::to_string(code),
                     buildProfileBatchReply(healthy, profileReplyJson(code))});
  }
  seeds.push_back({"err-msg", buildProfileBatchReply(healthy, profileReplyJson(2, "laser fault"))});
  seeds.push_back({"no-block", buildProfileBatchReply(std::nullopt, profileReplyJson(0))});

  // Needs at least three lines in the scene block, since records[2] is written.
  ProfileBlockContent invalid = healthy;
  invalid.records[2].flag = kInvalidLineFlag;
  invalid.records[0].index = 0;
  seeds.push_back({"invalid-line", buildProfileBatchReply(invalid, profileReplyJson(2))});

  // Starts from the invalid-line block rather than the healthy one, so every header change is
  // combined with a flagged line.
  auto hostile = [&](const char* name, auto change) {
    ProfileBlockContent block = invalid;
    change(block);
    seeds.push_back({name, buildProfileBatchReply(block, profileReplyJson(2))});
  };
  // The fuzz target sizes its batch from the header's width, so the batch grows as well and the
  // mismatch is with the unchanged point data.
  hostile("other-width", [](ProfileBlockContent& b) { b.headerWidth = kSeedProfileWidth + 1; });
  hostile("negative-lines", [](ProfileBlockContent& b) { b.lineCount = -1; });
  hostile("huge-lines", [](ProfileBlockContent& b) {
    b.lineCount = INT32_MAX;
    b.recordBytes = INT32_MAX;
  });
  hostile("short-records", [](ProfileBlockContent& b) { b.recordBytes = 8; });
  hostile("depth-past-end", [](ProfileBlockContent& b) { b.depthBytes = INT32_MAX; });
  hostile("short-intensity", [](ProfileBlockContent& b) { b.intensityBytes = kSeedProfileWidth; });
  hostile("negative-depth", [](ProfileBlockContent& b) { b.depthBytes = -2; });

  const std::string good = buildProfileBatchReply(healthy, profileReplyJson(2));
  // 24 bytes come before the block, so 70 leaves its first 46.
  seeds.push_back({"cut-in-records", good.substr(0, 70)});
  seeds.push_back({"cut-in-json", good.substr(0, good.size() - 3)});
  // Each call overrides one size and passes std::nullopt for the other, so a rejection can be
  // traced to a single field.
  auto framed = [&](const char* name, std::optional<int32_t> sectionSize,
                    std::optional<int32_t> jsonLength) {
    CaptureReplyParts parts;
    parts.sectionSize = sectionSize;
    parts.jsonLength = jsonLength;
    seeds.push_back({name, buildProfileBatchReply(healthy, profileReplyJson(2), parts)});
  };
  framed("section-size-past-end", 1 << 20, std::nullopt);
  framed("negative-section-size", -30, std::nullopt);
  framed("negative-json-length", std::nullopt, -1);
  framed("json-length-past-end", std::nullopt, 100000);

  // The offset is where the JSON text begins: 24 bytes, then the encoded block, which must be the
  // same block that good was built from.
  seeds.push_back({"json-nested-too-deeply",
                   orbisk_fuzz::withJsonText(good, 24 + encodeProfileBlock(healthy).size(),
                                             orbisk_fuzz::deeplyNestedJson())});
  return seeds;
}
