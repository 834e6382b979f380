#pragma once

// The batch request of a laser profiler and the judgement of its reply: the capture framing of
// camera replies (20 unread bytes, a big-endian section size S, the profile block, a big-endian
// JSON length L, 4 unread bytes and the JSON text) with a reply object whose "reply_code" says
// what the device did with the request and whether the block is worth decoding.
//
// Thread safety: pure functions.

#include <cstdint>
#include <string>
#include <string_view>

#include "orbisk/Common.h"

namespace vantrel {
namespace orbisk {

// The image type of the batch request.
inline constexpr int kImageTypeProfileBatch = 1304;
// The reply codes of a batch request.
inline constexpr int32_t kReplyCodeNotAcquiring = 0;
inline constexpr int32_t kReplyCodeNoDataYet = 1;
// A batch, and more lines are waiting on the device.
inline constexpr int32_t kReplyCodeBatch = 2;
inline constexpr int32_t kReplyCodeLastBatch = 3;
inline constexpr int32_t kReplyCodeBusy = 5;
// Also the code of a request that failed before the reply's own code was read.
inline constexpr int32_t kReplyCodeRequestFailed = 6;
inline constexpr int32_t kReplyCodeStopped = 7;

// The outcome of one batch request.
struct BatchReply {
  ErrorStatus status;
  int32_t replyCode = kReplyCodeRequestFailed;
  // The exchange ran out of its receive time-out before any reply arrived.
  bool receiveTimedOut = false;
  // The reply's profile block is to be decoded (its data is not dropped).
  bool decodeBlock = false;
};

// {"cmd": "CaptureImage", "image_type": 1304, "protocol_version": 1} as JSON text.
std::string buildProfileBatchRequest();

// Judges a non-empty reply frame. A frame too short for its JSON part, JSON that does not parse,
// or status members of the wrong kind give -6 with the parse text; a non-empty "err_msg" gives
// -6 with its text; in these cases the block is still decoded. Otherwise the status follows
// "reply_code" (missing: 0): 0 gives -12 (not acquiring), 6 gives -9 (the device's retrieval
// timed out), 7 gives -6 (the acquisition round stopped), every other code success; the block is
// decoded only when that code is 2 or 3. The JSON length is clamped to the bytes left; a negative
// length takes the rest of the reply.
BatchReply judgeBatchReply(std::string_view reply);

}  // namespace orbisk
}  // namespace vantrel
