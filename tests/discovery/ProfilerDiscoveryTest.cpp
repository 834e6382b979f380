// Profiler::discoverProfilers over the process-wide discovery worker, inside a private network
// namespace.

#include <gtest/gtest.h>

#include <vector>

#include "discovery/PrivateNetwork.h"
#include "emulator/DiscoveryResponder.h"
#include "orbisk/Profiler.h"

namespace vantrel {
namespace orbisk {
namespace {

using orbisk_emulator::DiscoveryResponder;

class ProfilerDiscoveryTest : public discovery_test::PrivateNetworkTest {};

TEST_F(ProfilerDiscoveryTest, ListsTheProfilersThatAnswerAndNoCamera) {
  DiscoveryResponder camera("127.0.2.40");
  // The camera answers with a complete description and differs in its model code, 13 against the
  // profiler's 16, so its absence from the list comes from the filter and not from a missing
  // reply.
  camera.setDescriptions({R"({"orbiskId":"CAM1","model":13,"ipAddress":"127.0.2.40"})"});
  DiscoveryResponder profiler("127.0.2.41");
  profiler.setDescriptions({R"({"orbiskId":"PRO1","model":16,"ipAddress":"127.0.2.41",
                                "version":"2.4.1","camVersion":"1.0.0",
                                "camA":{"detectorSn":"CTL1"}})"});
  ASSERT_TRUE(camera.start() && profiler.start());

  const std::vector<ProfilerInfo> found = Profiler::discoverProfilers();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].serialNumber, "PRO1");
  // The controller's serial is taken from "detectorSn" inside the nested "camA" object, not from
  // "orbiskId".
  EXPECT_EQ(found[0].controllerSerialNumber, "CTL1");
  EXPECT_EQ(found[0].model, "Orbisk ZERV-4180");
  EXPECT_EQ(found[0].ipAddress, "127.0.2.41");
  // The version text "2.4.1" is split into numbers, and its middle part gives 4.
  EXPECT_EQ(found[0].firmwareVersion.minor, 4);
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
