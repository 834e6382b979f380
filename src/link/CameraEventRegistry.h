#pragma once

// A camera's event callbacks: registration and unregistration of the lost-connection event
// (through the request client's socket monitor) and of device events (through the event
// channel), and the closing of the channel when the camera disconnects.
//
// Thread safety: calls may come from any thread, but callers do not run two registration or
// unregistration calls of one camera at once. Device-event callbacks run on the receiver
// thread, the lost-connection callback on the monitor's notification thread; no lock of this
// class is held while either runs. A callback may unregister events and disconnect the camera;
// it must not register events anew, destroy the last handle of its camera, or throw.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "link/MessageChannelReceiver.h"
#include "link/ZmqClientImpl.h"
#include "orbisk/Common.h"

namespace vantrel {
namespace orbisk {

class CameraEventRegistry {
 public:
  using Callback = MessageChannelReceiver::Callback;

  CameraEventRegistry(std::shared_ptr<ZmqClientImpl> client,
                      std::shared_ptr<MessageChannelReceiver> receiver);
  // Joins the disconnect helper thread, then releases the receiver (which stops its thread).
  ~CameraEventRegistry();
  CameraEventRegistry(const CameraEventRegistry&) = delete;
  CameraEventRegistry& operator=(const CameraEventRegistry&) = delete;

  // eventId 1 (lost connection), 36878 (device message) or 0xFFFF (both).
  ErrorStatus registerEventCallback(int32_t eventId, const Callback& callback);
  ErrorStatus unregisterEventCallback(int32_t eventId);

  // The first step of a camera's disconnect: closes an open channel on the device and stops the
  // receiver, then starts a helper thread that removes every remaining event callback.
  void closeEventChannel();

  // Waits for the helper thread of the last disconnect, if any (not from that thread).
  void joinHelperThread();

 private:
  ErrorStatus registerDisconnectEvent(const Callback& callback);
  ErrorStatus registerChannelEvent(int32_t eventId, const Callback& callback);
  ErrorStatus registerAllEvents(const Callback& callback);
  ErrorStatus unregisterDisconnectEvent();
  ErrorStatus unregisterChannelEvent(int32_t eventId);
  ErrorStatus unregisterAllEvents();
  bool connected() const;

  std::shared_ptr<ZmqClientImpl> client_;
  std::shared_ptr<MessageChannelReceiver> receiver_;
  std::mutex helperMutex_;
  std::thread helperThread_;  // guarded by helperMutex_
};

}  // namespace orbisk
}  // namespace vantrel
