#pragma once

// The capture request and the decoding of its binary reply: 20 unread bytes, a big-endian
// section size S, the image blocks, a big-endian JSON length L, 4 unread bytes and the JSON
// text of the reply object. Also the retrieval net speed recorded in every frame.
//
// Thread safety: pure functions.

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera/ImageBlock.h"
#include "camera/ReplyFraming.h"
#include "link/ReceivedMessage.h"
#include "orbisk/Common.h"

namespace vantrel {
namespace orbisk {

// Image types of the capture request.
inline constexpr int kImageTypeDepth = 8193;
inline constexpr int kImageType2D = 8194;
inline constexpr int kImageTypeDepthSource2D = 8196;
inline constexpr int kImageTypeDepthAndNormals = 8224;
inline constexpr int kImageTypeStereoUnrectified = 1402;
inline constexpr int kImageTypeStereoRectified = 1403;
inline constexpr int kCaptureProtocolVersion = 1;

// {"cmd": "CaptureImage", "image_type": imageType, "protocol_version": 1}, and as JSON text.
Json::Value captureRequest(int imageType);
std::string captureRequestText(int imageType);

// What the reply says besides its blocks.
struct CaptureReplyInfo {
  double deviceSeconds = 0;
  bool hasFrameId = false;
  uint64_t frameId = 0;
};

// Decodes a non-empty capture reply into blocks (as many as the vector holds, filled in order).
// With singleImage the device error code 4098 gives -2 and the first block takes the frame id.
// Every size and offset is checked before use: a reply that is too short, negative or
// overflowing sizes, JSON that does not parse or members of the wrong kind give -6; a non-empty
// err_msg gives -6 with that text.
ErrorStatus decodeCaptureReply(const std::shared_ptr<const ReceivedMessage>& reply,
                               std::vector<ImageBlock>& blocks, bool singleImage,
                               CaptureReplyInfo& info);

// Units of 1024 bits per second of the bytes moved in the time the device did not account for:
// elapsed whole milliseconds between t0 and t1 (ns) minus deviceSeconds; 0 when that is not
// positive.
double computeRetrievalNetSpeed(int64_t t0, int64_t t1, int64_t requestBytes, int64_t replyBytes,
                                double deviceSeconds);

}  // namespace orbisk
}  // namespace vantrel
