/*
 * Registers an application callback for the loss of a profiler's connection. The checks run in
 * order: connection, callback, event mask; only then is an adapter handed to the monitor of the
 * client that all copies of the profiler share.
 */
#include "orbisk/ProfilerEvent.h"

#include <string>
#include <utility>

#include "link/GuardedOperation.h"
#include "link/Monitor.h"
#include "link/StatusMessages.h"
#include "orbisk/Profiler.h"
#include "profiler/ProfilerImpl.h"

namespace vantrel {
namespace orbisk {

ErrorStatus ProfilerEvent::registerProfilerEventCallback(Profiler& profiler, EventCallback callback,
                                                         void* userData, unsigned int events) {
  return guardedOperation([&]() {
    ProfilerImpl& impl = *ProfilerAccess::impl(profiler);
    ErrorStatus status = impl.checkConnected();
    if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
    if (!callback) {
      return emptyEventCallbackStatus(std::to_string(events));
    }
    // A mask without the disconnect bit succeeds but registers nothing.
    if ((events & PROFILER_EVENT_DISCONNECTED) == 0) return ErrorStatus();
    // The adapter owns the callback but holds userData as a bare pointer, which must stay valid as
    // long as events can arrive.
    auto adapter = [callback = std::move(callback), userData](const Monitor::EventData* data) {
      callback(static_cast<Event>(data->eventId), userData);
    };
    if (!impl.client->monitor.addCallback(Monitor::kLostConnectionEvent, std::move(adapter))) {
      return eventCallbackExistsStatus(std::to_string(events));
    }
    return ErrorStatus();
  });
}

}  // namespace orbisk
}  // namespace vantrel
