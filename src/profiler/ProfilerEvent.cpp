#include "orbisk/ProfilerEvent.h"

#include <string>
#include <utility>

#include "camera/GuardedOperation.h"
#include "link/Monitor.h"
#include "orbisk/Profiler.h"
#include "profiler/ProfilerImpl.h"

namespace vantrel {
namespace orbisk {
namespace {

std::string registrationFailedPrefix(unsigned int events) {
  return "Failed to register the callback function for the following event: " +
         std::to_string(events) + ".\n";
}

}  // namespace

ErrorStatus ProfilerEvent::registerProfilerEventCallback(Profiler& profiler, EventCallback callback,
                                                         void* userData, unsigned int events) {
  return guardedOperation([&]() {
    ProfilerImpl& impl = *ProfilerAccess::impl(profiler);
    ErrorStatus status = impl.checkConnected();
    if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
    if (!callback) {
      return ErrorStatus(ErrorStatus::STATUS_EMPTY_CALLBACK,
                         registrationFailedPrefix(events) +
                             "The callback function to be registered for this event is empty.\n"
                             "Please check the definition of the callback function.");
    }
    if ((events & PROFILER_EVENT_DISCONNECTED) == 0) return ErrorStatus();
    auto adapter = [callback = std::move(callback), userData](const Monitor::EventData* data) {
      callback(static_cast<Event>(data->eventId), userData);
    };
    if (!impl.client->monitor.addCallback(Monitor::kLostConnectionEvent, std::move(adapter))) {
      return ErrorStatus(ErrorStatus::STATUS_CALLBACK_EXISTS,
                         registrationFailedPrefix(events) +
                             "A callback function for this event has already been registered.\n"
                             "Please check your client program.");
    }
    return ErrorStatus();
  });
}

}  // namespace orbisk
}  // namespace vantrel
