/*
 * Registers and removes a camera's event callbacks along two routes: the lost-connection event
 * goes to the request client's monitor, device messages go to the channel receiver. The device's
 * channel is opened when a device-message callback is added while the receiver is not running, and
 * closed once the last callback is removed. closeEventChannel shuts the channel on the caller's
 * thread and leaves the removal of callbacks to a helper thread. That helper works on the same
 * client and receiver, so registration and destruction wait for it first.
 */
#include "link/CameraEventRegistry.h"

#include <iostream>
#include <string>
#include <utility>

#include "link/MessageChannel.h"
#include "link/StatusMessages.h"

namespace vantrel {
namespace orbisk {
CameraEventRegistry::CameraEventRegistry(std::shared_ptr<ZmqClientImpl> client,
                                         std::shared_ptr<MessageChannelReceiver> receiver)
    : client_(std::move(client)), receiver_(std::move(receiver)) {}

CameraEventRegistry::~CameraEventRegistry() {
  // The helper calls back into this object and uses receiver_, so it must have ended before the
  // receiver is released.
  joinHelperThread();
  receiver_.reset();
}

void CameraEventRegistry::joinHelperThread() {
  std::thread helper;
  {
    std::lock_guard<std::mutex> lock(helperMutex_);
    // A thread cannot join itself: when the helper ends up here, its own handle stays in
    // helperThread_. Otherwise the handle is moved out, so that the join below waits without
    // holding helperMutex_.
    if (helperThread_.joinable() && helperThread_.get_id() != std::this_thread::get_id()) {
      helper = std::move(helperThread_);
    }
  }
  if (helper.joinable()) helper.join();
}

bool CameraEventRegistry::connected() const { return client_->isConnected(); }

ErrorStatus CameraEventRegistry::registerEventCallback(int32_t eventId, const Callback& callback) {
  if (!connected()) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE, invalidDeviceMessage(kDeviceKindCamera));
  }
  if (!callback) {
    return emptyEventCallbackStatus(std::to_string(eventId));
  }
  // The helper of an earlier disconnect removes callbacks: it must be done before new ones are
  // registered, or it could remove them too.
  joinHelperThread();
  // Ids other than these two take the channel route, which rejects everything but the device
  // message.
  if (eventId == kEventAll) return registerAllEvents(callback);
  if (eventId == kEventDisconnected) return registerDisconnectEvent(callback);
  return registerChannelEvent(eventId, callback);
}

ErrorStatus CameraEventRegistry::registerDisconnectEvent(const Callback& callback) {
  // The adapter keeps its own copy of the callback, because the monitor calls it long after this
  // method has returned. The data it passes lives only for the duration of the call, so a callback
  // that needs it later must copy it. The second argument is null because this event brings no
  // further content.
  auto adapter = [callback](const Monitor::EventData* record) {
    const EventData data{record->eventId, record->timestamp, record->frameId};
    callback(&data, nullptr);
  };
  if (!client_->monitor.addCallback(kEventDisconnected, adapter)) {
    return ErrorStatus(ErrorStatus::STATUS_CALLBACK_EXISTS,
                       "A callback function for the event " + std::to_string(kEventDisconnected) +
                           " has already been registered. The same event cannot have more than "
                           "one callback function registered simultaneously.");
  }
  return ErrorStatus();
}

ErrorStatus CameraEventRegistry::registerChannelEvent(int32_t eventId, const Callback& callback) {
  if (eventId != kEventDeviceMessage) {
    return ErrorStatus(ErrorStatus::STATUS_NOT_SUPPORTED,
                       "The following event is not available: " + std::to_string(eventId) +
                           ".\nThe input event name does not exist.\nPlease check the input.");
  }
  const std::string prefix = eventRegistrationFailedPrefix(std::to_string(kEventDeviceMessage));
  // The callback is added before the channel is opened, so a message that arrives right after the
  // opening already finds it.
  const ErrorStatus added = receiver_->addCallback(kEventDeviceMessage, callback);
  if (added.code != ErrorStatus::STATUS_SUCCESS)
    return ErrorStatus(added.code, prefix + added.message);
  // A running receiver means the channel was set up by an earlier registration; the device is not
  // asked again.
  if (receiver_->running()) return ErrorStatus();

  const ErrorStatus established = establishMessageChannel(client_, *receiver_);
  if (established.code != ErrorStatus::STATUS_SUCCESS) {
    // Without this a failed registration would leave its callback behind, and closeEventChannel
    // would take the channel for open.
    receiver_->removeCallback(kEventDeviceMessage);
    return ErrorStatus(established.code, prefix + established.message);
  }
  std::cout << "Successfully registered the callback function for the following event: "
            << kEventDeviceMessage << ".\n"
            << established.message << std::endl;
  return ErrorStatus();
}

