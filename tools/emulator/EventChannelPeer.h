#pragma once

// The device's end of an event channel: a DEALER socket that connects back to the host's
// announced port from the device's own address, sends event messages behind envelope frames of
// its own, and reads the host's acknowledgements.
//
// Thread safety: every member may be called from any thread (calls are serialised).

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "emulator/DeviceEmulator.h"

namespace orbisk_emulator {

class EventChannelPeer {
 public:
  // deviceAddress: the IPv4 address the connection comes from.
  explicit EventChannelPeer(std::string deviceAddress);
  ~EventChannelPeer();
  EventChannelPeer(const EventChannelPeer&) = delete;
  EventChannelPeer& operator=(const EventChannelPeer&) = delete;

  // Connects to host:port (replacing an earlier connection); false on a ZeroMQ error.
  bool connect(const std::string& hostAddress, uint16_t port);
  void disconnect();
  bool connected() const;

  // Sends the envelope frames, then the payload as the last frame.
  bool send(const std::string& payload,
            const std::vector<std::string>& envelope = {"device-envelope"});

  // One message from the host (every frame), or nothing within the timeout.
  std::optional<std::vector<std::string>> receive(std::chrono::milliseconds timeout);

  // The JSON text of an event message.
  static std::string eventText(int32_t eventId, int64_t requestId, int32_t eventFlags,
                               int64_t timestamp, int64_t frameId);

 private:
  void disconnectLocked();

  mutable std::mutex mutex_;
  std::string deviceAddress_;
  void* context_ = nullptr;
  void* socket_ = nullptr;
};

// A ToggleMessageChannel handler for a DeviceEmulator: "enable" true connects `peer` to
// hostAddress and the announced "port" (1 to 65535, or the request is refused with err_code 1),
// false disconnects it. The reply carries "ip" =
// reportedIp unless that is empty.
DeviceEmulator::Handler toggleMessageChannelHandler(std::shared_ptr<EventChannelPeer> peer,
                                                    std::string hostAddress = "127.0.0.1",
                                                    std::string reportedIp = "127.0.0.1");

}  // namespace orbisk_emulator
