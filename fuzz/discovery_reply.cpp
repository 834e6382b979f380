// Discovery datagrams: one device description as the discovery worker receives it, turned
// into a camera and a profiler description; an accepted profiler also takes the round trip
// through the JSON form that virtual-device archives store.

#include "FuzzSupport.h"
#include "link/DeviceDescriptions.h"
#include "link/DeviceDiscovery.h"
#include "link/DiscoverySocket.h"

using namespace vantrel::orbisk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A longer datagram does not fit the receive buffer and never reaches the decoder.
  if (size > kDiscoveryReplyBufferSize) return 0;
  const DiscoveryReply reply{"192.168.1.20", orbisk_fuzz::inputBytes(data, size)};
  bool ok = false;
  cameraInfoFromReply(reply, ok);
  const ProfilerInfo profiler = profilerInfoFromReply(reply, ok);
  if (ok) parseProfilerInfo(profilerInfoToJson(profiler));
  return 0;
}
