#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ProfilerTestSupport.h"
#include "WaitUntil.h"
#include "link/StatusMessages.h"
#include "orbisk/InternalInterfaces.h"
#include "orbisk/ProfilerEvent.h"

namespace vantrel {
namespace orbisk {
namespace {

using orbisk_emulator::ProfilerProfile;
using orbisk_emulator::Reply;
using profilertest::Bench;

const std::string kPrefix = "Failed to connect to the Orbisk Industrial 3D Laser Profiler. ";
const std::string kNotConnectedProfiler =
    "Invalid device. Please use connect() to connect to a Orbisk Industrial 3D Laser Profiler.";
const std::string kNotConnectedDevice =
    "Invalid device. Please use connect() to connect to a device.";

Reply refusedStop() {
  Json::Value document(Json::objectValue);
  document["acquisition_stop"]["err_status"] = false;
  document["err_msg"] = "busy";
  return Reply::json(document);
}

TEST(ProfilerConnect, LoadsTheUserSetBeforeTheDescriptionAndCachesIt) {
  Bench bench;
  ASSERT_TRUE(bench.started());
  const ErrorStatus status = bench.connect();
  ASSERT_EQ(status.code, 0) << status.message;
  // The user-set reload (parameter information, model, measure size), then the description.
  EXPECT_EQ(bench.commands(), (std::vector<std::string>{"GetCameraParamsInfo", "GetCameraInfo",
                                                        "GetProfileMeasureSize", "GetCameraInfo"}));
  const ProfilerInfo cached = bench.impl()->cachedInfo();
  EXPECT_EQ(cached.model, "Orbisk ZERV-4180");
  EXPECT_EQ(cached.serialNumber, "EMUP000001");
  EXPECT_EQ(cached.controllerSerialNumber, "EMUC000001");
  EXPECT_EQ(versionText(cached.firmwareVersion), "2.4.1");
  EXPECT_EQ(cached.ipAddress, bench.address);

  // The parameters of the current user set are there, through both ways to reach them.
  int points = 0;
  ASSERT_EQ(bench.profiler.currentUserSet().getIntValue("DataPointsPerProfile", points).code, 0);
  EXPECT_EQ(points, 1280);
  std::vector<std::string> names;
  ASSERT_EQ(bench.profiler.userSetManager().getAllUserSetNames(names).code, 0);
  EXPECT_EQ(names, (std::vector<std::string>{"Default", "Fast", "Fine"}));
}

TEST(ProfilerConnect, AddressesAreCheckedBeforeAnyConnection) {
  for (const char* address : {"192.168.1.255", "0.1.2.3", "127.0.6", "profiler"}) {
    Profiler profiler;
    const ErrorStatus status = profiler.connect(address, 100);
    EXPECT_EQ(status.code, -7) << address;
    EXPECT_EQ(status.message, kPrefix + "IP Address is invalid.") << address;
    EXPECT_FALSE(ProfilerAccess::impl(profiler)->isConnected()) << address;
  }
}

// Every refusal after the socket was set up stops acquisition, then disconnects.
TEST(ProfilerConnect, RefusalsGiveTheirCodeAndStopBeforeDisconnecting) {
  struct Case {
    const char* name;
    std::function<void(ProfilerProfile&)> profile;
    std::function<void(Bench&)> faults;
    int code;
    std::function<std::string(const Bench&)> message;
  };
  auto none = [](Bench&) {};
  auto same = [](ProfilerProfile&) {};
  auto modelRefusal = [](const Bench& b) {
    return "Failed to connect to the device. Please check the device model of IP address \"" +
           b.address + "\".";
  };
  const std::vector<Case> cases = {
      {"empty serial number", [](ProfilerProfile& p) { p.serialNumber = ""; }, none, -3,
       modelRefusal},
      {"model 15", [](ProfilerProfile& p) { p.modelCode = 15; }, none, -3, modelRefusal},
      {"model 22", [](ProfilerProfile& p) { p.modelCode = 22; }, none, -3, modelRefusal},
      {"firmware 2.1.9", [](ProfilerProfile& p) { p.firmware = "2.1.9"; }, none, -3,
       [](const Bench&) {
         return firmwareTooOldMessage(Version{2, 2, 0});
       }},
      {"model table",
       [](ProfilerProfile& p) {
         p.modelCode = 6;
         p.hardware = "5.0.0";
       },
       none, -1, [](const Bench&) { return unsupportedModelMessage("2.2.0"); }},
      {"description query", same,
       [](Bench& b) {
         // The reload asks first; the description query is the second GetCameraInfo.
         b.device->injectNext("GetCameraParamsInfo", Reply::ok(Json::Value(Json::objectValue)));
         auto calls = std::make_shared<int>(0);
         b.device->setHandler("GetCameraInfo", [calls](const Json::Value&, const std::string&) {
           if (++*calls == 2) return Reply::error("no description", 1);
           Json::Value members(Json::objectValue);
           members["camera_info"]["model"] = 16;
           return Reply::ok(members);
         });
       },
       -11, [](const Bench&) { return kPrefix + "no description"; }},
      {"user-set reload", same,
       [](Bench& b) { b.device->injectNext("GetCameraParamsInfo", Reply::error("no info", 1)); },
       -11, [](const Bench&) { return kPrefix + "no info"; }},
  };
  for (const Case& c : cases) {
    ProfilerProfile profile;
    c.profile(profile);
    Bench bench(profile);
    ASSERT_TRUE(bench.started());
    c.faults(bench);
    const ErrorStatus status = bench.connect();
    EXPECT_EQ(status.code, c.code) << c.name;
    EXPECT_EQ(status.message, c.message(bench)) << c.name;
    EXPECT_FALSE(bench.isConnected()) << c.name;
    const auto commands = bench.commands();
    ASSERT_FALSE(commands.empty()) << c.name;
    EXPECT_EQ(commands.back(), "AcquisitionStop") << c.name;
  }
}

TEST(ProfilerConnect, AcceptsFirmwareFrom220On) {
  for (const char* firmware : {"2.2.0", "3.0.0"}) {
    ProfilerProfile profile;
    profile.firmware = firmware;
    Bench bench(profile);
    ASSERT_TRUE(bench.started());
    EXPECT_EQ(bench.connect().code, 0) << firmware;
  }
}

TEST(ProfilerConnect, ARefusalWhoseStopIsRefusedLeavesTheClientConnected) {
  ProfilerProfile profile;
  profile.firmware = "2.1.0";
  Bench bench(profile);
  ASSERT_TRUE(bench.started());
  bench.device->injectNext("AcquisitionStop", refusedStop());
  EXPECT_EQ(bench.connect().code, -3);
  EXPECT_TRUE(bench.isConnected());
  // A later disconnect closes it.
  EXPECT_EQ(bench.profiler.disconnect().code, 0);
  EXPECT_FALSE(bench.isConnected());
}

TEST(ProfilerConnect, DisconnectStopsAcquisitionAndStaysConnectedWhenTheStopIsRefused) {
  Bench bench;
  ASSERT_TRUE(bench.started());
  ASSERT_EQ(bench.connect().code, 0);
  bench.device->injectNext("AcquisitionStop", refusedStop());
  const ErrorStatus refused = bench.profiler.disconnect();
  EXPECT_EQ(refused.code, -11);
  EXPECT_EQ(refused.message, "Failed to execute acquisition_stop. busy");
  EXPECT_TRUE(bench.isConnected());

  bench.device->clearRequests();
  EXPECT_EQ(bench.profiler.disconnect().code, 0);
  EXPECT_FALSE(bench.isConnected());
  EXPECT_EQ(bench.commands(), std::vector<std::string>{"AcquisitionStop"});
}

TEST(ProfilerConnect, DisconnectAfterTheConnectionWasLostSendsNothing) {
  Bench bench;
  ASSERT_TRUE(bench.started());
  ASSERT_EQ(bench.connect().code, 0);
  bench.device->stop();
  ASSERT_TRUE(
      testsupport::waitUntil([&]() { return bench.impl()->client->monitor.isDisconnected(); }));
  bench.device->clearRequests();
  EXPECT_EQ(bench.profiler.disconnect().code, 0);
  EXPECT_FALSE(bench.isConnected());
  EXPECT_TRUE(bench.device->requests().empty());
}

TEST(ProfilerConnect, ADescriptionWithoutAddressTakesTheEndpoint) {
  Bench bench;
  ASSERT_TRUE(bench.started());
  ASSERT_EQ(bench.connect().code, 0);
  bench.profilerDevice->setCameraInfoMember("ipAddress", "");
  ProfilerInfo info;
  ASSERT_EQ(bench.profiler.getProfilerInfo(info).code, 0);
  EXPECT_EQ(info.ipAddress, "tcp://" + bench.address + ":5577");
  EXPECT_EQ(bench.impl()->cachedInfo().ipAddress, info.ipAddress);

  // A failed query leaves a default record in the output and the cache as it was.
  bench.device->injectNext("GetCameraInfo", Reply::error("gone", 1));
  info.serialNumber = "kept?";
  EXPECT_EQ(bench.profiler.getProfilerInfo(info).code, -11);
  EXPECT_EQ(info.serialNumber, "");
  EXPECT_EQ(bench.impl()->cachedInfo().serialNumber, "EMUP000001");
}

// The members that test the connection themselves use the profiler's phrase; queries that only
// go through the command path name a "device".
TEST(ProfilerConnect, NotConnectedRefusalsUseTheirOwnPhrase) {
  Profiler profiler;
  ProfileBatch batch(16);
  ProfilerInfo info;
  ProfilerStatus status;
  AcquisitionStatus acquisition = ACQUISITION_STOPPED;
  std::string name;
  struct Case {
    const char* name;
    std::function<ErrorStatus()> call;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"setOutputForGPIO",
       [&]() { return profiler.setOutputForGPIO(OUTPUT_LINE_1, OUTPUT_LEVEL_HIGH); },
       kNotConnectedProfiler},
      {"setHeartbeatInterval", [&]() { return profiler.setHeartbeatInterval(2000); },
       kNotConnectedProfiler},
      {"startAcquisition", [&]() { return profiler.startAcquisition(); }, kNotConnectedProfiler},
      {"stopAcquisition", [&]() { return profiler.stopAcquisition(); }, kNotConnectedProfiler},
      {"disconnect", [&]() { return profiler.disconnect(); }, kNotConnectedProfiler},
      {"triggerSoftware", [&]() { return profiler.triggerSoftware(); }, kNotConnectedProfiler},
      {"retrieveBatchData", [&]() { return profiler.retrieveBatchData(batch, 100); },
       kNotConnectedProfiler},
      {"registerProfilerEventCallback",
       [&]() {
         return ProfilerEvent::registerProfilerEventCallback(
             profiler, [](ProfilerEvent::Event, void*) {}, nullptr, 1);
       },
       kNotConnectedProfiler},
      {"getProfilerInfo", [&]() { return profiler.getProfilerInfo(info); }, kNotConnectedDevice},
      {"getProfilerStatus", [&]() { return profiler.getProfilerStatus(status); },
       kNotConnectedDevice},
      {"getAcquisitionStatus", [&]() { return profiler.getAcquisitionStatus(acquisition); },
       kNotConnectedDevice},
      {"getProfilerUserName",
       [&]() { return InternalInterfaces::getProfilerUserName(profiler, name); },
       kNotConnectedDevice},
  };
  for (const Case& c : cases) {
    const ErrorStatus result = c.call();
    EXPECT_EQ(result.code, -1) << c.name;
    EXPECT_EQ(result.message, c.message) << c.name;
  }
}

TEST(ProfilerConnect, CopiesShareOneConnectionAndTheLastOneDisconnects) {
  Bench bench;
  ASSERT_TRUE(bench.started());
  {
    Profiler copy = bench.profiler;
    ASSERT_EQ(copy.connect(bench.address, profilertest::kConnectTimeoutMs).code, 0);
  }
  EXPECT_TRUE(bench.isConnected());
  bench.device->clearRequests();
  {
    Profiler only;
    ASSERT_EQ(only.connect(bench.address, profilertest::kConnectTimeoutMs).code, 0);
    bench.device->clearRequests();
  }
  // Destroying the last handle of a connected profiler stops acquisition and disconnects.
  EXPECT_EQ(bench.commands(), std::vector<std::string>{"AcquisitionStop"});
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
