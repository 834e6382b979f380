#pragma once

// The device's end of an event channel: a DEALER socket that connects back to the host's
// announced port from the device's own address, sends event messages behind envelope frames of
// its own, and reads the host's acknowledgements.
//
// Thread safety: one thread at a time.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  bool connected() const { return socket_ != nullptr; }

  // Sends the envelope frames, then the payload as the last frame.
  bool send(const std::string& payload,
            const std::vector<std::string>& envelope = {"device-envelope"});

  // One message from the host (every frame), or nothing within the timeout.
  std::optional<std::vector<std::string>> receive(std::chrono::milliseconds timeout);

  // The JSON text of an event message.
  static std::string eventText(int32_t eventId, int64_t requestId, int32_t eventFlags,
                               int64_t timestamp, int64_t frameId);

 private:
  std::string deviceAddress_;
  void* context_ = nullptr;
  void* socket_ = nullptr;
};

}  // namespace orbisk_emulator
