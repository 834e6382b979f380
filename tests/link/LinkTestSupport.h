#pragma once

// Helpers shared by the device-link tests. Each test uses its own loopback address in
// 127.0.1.x (the command port is always 5577), so the tests run in parallel:
//   .10-.29 request client, .30-.49 command path, .50-.59 heartbeat, .60-.69 monitor,
//   .70-.79 stress, .80-.89 emulator.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "link/ZmqClientImpl.h"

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

// Polls `condition` until it holds or `timeout` passes.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = kGenerous) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline std::string prefixed(const std::string& json) {
  return std::string("\x5a\x01\x02\x7e", 4) + json;
}

}  // namespace linktest
