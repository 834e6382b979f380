#pragma once

// Shared by the legacy-interface tests: a legacy device emulated on 127.0.0.1 at a free port,
// the exact request texts the interface sends, a capture of standard output, and the raw data of
// depth blocks.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emulator/CaptureReplyBuilder.h"
#include "emulator/LegacyDevice.h"

namespace legacy_test {

using orbisk_emulator::DeviceEmulator;
using orbisk_emulator::LegacyDevice;
using orbisk_emulator::LegacyDeviceProfile;
using orbisk_emulator::Reply;

constexpr int kConnectTimeoutMs = 2000;

// Raw depth values as a depth block's data: 16-bit little-endian words.
inline std::string rawDepths(const std::vector<uint16_t>& values) {
  std::string data;
  for (uint16_t v : values) orbisk_emulator::appendUint16LittleEndian(data, v);
  return data;
}

// The body of a request as jsoncpp's default stream writer lays it out: members in name order,
// one per line, tab-indented. Each entry is a member name and its JSON text.
inline std::string requestText(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string text = "{\n";
  for (size_t i = 0; i < members.size(); ++i) {
    text += "\t\"" + members[i].first + "\" : " + members[i].second;
    text += i + 1 < members.size() ? ",\n" : "\n";
  }
  return text + "}";
}

inline std::string quoted(const std::string& text) { return "\"" + text + "\""; }

inline std::string commandText(const std::string& cmd) {
  return requestText({{"cmd", quoted(cmd)}});
}

inline std::string setParamsText(const std::string& name, const std::string& value) {
  return requestText({{"cmd", quoted("SetCameraParams")},
                      {"property_name", quoted(name)},
                      {"property_value", value}});
}

inline std::string getParamsText(const std::string& name) {
  return requestText({{"cmd", quoted("GetCameraParams")}, {"property_name", quoted(name)}});
}

// The frames of every request of `cmd` received so far (all requests for "").
inline std::vector<std::string> requestsOf(const DeviceEmulator& emulator,
                                           const std::string& cmd = std::string()) {
  std::vector<std::string> texts;
  for (const auto& request : emulator.requests()) {
    if (cmd.empty() || request.cmd == cmd) texts.push_back(request.bytes);
  }
  return texts;
}

// Standard output written while the object lives.
class StdoutCapture {
 public:
  StdoutCapture() { testing::internal::CaptureStdout(); }
  ~StdoutCapture() {
    if (!taken) testing::internal::GetCapturedStdout();
  }
  std::string text() {
    taken = true;
    return testing::internal::GetCapturedStdout();
  }

 private:
  bool taken = false;
};

// A started legacy device; the test fails (and returns) when none can be bound.
inline std::unique_ptr<LegacyDevice::Started> startDevice(
    LegacyDeviceProfile profile = LegacyDeviceProfile()) {
  auto device = LegacyDevice::startOnFreePort(std::move(profile));
  EXPECT_TRUE(device) << "no legacy device could be bound on 127.0.0.1";
  return device;
}

}  // namespace legacy_test
