// What the emulated devices record of the requests they serve (robot poses, GPIO writes, light
// indicator updates) is held within a bound, the newest kept, so that an emulator that serves for
// days does not grow with every request.

#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "emulator/DeviceEmulator.h"
#include "emulator/HandEyeDevice.h"
#include "emulator/LegacyDevice.h"
#include "emulator/ProfilerDevice.h"
#include "link/LinkTestSupport.h"

namespace {

using orbisk_emulator::DeviceEmulator;
using orbisk_emulator::HandEyeDevice;
using orbisk_emulator::LegacyDevice;
using orbisk_emulator::ProfilerDevice;

std::string text(const Json::Value& document) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, document);
}

std::vector<std::string> pairTexts(const std::vector<std::pair<int, int>>& pairs) {
  std::vector<std::string> texts;
  for (const auto& pair : pairs) {
    texts.push_back(std::to_string(pair.first) + "," + std::to_string(pair.second));
  }
  return texts;
}

// A device that keeps records of the requests it serves, and the records it holds, as texts.
struct Recorder {
  std::shared_ptr<void> device;
  std::function<std::vector<std::string>()> held;
};

// One kind of record: the device that keeps it, the i-th request, the record that request
// leaves, the bound and the requests sent.
struct Case {
  const char* name;
  std::function<Recorder(DeviceEmulator&)> install;
  std::function<Json::Value(int)> request;
  std::function<std::string(int)> record;
  size_t bound;
  int sent;
};

std::string poseOf(int i, size_t size) {
  std::string pose = std::to_string(i) + ".000000,";
  return pose + std::string(size - pose.size(), '0');
}

Recorder handEye(DeviceEmulator& emulator) {
  auto device = std::make_shared<HandEyeDevice>(emulator);
  return {device, [device]() { return device->poses(); }};
}

Json::Value poseRequest(const char* cmd, int i, size_t size) {
  Json::Value request(Json::objectValue);
  request["cmd"] = cmd;
  request["property_value"] = poseOf(i, size);
  return request;
}

TEST(EmulatorRecordBound, DevicesHoldTheNewestRecordsWithinTheirBound) {
  constexpr size_t kPoseBytes = 64;
  constexpr size_t kLargePoseBytes = 64 * 1024;
  const size_t largePosesHeld = HandEyeDevice::kHeldPoseBytes / kLargePoseBytes;
  const Case cases[] = {
      {"robot poses", handEye,
       [](int i) { return poseRequest("AddPoseAndGetPatternImg", i, kPoseBytes); },
       [](int i) { return poseOf(i, kPoseBytes); }, HandEyeDevice::kHeldPoses,
       static_cast<int>(HandEyeDevice::kHeldPoses) + 10},
      {"robot poses of the older interface", handEye,
       [](int i) { return poseRequest("AddPoseAndDetect", i, kPoseBytes); },
       [](int i) { return poseOf(i, kPoseBytes); }, HandEyeDevice::kHeldPoses,
       static_cast<int>(HandEyeDevice::kHeldPoses) + 10},
      {"robot poses of 64 KiB", handEye,
       [](int i) { return poseRequest("AddPoseAndDetect", i, kLargePoseBytes); },
       [](int i) { return poseOf(i, kLargePoseBytes); }, largePosesHeld,
       static_cast<int>(largePosesHeld) + 4},
      {"GPIO writes",
       [](DeviceEmulator& emulator) {
         auto device = std::make_shared<ProfilerDevice>(emulator);
         return Recorder{device, [device]() { return pairTexts(device->gpoWrites()); }};
       },
       [](int i) {
         Json::Value request(Json::objectValue);
         request["cmd"] = "SetControllerGPO";
         request["gpo_line_num"] = i;
         request["gpo_value"] = i % 2;
         return request;
       },
       [](int i) { return std::to_string(i) + "," + std::to_string(i % 2); },
       ProfilerDevice::kHeldGpoWrites, static_cast<int>(ProfilerDevice::kHeldGpoWrites) + 10},
      {"light indicator updates",
       [](DeviceEmulator& emulator) {
         auto device = std::make_shared<LegacyDevice>(
             emulator, orbisk_emulator::LegacyDeviceProfile::profiler());
         return Recorder{device, [device]() { return pairTexts(device->lightIndicatorUpdates()); }};
       },
       [](int i) {
         Json::Value request(Json::objectValue);
         request["cmd"] = "UpdateLightIndicator";
         request["light_indicator_status"] = i;
         request["light_indicator_type"] = 1;
         return request;
       },
       [](int i) { return std::to_string(i) + ",1"; }, LegacyDevice::kHeldIndicatorUpdates,
       static_cast<int>(LegacyDevice::kHeldIndicatorUpdates) + 10},
  };
  for (const Case& c : cases) {
    auto emulator = linktest::startDevice();
    ASSERT_TRUE(emulator) << "no free loopback address";
    // The emulator's own log is not what this test is about.
    emulator->setRequestLogBound(0, 0);
    const Recorder recorder = c.install(*emulator);
    auto client = linktest::connectedClient(emulator->address());
    ASSERT_TRUE(client) << c.name;
    for (int i = 0; i < c.sent; ++i) {
      ASSERT_FALSE(client->requestReplyString(text(c.request(i)), false, 1000).empty())
          << c.name << ": request " << i;
    }
    const std::vector<std::string> held = recorder.held();
    ASSERT_EQ(held.size(), c.bound) << c.name;
    const int firstHeld = c.sent - static_cast<int>(c.bound);
    for (size_t i = 0; i < held.size(); ++i) {
      ASSERT_EQ(held[i], c.record(firstHeld + static_cast<int>(i))) << c.name << ": record " << i;
    }
    // The device stops serving before it goes.
    emulator->stop();
  }
}

// The poses that are no longer held still count: the calibration and the pattern image go by
// every pose received since the board or mounting mode was set.
TEST(EmulatorRecordBound, DroppedPosesStillCount) {
  auto emulator = linktest::startDevice();
  ASSERT_TRUE(emulator) << "no free loopback address";
  HandEyeDevice device(*emulator);
  auto client = linktest::connectedClient(emulator->address());
  ASSERT_TRUE(client);
  const int sent = static_cast<int>(HandEyeDevice::kHeldPoses) + 7;
  std::string pattern;
  for (int i = 0; i < sent; ++i) {
    pattern = client->requestReplyString(text(poseRequest("AddPoseAndGetPatternImg", i, 64)), false,
                                         1000);
  }
  // The pattern image, at the reply's end, counts the poses in its black squares' green.
  const std::string expected = HandEyeDevice::patternPixels(8, 6, static_cast<size_t>(sent));
  ASSERT_GE(pattern.size(), expected.size());
  EXPECT_EQ(pattern.substr(pattern.size() - expected.size()), expected);
  EXPECT_EQ(device.poses().size(), HandEyeDevice::kHeldPoses);
  emulator->stop();
}

}  // namespace
