#pragma once

// ProfilerEvent: registration of an application's callback for a laser profiler's events. The
// only event is the loss of the connection.
//
// Thread safety: registrations for one profiler must not run concurrently. The callback runs on
// the connection monitor's notification thread with no lock of the library held; it must not
// throw and must not destroy the last handle of its profiler. A registration stays for the
// profiler's life; there is no unregistration.

#include <functional>

#include "orbisk/Common.h"
#include "orbisk/Export.h"

namespace vantrel {
namespace orbisk {

class Profiler;

class ORBISK_API ProfilerEvent {
 public:
  // Used as a bit set.
  enum Event : int {
    PROFILER_EVENT_DISCONNECTED = 1,
  };

  using EventCallback = std::function<void(Event, void*)>;

  // Registers callback, with userData, for the events whose bits are set in `events`. The
  // profiler must be connected (-1); an empty callback gives -14 and a second registration for
  // the lost connection -18. Bits of other events are ignored.
  static ErrorStatus registerProfilerEventCallback(Profiler& profiler, EventCallback callback,
                                                   void* userData, unsigned int events);
};

}  // namespace orbisk
}  // namespace vantrel
