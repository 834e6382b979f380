// Seeds of event_message: event messages as the emulated device's channel peer sends them, and
// the malformed ones the event-channel tests use.

#include <climits>

#include "SeedRegistry.h"
#include "emulator/EventChannelPeer.h"

using orbisk_emulator::EventChannelPeer;

ORBISK_FUZZ_SEEDS(event_message) {
  return {
      {"device-message-ack", EventChannelPeer::eventText(36878, 41, 1, 1700000000123, 9)},
      {"device-message-no-ack", EventChannelPeer::eventText(36878, 42, 0, 1700000000456, 10)},
      {"other-event", EventChannelPeer::eventText(2, 43, 1, 0, 0)},
      {"extreme-values",
       EventChannelPeer::eventText(INT32_MIN, INT64_MIN, -1, INT64_MAX, INT64_MIN)},
      {"event-id-text", R"({"event_id":"36878","event_flags":1})"},
      {"request-id-fraction", R"({"event_id":36878,"event_flags":1,"request_id":1.5})"},
      {"request-id-beyond-64-bits", R"({"event_id":36878,"event_flags":1,"request_id":1e30})"},
      {"null", "null"},
      {"not-an-object", "[36878]"},
      {"not-json", "event"},
      {"json-nested-too-deeply", orbisk_fuzz::deeplyNestedJson()},
  };
}
