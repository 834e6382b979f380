// A laser profiler's batch replies of the older interface, read as fetchLineBatch reads them and
// copied both ways it copies them: into a LineBatch (once into a fresh one, once into one of
// another shape that must be reshaped) and into the caller's arrays.

#include <algorithm>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "legacy/LineBatchReply.h"

using namespace vantrel::api;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string reply = orbisk_fuzz::inputBytes(data, size);
  LineBatchLayout layout;
  bool hasBatch = false;
  readLineBatchReply(reply, layout, hasBatch);
  if (!hasBatch) return 0;

  LineBatch fresh;
  fillLineBatch(layout, fresh);
  LineBatch reused;
  reused.resize(3, 2);
  fillLineBatch(layout, reused);

  // The caller's arrays hold exactly the lines and points the batch may write: at most the
  // profile count's lines, and lines no wider than kProfilerDataWidth (no longer or wider batch
  // is copied), so the sanitizer sees any write past what the caller could know.
  constexpr int kProfileCount = 8;
  const auto lines = static_cast<size_t>(std::min(layout.lineCount, kProfileCount));
  const auto width = static_cast<size_t>(std::min(layout.width, kProfilerDataWidth));
  std::vector<float> depth(lines * width);
  std::vector<unsigned char> intensity(lines * width);
  std::vector<unsigned int> encoder(lines);
  std::vector<long long> frameId(lines);
  int count = 0;
  copyLineBatch(layout, kProfileCount, depth.data(), intensity.data(), encoder.data(),
                frameId.data(), count);
  return 0;
}