ErrorStatus CameraEventRegistry::registerAllEvents(const Callback& callback) {
  // Both halves are tried even if the first fails. For example, when a lost-connection callback
  // already exists, this one yields STATUS_CALLBACK_EXISTS, a channel half that succeeded is
  // removed again, and the earlier callback stays in place because only successful halves are
  // undone.
  const ErrorStatus disconnect = registerDisconnectEvent(callback);
  const ErrorStatus channel = registerChannelEvent(kEventDeviceMessage, callback);
  if (disconnect.code == ErrorStatus::STATUS_SUCCESS &&
      channel.code == ErrorStatus::STATUS_SUCCESS) {
    return ErrorStatus();
  }
  // All or nothing: undo the half that succeeded.
  if (disconnect.code == ErrorStatus::STATUS_SUCCESS) unregisterDisconnectEvent();
  if (channel.code == ErrorStatus::STATUS_SUCCESS) unregisterChannelEvent(kEventDeviceMessage);
  return disconnect.code != ErrorStatus::STATUS_SUCCESS ? disconnect : channel;
}

ErrorStatus CameraEventRegistry::unregisterEventCallback(int32_t eventId) {
  if (!connected()) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE, invalidDeviceMessage(kDeviceKindCamera));
  }
  if (eventId == kEventAll) return unregisterAllEvents();
  if (eventId == kEventDisconnected) return unregisterDisconnectEvent();
  return unregisterChannelEvent(eventId);
}

ErrorStatus CameraEventRegistry::unregisterDisconnectEvent() {
  // Having nothing to remove is not an error: success is reported in either case.
  client_->monitor.removeCallback(kEventDisconnected);
  return ErrorStatus();
}

ErrorStatus CameraEventRegistry::unregisterChannelEvent(int32_t eventId) {
  // With no callback left there is no channel to close, so unregistering again succeeds without a
  // command to the device.
  if (receiver_->callbackCount() == 0) return ErrorStatus();
  receiver_->removeCallback(eventId);
  // Other callbacks still use the channel, so it stays open until the count reaches 0.
  if (receiver_->callbackCount() != 0) return ErrorStatus();
  Json::Value reply;
  const ErrorStatus status = executeChannelCommand(
      client_, toggleMessageChannelRequest(false, receiver_->boundPort()), reply);
  // The receiver stops only after the device has accepted the request to close the channel.
  if (status.code == ErrorStatus::STATUS_SUCCESS) receiver_->stop();
  return status;
}

ErrorStatus CameraEventRegistry::unregisterAllEvents() {
  const ErrorStatus disconnect = unregisterDisconnectEvent();
  const ErrorStatus channel = unregisterChannelEvent(kEventDeviceMessage);
  // The lost-connection half reports success in each case, so the result is in effect the status
  // of the channel half.
  return disconnect.code != ErrorStatus::STATUS_SUCCESS ? disconnect : channel;
}

void CameraEventRegistry::closeEventChannel() {
  if (receiver_->callbackCount() != 0) {
    Json::Value reply;
    // The status is ignored here: a disconnect goes on and stops the receiver even if the device
    // no longer answers.
    executeChannelCommand(client_, toggleMessageChannelRequest(false, receiver_->boundPort()),
                          reply);
    receiver_->stop();
  }
  // The slot must be empty before a new helper is stored, since assigning to a std::thread that is
  // still joinable ends the program.
  joinHelperThread();
  std::lock_guard<std::mutex> lock(helperMutex_);
  if (helperThread_.joinable()) return;  // only the helper itself is left there
  try {
    // The helper calls unregisterAllEvents directly, not unregisterEventCallback, whose connection
    // check would refuse the work once the client is disconnected.
    helperThread_ = std::thread([this]() { unregisterAllEvents(); });
  } catch (const std::system_error&) {
    unregisterAllEvents();  // no thread to be had: do the same work here
  }
}

}  // namespace orbisk
}  // namespace vantrel
