#pragma once

// CameraEvent: registration of an application's callbacks for a camera's events, the loss of
// the connection (event 1) and messages that the camera pushes (event 36878, delivered over an
// event channel that the first such registration opens).
//
// Thread safety: registration calls for one camera must not run concurrently. A callback for
// the lost connection runs on the connection monitor's notification thread, a callback for
// device messages on the camera's event receiver thread; no lock of the library is held while
// either runs. A callback may unregister events and disconnect its camera; it must not register
// events, destroy the last handle of its camera, or throw. Every disconnect of the camera
// removes all of its callbacks.

#include <functional>

#include "orbisk/Common.h"
#include "orbisk/Export.h"

namespace vantrel {
namespace orbisk {

class Camera;

class ORBISK_API CameraEvent {
 public:
  enum Event : int {
    CAMERA_EVENT_DISCONNECTED = 1,
    CAMERA_EVENT_DEVICE_MESSAGE = 0x900E,  // 36878
    CAMERA_EVENT_ALL = 0xFFFF,             // both events at once
  };

  // The current form: the callback receives the event's data and a null user pointer.
  using EventCallback = std::function<void(const EventData*, const void*)>;
  // The older form: the callback receives the event and the user pointer given at
  // registration.
  using DeprecatedEventCallback = std::function<void(Event, void*)>;

  // Registers callback for event (one of the three above). The camera must be connected (-1);
  // an empty callback gives -14, an event that already has a callback -18, any other event -3.
  // When the system gives no thread for the event receiver: -17, the text ending "Failed to
  // establish the message channel.\nThe library could not start its background thread: the
  // system refused to create a thread.", and the device is not asked to open its channel.
  static ErrorStatus registerCameraEventCallback(Camera& camera, Event event,
                                                 const EventCallback& callback);
  // The older form, which accepts only the lost connection (event 1); 36878 and every other
  // number give -3. Prefer the form above.
  static ErrorStatus registerCameraEventCallback(Camera& camera, DeprecatedEventCallback callback,
                                                 void* user, unsigned int event);
  // Removes the callback of event (CAMERA_EVENT_ALL: of both events), whichever form registered
  // it. The camera must be connected (-1).
  static ErrorStatus unregisterCameraEventCallback(Camera& camera, Event event);
};

}  // namespace orbisk
}  // namespace vantrel
