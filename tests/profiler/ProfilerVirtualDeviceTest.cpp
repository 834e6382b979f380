/*
 * Takes a software-triggered batch from an emulated profiler, saves it with the device's
 * description as an archive, and checks the archive in two ways: its unpacked members against the
 * device's own replies, and a replay through VirtualProfiler against the live device. The emulator
 * logs the requests it receives, and the log is cleared before a save so that it shows what that
 * save asked for. The second test makes saves fail at successive steps, from no connection to a
 * query without an answer, over one existing file that has to survive them all.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <string>
#include <vector>

#include "emulator/DeviceEmulator.h"
#include "link/CommandPath.h"
#include "link/ProtocolVocabulary.h"
#include "link/StatusMessages.h"
#include "orbisk/VirtualProfiler.h"
#include "profiler/ArchiveTestSupport.h"
#include "profiler/HandmadeZip.h"
#include "profiler/ProfilerTestSupport.h"
#include "profiler/ZipArchive.h"

namespace vantrel {
namespace orbisk {
namespace {

namespace fs = std::filesystem;
using archivetest::expectSameRows;
using archivetest::ScratchSpace;
using orbisk_emulator::Reply;
using profilertest::Bench;

// One software-triggered batch of the emulated belt.
ProfileBatch acquireBatch(Bench& bench) {
  // The width comes from the device's current setting, so the batch matches what the acquisition
  // delivers. The checks are EXPECT because gtest's ASSERT macros cannot be used in a function
  // that returns a value; a failure is recorded and the helper goes on.
  int points = 0;
  EXPECT_EQ(bench.profiler.currentUserSet().getIntValue("DataPointsPerProfile", points).code, 0);
  ProfileBatch batch(static_cast<std::size_t>(points));
  EXPECT_EQ(bench.profiler.startAcquisition().code, 0);
  EXPECT_EQ(bench.profiler.triggerSoftware().code, 0);
  EXPECT_EQ(bench.profiler.retrieveBatchData(batch, profilertest::kRetrieveTimeoutMs).code, 0);
  EXPECT_EQ(bench.profiler.stopAcquisition().code, 0);
  EXPECT_FALSE(batch.isEmpty());
  return batch;
}

// Asks the device directly through the client below the profiler, so an archive member is compared
// with the device's answer and not with what the save made of it. A member absent from the reply
// comes back as JSON null, which then fails the comparison.
Json::Value replyMember(Bench& bench, const char* command, const char* member) {
  Json::Value request(Json::objectValue);
  request["cmd"] = command;
  Json::Value reply;
  EXPECT_EQ(executeCommand(bench.impl()->client, request, reply, "").code, 0);
  return reply[member];
}

TEST(ProfilerVirtualDevice, RecordsTheDeviceWithItsBatchForTheVirtualProfiler) {
  ScratchSpace space;
  Bench bench;
  ASSERT_TRUE(bench.started());
  ASSERT_EQ(bench.connect().code, 0);
  const ProfileBatch batch = acquireBatch(bench);

  // Drops what connecting and acquiring have logged; without this the count of four below would
  // include their requests.
  bench.device->clearRequests();
  ASSERT_EQ(bench.profiler.saveVirtualDeviceFile(batch, space.path("belt")).code, 0);
  // The four queries, in this order, and nothing else.
  const auto requests = bench.device->requests();
  const std::vector<std::string> expected = {"GetCameraInfo", "GetCameraParamsInfo",
                                             "GetCameraConfig", "GetOrbiskIntri"};
  // A wrong count ends the test here, because the loop indexes both lists up to expected.size().
  ASSERT_EQ(requests.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The raw text is compared, so a change in the tab, the line breaks or the space before the
    // colon fails as well as a wrong command.
    EXPECT_EQ(requests[i].bytes, "{\n\t\"cmd\" : \"" + expected[i] + "\"\n}");
  }
  EXPECT_TRUE(space.leftovers().empty());

  // The archive holds what the device answered.
  ASSERT_TRUE(
      extractArchive(space.path("belt.kraw"), space.path("members"), vocab::archivePassword()));
  const auto memberJson = [&](const std::string& name) {
    return archivetest::parseJson(archivetest::readFile(space.path("members/" + name)));
  };
  // These extra queries do not disturb the check of the four requests, which worked on a copy of
  // the log taken earlier.
  EXPECT_EQ(memberJson("parameters_info.json"),
            replyMember(bench, "GetCameraParamsInfo", "property_info"));
  EXPECT_EQ(memberJson("camera_config.json"),
            replyMember(bench, "GetCameraConfig", "camera_config"));
  EXPECT_EQ(memberJson("dual_channel_profiler_intrinsic_parameters.json"),
            replyMember(bench, "GetOrbiskIntri", "orbisk_intri"));
  EXPECT_EQ(archivetest::readFile(space.path("members/camera.ini")),
            "CameraFirmwareVersion=2.4.1\nCameraID=EMUP000001\nCameraModel=16\n"
            "CameraVersion=1.0.0\n");

  // Replayed: the same description, settings and rows.
  VirtualProfiler replay(space.path("belt"));
  // The replay was opened as "belt" while the file is belt.kraw, so loading has to add the suffix
  // just as saving did.
  ProfilerInfo recorded;
  ProfilerInfo live;
  EXPECT_EQ(replay.getProfilerInfo(recorded).code, 0);
  EXPECT_EQ(bench.profiler.getProfilerInfo(live).code, 0);
  EXPECT_EQ(recorded.model, live.model);
  EXPECT_EQ(recorded.serialNumber, live.serialNumber);
  EXPECT_EQ(recorded.controllerSerialNumber, live.controllerSerialNumber);
  EXPECT_EQ(recorded.ipAddress, live.ipAddress);
  std::string recordedName;
  std::string liveName;
  EXPECT_EQ(replay.currentUserSet().getName(recordedName).code, 0);
  EXPECT_EQ(bench.profiler.currentUserSet().getName(liveName).code, 0);
  EXPECT_EQ(recordedName, liveName);
  for (const char* name : {"DataPointsPerProfile", "ScanLineCount"}) {
    // The two start values differ, so two calls that both left their output untouched could not
    // pass as equal.
    int recordedValue = -1;
    int liveValue = -2;
    EXPECT_EQ(replay.currentUserSet().getIntValue(name, recordedValue).code, 0) << name;
    EXPECT_EQ(bench.profiler.currentUserSet().getIntValue(name, liveValue).code, 0) << name;
    EXPECT_EQ(recordedValue, liveValue) << name;
  }
  ASSERT_EQ(replay.startAcquisition().code, 0);
  // The replay needs no software trigger: after the start, the recorded batch can be retrieved at
  // once.
  ProfileBatch replayed(batch.width());
  ASSERT_EQ(replay.retrieveBatchData(replayed).code, 0);
  expectSameRows(batch, replayed);
  EXPECT_TRUE(space.leftovers().empty());
}

TEST(ProfilerVirtualDevice, FailedSavesReturnTheirReasonAndKeepAnEarlierArchive) {
  ScratchSpace space;
  Bench bench;
  ASSERT_TRUE(bench.started());
  // A made-up batch with rows, so that the missing connection is the only reason for the first
  // refusal.
  const ProfileBatch batch = archivetest::sampleBatch(16, 4);
  const std::string target = space.path("kept.kraw");
  ASSERT_TRUE(ziptest::writeBytes(target, "earlier"));

  // Not connected: the description query refuses.
  ErrorStatus status = bench.profiler.saveVirtualDeviceFile(batch, target);
  EXPECT_EQ(status.code, -1);
  EXPECT_EQ(status.message, invalidDeviceMessage(kDeviceKindDevice));

  ASSERT_EQ(bench.connect().code, 0);
  bench.device->clearRequests();
  // This batch has a width but no rows. It is refused before the first query, as the empty request
  // log shows.
  status = bench.profiler.saveVirtualDeviceFile(ProfileBatch(16), target);
  EXPECT_EQ(status.code, -6);
  EXPECT_EQ(status.message, "Input ProfileBatch is empty. Failed to save virtual data!");
  EXPECT_TRUE(bench.device->requests().empty());

  for (const char* failing :
       {"GetCameraInfo", "GetCameraParamsInfo", "GetCameraConfig", "GetOrbiskIntri"}) {
    // An error reply to one query per round makes the save stop at a different step each time; the
    // device's own text must reach the caller inside the message.
    bench.device->injectNext(failing, Reply::error("no answer today", 1));
    status = bench.profiler.saveVirtualDeviceFile(batch, target);
    EXPECT_EQ(status.code, -11) << failing;
    EXPECT_NE(status.message.find("no answer today"), std::string::npos) << failing;
  }
  // A query that gets no reply at all is told apart from one answered with an error: -9 instead of
  // -11.
  bench.device->injectNext("GetOrbiskIntri", Reply::none());
  EXPECT_EQ(bench.profiler.saveVirtualDeviceFile(batch, target).code, -9);

  // Seven saves have failed by now: one unconnected, one empty, four with error replies and one
  // unanswered.
  EXPECT_EQ(archivetest::readFile(target), "earlier");
  EXPECT_TRUE(space.leftovers().empty());
  // Nothing was packed beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(space.work()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
