// Seeds of legacy_line_batch_reply: the legacy emulator's healthy batches in each depth format,
// and the malformed batches the line-batch tests use.

#include <climits>

#include "SeedRegistry.h"
#include "emulator/CaptureReplyBuilder.h"
#include "emulator/LegacyReplyBuilder.h"

using namespace orbisk_emulator;

// Builds the starting inputs for the legacy line-batch reader as complete reply strings. The first
// list varies depth format and shape. After that, one healthy batch of 4 lines with 6 points each
// is the base for the rest: its finished reply is cut short, its content is altered before
// encoding, or its JSON is swapped for a refusal. Seeds are appended to one vector, which is
// returned at the end.
ORBISK_FUZZ_SEEDS(legacy_line_batch_reply) {
  const LineBatchContent healthy = syntheticLineBatch(6, 4, kProfileDepthFormat512);
  std::vector<orbisk_fuzz::Seed> seeds = {
      {"format-512", buildLineBatchReply(healthy)},
      {"format-2048", buildLineBatchReply(syntheticLineBatch(5, 3, kProfileDepthFormat2048, 0))},
      {"format-128", buildLineBatchReply(syntheticLineBatch(4, 2, kProfileDepthFormat128))},
      {"format-other", buildLineBatchReply(syntheticLineBatch(3, 3, 0, 65535, 4000000000u))},
      {"no-lines", buildLineBatchReply(syntheticLineBatch(6, 0, kProfileDepthFormat512))},
      {"empty-lines", buildLineBatchReply(syntheticLineBatch(0, 4, kProfileDepthFormat512))},
      {"twenty-five-bytes", std::string(25, '\0')},
      // One point more a line than the caller's arrays hold.
      {"wider-than-the-arrays",
       buildLineBatchReply(syntheticLineBatch(4097, 1, kProfileDepthFormat512))},
  };
  const std::string good = buildLineBatchReply(healthy);
  seeds.push_back({"cut-in-header", good.substr(0, 40)});
  seeds.push_back({"json-cut-short", good.substr(0, good.size() - 5)});

  // Copies the healthy content on every call, so changes never add up and each seed differs from
  // format-512 only by its own lambda.
  auto variant = [&](const char* name, auto change) {
    LineBatchContent content = healthy;
    change(content);
    seeds.push_back({name, buildLineBatchReply(content)});
  };
  variant("negative-width", [](LineBatchContent& c) { c.width = -1; });
  variant("lowest-line-count", [](LineBatchContent& c) { c.lineCount = INT32_MIN; });
  variant("negative-records-length", [](LineBatchContent& c) { c.recordsLength = -8; });
  variant("negative-depth-length", [](LineBatchContent& c) { c.depthLength = -1; });
  variant("intensity-past-end", [](LineBatchContent& c) { c.intensityLength = 1 << 30; });
  // 65536 * 65536 is 2^32, which wraps to 0 in 32-bit arithmetic.
  variant("more-points-than-bytes", [](LineBatchContent& c) { c.width = c.lineCount = 65536; });
  // With a width of 0 the point count is 0 however many lines are claimed, so only the per-line
  // data contradicts 2^30 lines.
  variant("more-lines-than-bytes", [](LineBatchContent& c) {
    c.width = 0;
    c.lineCount = 1 << 30;
  });
  variant("wide-lines", [](LineBatchContent& c) { c.width = INT32_MAX; });
  // Width and lineCount stay at 6 and 4, so 24 points are described while each block keeps only a
  // few elements.
  variant("blocks-shorter-than-lines", [](LineBatchContent& c) {
    c.lineIndices.resize(1);
    c.encoders.resize(1);
    c.depth.resize(4);
    c.intensity.resize(5);
  });

  Json::Value refused = healthyReplyJson();
  refused["err_msg"] = "Acquisition is not started.";
  seeds.push_back({"device-error", buildLineBatchReply(healthy, refused)});
  return seeds;
}
