// Profile-batch replies, as a polled retrieval takes them: the reply is judged (framing, JSON,
// reply code), then whatever frame is kept is decoded into a batch as wide as the block's header
// says (when that is a sane width) and, a second time, appended behind the first decode.

#include <algorithm>
#include <string>

#include "FuzzSupport.h"
#include "profiler/ProfileBatchDecoder.h"
#include "profiler/ProfileBatchImpl.h"
#include "profiler/ProfileBatchReply.h"

using namespace vantrel::orbisk;

namespace {

// The block's own width when it is one a batch could have, so that the decoder gets past its
// width check; otherwise a small width that the header then contradicts.
std::size_t batchWidthFor(const std::string& reply) {
  const int32_t width = readLineBatchHeader(reply).width;
  return width >= 0 && width <= 4096 ? static_cast<std::size_t>(width) : 8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string frame = orbisk_fuzz::inputBytes(data, size);
  std::string reply = frame;
  judgeBatchReply(reply);

  ProfileBatchImpl batch(batchWidthFor(frame));
  decodeProfileBatch(reply, batch);
  decodeProfileBatch(frame, batch);
  // Every point of every row the decoder reported is readable.
  orbisk_fuzz::readEveryPoint(batch);
  return 0;
}
