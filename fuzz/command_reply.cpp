// Command-path replies: one reply frame read by the command path (with and without a reply
// member whose err_status decides), by the event-channel request's variant of it, and then by
// the readers of the replies the library interprets: the device description, the intrinsics
// and the user-set replies.

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "camera/IntrinsicsReply.h"
#include "link/CommandPath.h"
#include "link/DeviceDescriptions.h"
#include "link/MessageChannel.h"
#include "link/ProtocolVocabulary.h"
#include "parameters/UserSetReplies.h"

using namespace vantrel::orbisk;

namespace {

void readInterpretedMembers(const Json::Value& reply) {
  parseCameraInfo(memberOf(reply, vocab::kCameraInfo));
  parseProfilerInfo(memberOf(reply, vocab::kCameraInfo));
  CameraIntrinsics intrinsics;
  parseCameraIntrinsicsReply(reply, intrinsics);
  std::vector<std::string> names;
  guardReplyHandling([&]() { return configGroupNames(reply, names); });
  std::string name;
  guardReplyHandling(
      [&]() { return currentGroupName(memberOf(reply, vocab::kCameraConfig), name); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string frame = orbisk_fuzz::inputBytes(data, size);
  for (const char* memberName : {"", "acquisition_start"}) {
    Json::Value reply;
    if (parseCommandReply(frame, reply, memberName).code == ErrorStatus::STATUS_SUCCESS) {
      readInterpretedMembers(reply);
    }
  }
  Json::Value channelReply;
  if (parseChannelCommandReply(frame, channelReply).code == ErrorStatus::STATUS_SUCCESS) {
    reportedHostAddress(channelReply);
  }
  return 0;
}
