// The discovery worker and its device lists, against emulated devices inside a private network
// namespace.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "WaitUntil.h"
#include "discovery/AllocationFailure.h"
#include "discovery/FixedReplyDevice.h"
#include "discovery/PrivateNetwork.h"
#include "emulator/DiscoveryResponder.h"
#include "link/DeviceDiscovery.h"

namespace vantrel {
namespace orbisk {
namespace {

using namespace std::chrono_literals;
using orbisk_emulator::DiscoveryResponder;

// Drives a background worker that looks for devices in repeated cycles, and checks the camera and
// profiler lists it keeps. Emulated responders on addresses of their own play the devices, and
// cameras() and profilers() read the lists. Tests that need the worker to get further follow its
// cycle counter with waitForCycles(), after a first getDevices() call. These options shorten the
// cycles and the pause between them but leave the wait for an empty list at its default; tests
// about real timing use the defaults instead.
DiscoveryOptions fastOptions() {
  DiscoveryOptions options;
  options.timing.quietWindow = 300ms;
  options.timing.receiveTimeout = 1000ms;
  options.timing.broadcastInterval = 100ms;
  options.cyclePause = 200ms;
  return options;
}

// The list is a variant whose alternative follows the kind asked for: index 0 for cameras, 1 for
// profilers. While the list is empty the call can block for up to listWait, so tests that want the
// present state set that to zero.
std::vector<CameraInfo> cameras(DeviceDiscovery& discovery) {
  DeviceList list = discovery.getDevices(kDeviceKindCameras);
  EXPECT_EQ(list.index(), 0u);
  return std::get<0>(list);
}

std::vector<ProfilerInfo> profilers(DeviceDiscovery& discovery) {
  DeviceList list = discovery.getDevices(kDeviceKindProfilers);
  EXPECT_EQ(list.index(), 1u);
  return std::get<1>(list);
}

// Waits until the worker has completed `count` more cycles than now.
bool waitForCycles(const DeviceDiscovery& discovery, uint64_t count) {
  // A cycle already under way counts as the first one. Tests that change the network and need a
  // cycle run wholly after the change must ask for 2.
  const uint64_t target = discovery.cycles() + count;
  return testsupport::waitUntil([&]() { return discovery.cycles() >= target; }, 30s);
}

class DeviceDiscoveryTest : public discovery_test::PrivateNetworkTest {};

TEST_F(DeviceDiscoveryTest, CamerasAndProfilersGoToTheirOwnLists) {
  DiscoveryResponder camera("127.0.2.30");
  camera.setDescriptions({R"({"orbiskId":"CAM","model":8})"});
  DiscoveryResponder profiler("127.0.2.31");
  profiler.setDescriptions({R"({"orbiskId":"PRO","model":15,"ipAddress":"127.0.2.31"})"});
  // This one has a camera's model number, so only "isVirtual" keeps it out of the camera list.
  DiscoveryResponder virtualCamera("127.0.2.32");
  virtualCamera.setDescriptions({R"({"orbiskId":"VIRT","model":8,"isVirtual":true})"});
  ASSERT_TRUE(camera.start() && profiler.start() && virtualCamera.start());

  DeviceDiscovery discovery(fastOptions());
  const auto cameraList = cameras(discovery);
  ASSERT_EQ(cameraList.size(), 1u);
  EXPECT_EQ(cameraList[0].serialNumber, "CAM");
  EXPECT_EQ(cameraList[0].ipAddress, "127.0.2.30") << "the sender's address stands in";
  const auto profilerList = profilers(discovery);
  ASSERT_EQ(profilerList.size(), 1u);
  EXPECT_EQ(profilerList[0].serialNumber, "PRO");
}

TEST_F(DeviceDiscoveryTest, DescriptionNestedTooDeeplyIsSkippedAndTheWorkerGoesOn) {
  DiscoveryResponder hostile("127.0.2.36");
  // 1020 opening and 1020 closing brackets make 2040 bytes, which still fit a 2048-byte datagram
  // but exceed the JSON parser's limit of 1000 levels.
  hostile.setDescriptions({std::string(1020, '[') + std::string(1020, ']')});
  DiscoveryResponder camera("127.0.2.37");
  camera.setDescriptions({R"({"orbiskId":"NEXT","model":8})"});
  ASSERT_TRUE(hostile.start() && camera.start());

  DeviceDiscovery discovery(fastOptions());
  const auto cameraList = cameras(discovery);
  ASSERT_EQ(cameraList.size(), 1u);
  EXPECT_EQ(cameraList[0].serialNumber, "NEXT");
  EXPECT_TRUE(waitForCycles(discovery, 2)) << "the worker goes on with its cycles";
  EXPECT_EQ(cameras(discovery).size(), 1u);
}

TEST_F(DeviceDiscoveryTest, CycleThatRunsOutOfMemoryIsDroppedAndTheWorkerGoesOn) {
  if (!discovery_test::allocationFailureCanBeForced()) {
    GTEST_SKIP() << "this build's sanitizer runtime owns operator new";
  }
  // An exception leaving the worker thread would end the process.
  const std::string reply =
      discovery_test::paddedObjectText(R"({"orbiskId":"AFTER","model":8})", 1233);
  discovery_test::FixedReplyDevice device(reply);
  ASSERT_TRUE(device.started());
  DiscoveryOptions options = fastOptions();
  // Without a wait, getDevices() returns at once and the test follows the worker by its cycle
  // count alone.
  options.listWait = 0ms;
  // A string holding the reply asks for its characters plus the terminating null, and the odd
  // length makes other allocations of that size unlikely. Arming comes after the reply and the
  // device are built, so that the failure hits the discovery and not the setup.
  discovery_test::failNextAllocationOf(reply.size() + 1);
  DeviceDiscovery discovery(options);
  discovery.getDevices(kDeviceKindCameras);
  ASSERT_TRUE(waitForCycles(discovery, 1));
  // False means nothing was left to disarm: the forced failure has been used up.
  EXPECT_FALSE(discovery_test::disarmAllocationFailure()) << "the first cycle failed";
  // The list must be filled after a single counted cycle, so the test relies on the dropped cycle
  // not being counted.
  const auto cameraList = cameras(discovery);
  ASSERT_EQ(cameraList.size(), 1u);
  EXPECT_EQ(cameraList[0].serialNumber, "AFTER");
}

TEST_F(DeviceDiscoveryTest, EmptyListIsReturnedAfterTheFullWait) {
  DeviceDiscovery discovery;  // real timing: the wait is 5 s
  // The second call must wait in full again: an earlier empty result does not shorten it.
  for (int call = 0; call < 2; ++call) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(cameras(discovery).empty());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 4900ms) << "call " << call;
  }
}

TEST_F(DeviceDiscoveryTest, UnknownKindGivesAnEmptyCameraListAtOnce) {
  DeviceDiscovery discovery(fastOptions());
  const auto start = std::chrono::steady_clock::now();
  const DeviceList list = discovery.getDevices(7);
  // The default list wait of 5 s applies here, so returning within 1 s shows that an unknown kind
  // skips the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  ASSERT_EQ(list.index(), 0u);
  EXPECT_TRUE(std::get<0>(list).empty());
}

TEST_F(DeviceDiscoveryTest, DeviceThatStopsAnsweringDisappears) {
  DiscoveryResponder camera("127.0.2.33");
  camera.setDescriptions({R"({"orbiskId":"GONE","model":8})"});
  ASSERT_TRUE(camera.start());
  DiscoveryOptions options = fastOptions();
  options.listWait = 0ms;
  DeviceDiscovery discovery(options);
  discovery.getDevices(kDeviceKindCameras);
  ASSERT_TRUE(waitForCycles(discovery, 1));
  ASSERT_EQ(cameras(discovery).size(), 1u);
  camera.stop();
  // The first cycle to end may have heard the camera before it stopped. The second began
  // afterwards, so its result can no longer hold the device.
  ASSERT_TRUE(waitForCycles(discovery, 2));
  EXPECT_TRUE(cameras(discovery).empty());
}

TEST_F(DeviceDiscoveryTest, PortHeldByAnotherProgramIsRetriedAtTheNextCycle) {
  // A socket without address reuse keeps the discovery port from being bound.
  const int blocker = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(kDiscoveryReplyPort);
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&any), sizeof(any)), 0);

  DiscoveryResponder camera("127.0.2.34");
  camera.setDescriptions({R"({"orbiskId":"LATE","model":8})"});
  ASSERT_TRUE(camera.start());
  DiscoveryOptions options = fastOptions();
  options.listWait = 1000ms;
  DeviceDiscovery discovery(options);
  EXPECT_TRUE(cameras(discovery).empty());
  // While the reply port cannot be bound the worker sends no request either, as it could not
  // receive the answers.
  EXPECT_EQ(camera.requestsReceived(), 0u);

  ::close(blocker);
  std::vector<CameraInfo> found;
  // Each try can itself wait up to the 1 s set above, so the deadline leaves room for many cycles
  // after the port is released.
  testsupport::waitUntil(
      [&]() {
        found = cameras(discovery);
        return !found.empty();
      },
      20s);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].serialNumber, "LATE");
}

TEST_F(DeviceDiscoveryTest, DestructionStopsTheWorkerPromptly) {
  DiscoveryOptions options;  // real timing: a cycle without answers lasts 3 s, the pause 1 s
  options.listWait = 0ms;
  auto discovery = std::make_unique<DeviceDiscovery>(options);
  DiscoveryResponder listener("127.0.2.35");
  ASSERT_TRUE(listener.start());
  discovery->getDevices(kDeviceKindCameras);
  // Waiting for a request makes sure that destruction meets the worker inside a cycle and not
  // before its start.
  ASSERT_TRUE(listener.waitForRequests(1, 10s)) << "the worker's cycle is under way";
  const auto start = std::chrono::steady_clock::now();
  discovery.reset();
  // The limit is half of the 3 s an unanswered cycle lasts, so the worker has to break off its
  // cycle rather than finish it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
