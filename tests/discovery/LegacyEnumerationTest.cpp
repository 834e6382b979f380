// The legacy interface's device list: one discovery round on the calling thread, inside a
// private network namespace.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "discovery/PrivateNetwork.h"
#include "emulator/DiscoveryResponder.h"
#include "legacy/LegacyDeviceDescription.h"
#include "orbisk/legacy.h"

namespace vantrel {
namespace api {
namespace {

using namespace std::chrono_literals;
using orbisk_emulator::DiscoveryResponder;

class LegacyEnumerationTest : public discovery_test::PrivateNetworkTest {};

orbisk::DiscoveryTiming fastTiming() {
  orbisk::DiscoveryTiming timing;
  timing.quietWindow = 300ms;
  timing.receiveTimeout = 1000ms;
  timing.broadcastInterval = 100ms;
  return timing;
}

TEST_F(LegacyEnumerationTest, CamerasAndProfilersAreListedAndUnusableAnswersSkipped) {
  // Without an "ipAddress" or "modelName" member, the entry has to take its address from the
  // sender and its model name from code 13. The profiler below sends both members, and there its
  // own texts win.
  DiscoveryResponder camera("127.0.3.10");
  camera.setDescriptions({R"({"orbiskId":"CAM1","model":13,"version":"2.4.1","camVersion":"3.0.0",
                              "port":5577})"});
  DiscoveryResponder profiler("127.0.3.11");
  profiler.setDescriptions(
      {R"({"orbiskId":"ZRV1","model":16,"ipAddress":"10.1.2.3","modelName":"Custom"})"});
  DiscoveryResponder skipped("127.0.3.12");
  // Each text is unusable in its own way: a virtual device, no "orbiskId", text that is not JSON,
  // a negative port, and an array in place of an object. None of them may spoil the two good
  // entries.
  skipped.setDescriptions({R"({"orbiskId":"VIRT","model":8,"isVirtual":true})", R"({"model":8})",
                           "not json", R"({"orbiskId":"BAD","port":-1})", R"([1,2])"});
  ASSERT_TRUE(camera.start() && profiler.start() && skipped.start());

  const std::vector<OrbiskDeviceInfo> devices =
      enumerateDevices(orbisk::kDiscoveryReplyPort, orbisk::kDiscoveryRequestPort, fastTiming());
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].id, "CAM1");
  EXPECT_EQ(devices[0].model, "Orbisk MARDO M");
  EXPECT_EQ(devices[0].ipAddress, "127.0.3.10") << "the sender's plain address stands in";
  EXPECT_EQ(devices[0].firmwareVersion, "2.4.1");
  EXPECT_EQ(devices[0].hardwareVersion, "3.0.0");
  EXPECT_EQ(devices[0].port, 5577);
  EXPECT_EQ(devices[1].id, "ZRV1");
  EXPECT_EQ(devices[1].model, "Custom");
  EXPECT_EQ(devices[1].ipAddress, "10.1.2.3");
}

TEST_F(LegacyEnumerationTest, ThePublicListRunsOneRoundOnTheDefaultPorts) {
  DiscoveryResponder profiler("127.0.3.20");
  profiler.setDescriptions({R"({"orbiskId":"ZRV2","model":17})"});
  ASSERT_TRUE(profiler.start());
  // The call takes no timing, so the short waits of fastTiming do not apply; the 30 s bound is
  // loose and only shows that the round comes to an end.
  const auto start = std::chrono::steady_clock::now();
  const std::vector<OrbiskDeviceInfo> devices = zervapi::OrbiskDevice::enumerateOrbiskDeviceList();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].id, "ZRV2");
  EXPECT_EQ(devices[0].model, "Orbisk ZERV-4130");
  // Runs another discovery round through the second class name. The responder is still up, so the
  // same single device must be found again.
  EXPECT_EQ(OrbiskDevice::enumerateOrbiskDeviceList().size(), 1u);
}

// No responder is started here, so the round ends with nothing collected, and that shows as an
// empty vector.
TEST_F(LegacyEnumerationTest, NoAnswerGivesAnEmptyList) {
  EXPECT_TRUE(
      enumerateDevices(orbisk::kDiscoveryReplyPort, orbisk::kDiscoveryRequestPort, fastTiming())
          .empty());
}

}  // namespace
}  // namespace api
}  // namespace vantrel
