#pragma once

// A laser-profiler test bench: an emulated profiler on a free loopback address in 127.0.6.x (the
// command port is always 5577, so parallel tests and checkouts keep apart by address) and a
// Profiler handle.

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "emulator/DeviceEmulator.h"
#include "emulator/ProfilerDevice.h"
#include "orbisk/Profiler.h"
#include "profiler/ProfilerImpl.h"

namespace profilertest {

constexpr unsigned kConnectTimeoutMs = 3000;
constexpr int kRetrieveTimeoutMs = 10000;

struct Bench {
  explicit Bench(orbisk_emulator::ProfilerProfile profile = orbisk_emulator::ProfilerProfile())
      : device(orbisk_emulator::DeviceEmulator::startOnFreeAddress("127.0.6.")) {
    if (device) {
      address = device->address();
      profilerDevice = std::make_unique<orbisk_emulator::ProfilerDevice>(*device, profile);
    }
    // The address is used as it is (no wired-Ethernet substitution).
    impl()->client->setHostAddressLookup([]() { return std::string(); });
  }
  ~Bench() {
    if (impl()->isConnected()) profiler.disconnect();
    if (device) device->stop();
  }

  vantrel::orbisk::ProfilerImpl* impl() const {
    return vantrel::orbisk::ProfilerAccess::impl(profiler).get();
  }
  vantrel::orbisk::ErrorStatus connect() { return profiler.connect(address, kConnectTimeoutMs); }
  bool isConnected() const { return impl()->isConnected(); }
  bool started() const { return device != nullptr; }

  // The commands the device received, in order.
  std::vector<std::string> commands() const {
    std::vector<std::string> out;
    for (const auto& request : device->requests()) out.push_back(request.cmd);
    return out;
  }

  std::string address;
  std::unique_ptr<orbisk_emulator::DeviceEmulator> device;
  std::unique_ptr<orbisk_emulator::ProfilerDevice> profilerDevice;
  vantrel::orbisk::Profiler profiler;
};

// Collects what the code under test writes to standard output.
class StdoutCapture {
 public:
  StdoutCapture() : previous(std::cout.rdbuf(buffer.rdbuf())) {}
  ~StdoutCapture() { std::cout.rdbuf(previous); }
  std::string text() const { return buffer.str(); }

 private:
  std::ostringstream buffer;
  std::streambuf* previous;
};

}  // namespace profilertest
