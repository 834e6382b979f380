#pragma once

// The reply that carries a hand-eye pattern image: the big-endian 32-bit length of the JSON
// text, the JSON text, then one image block of BGR pixels (24-byte big-endian header, data).
// Every length in it is checked against the reply before it is used.
//
// Thread safety: pure functions; requestPatternImage is one exchange on the client.

#include <memory>
#include <string>
#include <string_view>

#include "camera/CameraImpl.h"
#include "camera/ImageBlock.h"
#include "orbisk/Array2D.h"
#include "orbisk/Common.h"
#include "orbisk/PointTypes.h"

namespace vantrel {
namespace orbisk {

// Reads the reply: -15 (response parse error) when it is too short, its JSON does not parse or
// any length points outside it; -10 with the device's err_msg when it reports an error. On
// success header and data (a view into reply) describe the image block, whose data hold at
// least rows x cols pixels.
ErrorStatus parsePatternImageReply(std::string_view reply, ImageBlockHeader& header,
                                   std::string_view& data);

// Sends {"cmd": command, "property_value": *poseText when given} to the camera with its client's
// current receive time-out and parses the reply into reply, header and data (data points into
// the received reply, which is not copied). -1 without a request when the camera is not
// connected.
ErrorStatus requestPatternImage(CameraImpl& camera, const char* command,
                                const std::string* poseText,
                                std::shared_ptr<const ReceivedMessage>& reply,
                                ImageBlockHeader& header, std::string_view& data);

// A new image of cols x rows pixels from the block; the image the caller held before is
// replaced, not written into.
void copyPatternImage(const ImageBlockHeader& header, std::string_view data,
                      Array2D<ColorBGR>& image);

}  // namespace orbisk
}  // namespace vantrel
