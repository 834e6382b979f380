// Event-channel messages: the payload of one message handed to the receiver's dispatch, with a
// callback registered for device messages so that delivery and acknowledgement both run.

#include <memory>

#include "FuzzSupport.h"
#include "link/MessageChannelReceiver.h"

using namespace vantrel::orbisk;

namespace {

MessageChannelReceiver& receiver() {
  // One receiver for the whole run: it owns a ZeroMQ context, never bound here.
  static MessageChannelReceiver* instance = [] {
    auto* created = new MessageChannelReceiver();
    created->addCallback(kEventDeviceMessage, [](const EventData* event, const void*) {
      volatile int64_t sink = event->timestamp + event->frameId;
      (void)sink;
    });
    return created;
  }();
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string payload = orbisk_fuzz::inputBytes(data, size);
  // The receive loop drops empty payloads before dispatching.
  if (payload.empty()) return 0;
  receiver().dispatchEventMessage(payload);
  return 0;
}
