/*
 * Registers and removes callbacks for camera events, in a current and a deprecated form. The
 * current form passes the event and callback to the events object of the camera's impl. The
 * deprecated form does its own checks, then wraps the plain callback and its user pointer in an
 * adapter and adds that directly to the connection's monitor, for the disconnect event alone.
 */
#include "orbisk/CameraEvent.h"

#include <string>
#include <utility>

#include "camera/CameraImpl.h"
#include "link/GuardedOperation.h"
#include "link/Monitor.h"
#include "link/StatusMessages.h"
#include "orbisk/Camera.h"

namespace vantrel {
namespace orbisk {
namespace {

std::string eventNotAvailablePrefix(unsigned int event) {
  return "The following event is not available: " + std::to_string(event) + ".\n";
}

}  // namespace

ErrorStatus CameraEvent::registerCameraEventCallback(Camera& camera, Event event,
                                                     const EventCallback& callback) {
  return guardedOperation(
      [&]() { return CameraAccess::impl(camera)->events->registerEventCallback(event, callback); });
}

// The checks run in a fixed order: connection, callback, event. A disconnected camera given an
// empty callback thus reports the invalid device. The user pointer is stored as it is and handed
// back on each call, so what it points to must outlive the registration.
ErrorStatus CameraEvent::registerCameraEventCallback(Camera& camera,
                                                     DeprecatedEventCallback callback, void* user,
                                                     unsigned int event) {
  return guardedOperation([&]() {
    CameraImpl& impl = *CameraAccess::impl(camera);
    if (!impl.isConnected()) {
      return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE,
                         invalidDeviceMessage(kDeviceKindCamera));
    }
    if (!callback) {
      return emptyEventCallbackStatus(std::to_string(event));
    }
    // Tested before the general check below, which would also refuse this event but tell the
    // caller that it does not exist.
    if (event == CAMERA_EVENT_DEVICE_MESSAGE) {
      return ErrorStatus(ErrorStatus::STATUS_NOT_SUPPORTED,
                         eventNotAvailablePrefix(event) +
                             "This event is not available when using the deprecated method.\n"
                             "Please use the new method for registering the callback function "
                             "for camera events.");
    }
    if (event != CAMERA_EVENT_DISCONNECTED) {
      return ErrorStatus(ErrorStatus::STATUS_NOT_SUPPORTED,
                         eventNotAvailablePrefix(event) +
                             "The input event name does not exist.\nPlease check the input.");
    }
    // The helper of an earlier disconnect removes callbacks: let it finish first, or it could
    // remove this one too.
    impl.events->joinHelperThread();
    // The move empties the callback parameter, so the test for an empty callback has to come
    // earlier. The adapter reduces the monitor's data to the event id, the only part the
    // deprecated signature can carry.
    auto adapter = [callback = std::move(callback), user](const Monitor::EventData* data) {
      callback(static_cast<Event>(data->eventId), user);
    };
    // A refusal by the monitor is reported as a callback that already exists for this event.
    if (!impl.client->monitor.addCallback(Monitor::kLostConnectionEvent, std::move(adapter))) {
      return eventCallbackExistsStatus(std::to_string(event));
    }
    return ErrorStatus();
  });
}

ErrorStatus CameraEvent::unregisterCameraEventCallback(Camera& camera, Event event) {
  return guardedOperation(
      [&]() { return CameraAccess::impl(camera)->events->unregisterEventCallback(event); });
}

}  // namespace orbisk
}  // namespace vantrel
