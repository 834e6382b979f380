#pragma once

// Helpers shared by the device-link tests. The command port is always 5577, so each test takes
// a loopback address of its own in 127.0.1.x: the first one free, because the same tests may
// run at once from several checkouts on one machine.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "WaitUntil.h"
#include "emulator/AddressReservation.h"
#include "emulator/DeviceEmulator.h"
#include "link/ZmqClientImpl.h"

namespace vantrel {

// The client's state lock, which only the client itself takes otherwise: a test holds it to show
// what a busy lock does to the heartbeat.
class ZmqClientImplTestAccess {
 public:
  static std::unique_lock<std::mutex> lockState(ZmqClientImpl& client) {
    return std::unique_lock<std::mutex>(client.stateMutex);
  }
};

}  // namespace vantrel

namespace linktest {

constexpr unsigned short kCommandPort = 5577;
constexpr auto kGenerous = std::chrono::seconds(10);

// A client connected to address:5577 (the host-address lookup is disabled so that no
// diagnostics are printed and the address is used as it is).
inline std::shared_ptr<vantrel::ZmqClientImpl> connectedClient(const std::string& address,
                                                               unsigned heartbeatMs = 10000) {
  auto client = std::make_shared<vantrel::ZmqClientImpl>();
  client->setHostAddressLookup([]() { return std::string(); });
  client->heartbeat.setInterval(heartbeatMs);
  std::string error;
  if (!client->connect(address, 1000, error, kCommandPort)) return nullptr;
  return client;
}

inline std::unique_ptr<orbisk_emulator::DeviceEmulator> startDevice() {
  return orbisk_emulator::DeviceEmulator::startOnFreeAddress("127.0.1.");
}

// A loopback address whose command port is held by a socket that does not listen: connections
// to it are refused, and no other test can start a device there meanwhile.
class SilentAddress {
 public:
  SilentAddress() {
    reservation = orbisk_emulator::AddressReservation::reserveFree(
        "127.0.1.", 10, 250, kCommandPort, [this](const std::string& candidate) {
          fd = ::socket(AF_INET, SOCK_STREAM, 0);
          sockaddr_in where{};
          where.sin_family = AF_INET;
          where.sin_port = htons(kCommandPort);
          ::inet_pton(AF_INET, candidate.c_str(), &where.sin_addr);
          if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof(where)) == 0) return true;
          ::close(fd);
          fd = -1;
          return false;
        });
    if (reservation) address = reservation->address();
  }
  ~SilentAddress() {
    if (fd >= 0) ::close(fd);
  }
  SilentAddress(const SilentAddress&) = delete;
  SilentAddress& operator=(const SilentAddress&) = delete;

  std::string address;

 private:
  std::unique_ptr<orbisk_emulator::AddressReservation> reservation;
  int fd = -1;
};

using testsupport::waitUntil;

inline std::string prefixed(const std::string& json) {
  return std::string("\x5a\x01\x02\x7e", 4) + json;
}

}  // namespace linktest
