#pragma once

// The receiving end of a camera's event channel: owns the channel's server socket, the map from
// event id to the application's callback, and the receiver thread that reads event messages,
// calls the callback of each and acknowledges the events that ask for it.
//
// Thread safety: every member may be called from any thread; callers do not run two
// start()/stop() calls of one receiver at once. Callbacks run on the receiver thread, one at a
// time and without any lock held. From inside a callback the application may unregister events
// and disconnect the camera (stop() then ends the thread without joining it); it must not
// register events anew after the channel was closed, destroy the last handle of its camera, or
// throw.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "link/ChannelServerSocket.h"
#include "orbisk/Common.h"

namespace vantrel {
namespace orbisk {

inline constexpr int32_t kEventDisconnected = 1;
inline constexpr int32_t kEventDeviceMessage = 36878;
inline constexpr int32_t kEventAll = 0xFFFF;
inline constexpr uint16_t kChannelFirstStartPort = 48000;

class MessageChannelReceiver {
 public:
  using Callback = std::function<void(const EventData*, const void*)>;

  // Creates the server socket (unbound); throws zmq::error_t when ZeroMQ refuses it.
  MessageChannelReceiver();
  // Stops the receiver thread; sends nothing and does not unbind.
  ~MessageChannelReceiver();
  MessageChannelReceiver(const MessageChannelReceiver&) = delete;
  MessageChannelReceiver& operator=(const MessageChannelReceiver&) = delete;

  // -18 with its text when eventId already has a callback (which stays); else stores a copy.
  ErrorStatus addCallback(int32_t eventId, Callback callback);
  // Removes the callback of eventId, if any.
  void removeCallback(int32_t eventId);
  size_t callbackCount() const;

  // Binds the server socket to port; false when the bind fails (status() tells why). A receiver
  // thread that stopped itself from its callback is waited for first.
  bool bind(uint16_t port);
  // Starts the receiver thread, which accepts messages only from peerAddress (the device's own
  // address). False when called from a callback of a channel that is still winding down;
  // throws ThreadStartFailure (ThreadStarter.h) when the system gives no thread.
  bool start(const std::string& peerAddress);
  // Clears the running flag, joins the receiver thread (unless called on it), unbinds the
  // socket, and when that succeeded clears the callback map. True when the unbind succeeded.
  bool stop();
  bool running() const { return running_; }

  // The port search of the next establishment starts here; it holds the last port found.
  uint16_t startPort() const { return startPort_; }
  void setStartPort(uint16_t port) { startPort_ = port; }
  uint16_t boundPort() const { return socket_.boundPort(); }
  int socketStatus() const { return socket_.status(); }

  // Hands one event message's payload to its callback; returns the acknowledgement text when
  // the event asks for one, else "". A malformed message is reported on standard error.
  std::string dispatchEventMessage(const std::string& text);

 private:
  void run();

  std::atomic<bool> running_{false};
  std::mutex threadMutex_;
  std::thread thread_;  // guarded by threadMutex_
  ChannelServerSocket socket_;
  mutable std::mutex mutex_;
  std::map<int32_t, Callback> callbacks_;  // guarded by mutex_
  std::atomic<uint16_t> startPort_{kChannelFirstStartPort};
  std::string peerAddress_;  // written before the thread starts, read by it
};

// The JSON text of the acknowledgement of an event.
std::string eventAcknowledgementText(int64_t requestId, int32_t eventId);

}  // namespace orbisk
}  // namespace vantrel
