#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ThreadRefusal.h"
#include "link/ProtocolVocabulary.h"
#include "orbisk/VirtualProfiler.h"
#include "profiler/ArchiveTestSupport.h"
#include "profiler/ProfileBatchImpl.h"
#include "profiler/VirtualDeviceArchive.h"

namespace vantrel {
namespace orbisk {
namespace {

using archivetest::expectSameRows;
using archivetest::recordSource;
using archivetest::sampleBatch;
using archivetest::sampleRecord;
using archivetest::ScratchSpace;

constexpr std::size_t kWidth = 64;
constexpr std::size_t kRows = 12;

// An archive under the library's own password, and the batch recorded in it.
struct Recording {
  // pointsPerProfile: the recorded "DataPointsPerProfile".
  explicit Recording(const ScratchSpace& space, int pointsPerProfile = static_cast<int>(kWidth))
      : batch(sampleBatch(kWidth, kRows)), path(space.path("recorded")) {
    EXPECT_EQ(saveVirtualDevice(batch, path, recordSource(sampleRecord(pointsPerProfile)),
                                vocab::archivePassword())
                  .code,
              0);
  }
  ProfileBatch batch;
  std::string path;
};

TEST(VirtualProfiler, AnArchiveThatCannotBeLoadedThrowsFromTheConstructor) {
  ScratchSpace space;
  try {
    VirtualProfiler profiler(space.path("nothing here"));
    ADD_FAILURE() << "constructed without an archive";
  } catch (const ErrorStatus& status) {
    EXPECT_EQ(status.code, -8);
    EXPECT_EQ(status.message,
              "Failed to load the virtual data. Failed to uncompress the virtual device file.");
  }
  // One saved under another password does not open either.
  ASSERT_EQ(saveVirtualDevice(sampleBatch(4, 2), space.path("foreign"),
                              recordSource(sampleRecord()), "not the build password")
                .code,
            0);
  EXPECT_THROW(VirtualProfiler profiler(space.path("foreign")), ErrorStatus);
  EXPECT_TRUE(space.leftovers().empty());
}

TEST(VirtualProfiler, OffersTheRecordedDescriptionAndSettingsAtAnyTime) {
  ScratchSpace space;
  const Recording recording(space);
  VirtualProfiler profiler(recording.path);
  ProfilerInfo info;
  EXPECT_EQ(profiler.getProfilerInfo(info).code, 0);
  EXPECT_EQ(info.serialNumber, "ABC123");
  EXPECT_EQ(info.model, archivetest::sampleInfo().model);
  std::string name;
  EXPECT_EQ(profiler.currentUserSet().getName(name).code, 0);
  EXPECT_EQ(name, "Scan line");
  int points = 0;
  EXPECT_EQ(profiler.currentUserSet().getIntValue("DataPointsPerProfile", points).code, 0);
  EXPECT_EQ(points, static_cast<int>(kWidth));
  // Read-only: a write through a parameter is refused.
  Parameter* exposure = profiler.currentUserSet().getParameter("ExposureTime");
  ASSERT_NE(exposure, nullptr);
  EXPECT_FALSE(exposure->isWritable());

  ASSERT_EQ(profiler.startAcquisition().code, 0);
  ProfilerInfo during;
  EXPECT_EQ(profiler.getProfilerInfo(during).code, 0);
  EXPECT_EQ(during.serialNumber, "ABC123");
  EXPECT_TRUE(space.leftovers().empty());
}

TEST(VirtualProfiler, PollingHandsOutTheRecordedBatchOnlyWhileAcquiring) {
  ScratchSpace space;
  const Recording recording(space);
  VirtualProfiler profiler(recording.path);

  ProfileBatch batch = sampleBatch(kWidth, 3);
  ErrorStatus status = profiler.retrieveBatchData(batch);
  EXPECT_EQ(status.code, -12);
  EXPECT_EQ(status.message,
            "Data cannot be retrieved when the device is not in the data acquisition status.");
  EXPECT_EQ(batch.height(), 3u);

  ASSERT_EQ(profiler.startAcquisition().code, 0);
  ProfileBatch narrow(kWidth - 1);
  status = profiler.retrieveBatchData(narrow);
  EXPECT_EQ(status.code, -7);
  EXPECT_EQ(status.message,
            "Input batch width does not match with profiler's data points per profile.");
  EXPECT_TRUE(narrow.isEmpty());

  // Whatever the batch held is replaced by the recorded rows, every time.
  ProfileBatchAccess::impl(batch)->setFlag(ProfileBatch::BATCH_FLAG_INCOMPLETE, true);
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(profiler.retrieveBatchData(batch).code, 0) << round;
    expectSameRows(recording.batch, batch);
    EXPECT_EQ(batch.getFlag(), 0);
    EXPECT_EQ(batch.validHeight(), 0u);
    EXPECT_EQ(batch.getErrorStatus().code, 0);
    // The application's copy is its own: changing it changes nothing recorded.
    batch.getDepthMap().data()[0] = 1234.5f;
  }

  // A copy of the handle shares the acquisition.
  VirtualProfiler copy = profiler;
  ASSERT_EQ(copy.stopAcquisition().code, 0);
  EXPECT_EQ(profiler.retrieveBatchData(batch).code, -12);
  // Stopping again, with no replay running, returns at once.
  EXPECT_EQ(profiler.stopAcquisition().code, 0);
}

// What the callback saw, shared with the test's thread.
struct Deliveries {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<ProfileBatch> copies;  // each delivered batch, appended into a batch of its own
  std::vector<std::chrono::steady_clock::time_point> times;
  std::vector<ProfileBatch> handed;  // the library's batch itself, kept past the call

  static void record(const ProfileBatch& batch, void* userData) {
    auto* self = static_cast<Deliveries*>(userData);
    ProfileBatch copy(batch.width());
    copy.append(batch);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->copies.push_back(copy);
    self->handed.push_back(batch);
    self->times.push_back(std::chrono::steady_clock::now());
    self->arrived.notify_all();
  }
  bool waitFor(std::size_t count,
               std::chrono::milliseconds deadline = std::chrono::milliseconds(30000)) {
    std::unique_lock<std::mutex> lock(mutex);
    return arrived.wait_for(lock, deadline, [&] { return copies.size() >= count; });
  }
  std::size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return copies.size();
  }
};

void ignoreBatch(const ProfileBatch&, void*) {}

TEST(VirtualProfiler, CallbackReplayDeliversTheWholeRecordedBatchEveryCycleWhileAcquiring) {
  ScratchSpace space;
  const Recording recording(space);
  VirtualProfiler profiler(recording.path);
  Deliveries deliveries;
  ASSERT_EQ(profiler.registerAcquisitionCallback(&Deliveries::record, &deliveries).code, 0);
  EXPECT_EQ(deliveries.count(), 0u);  // nothing before a start

  ASSERT_EQ(profiler.startAcquisition().code, 0);
  ASSERT_TRUE(deliveries.waitFor(3));
  // Polling works beside the replay.
  ProfileBatch polled(kWidth);
  EXPECT_EQ(profiler.retrieveBatchData(polled).code, 0);
  expectSameRows(recording.batch, polled);
  ASSERT_EQ(profiler.stopAcquisition().code, 0);
  // The stop returns once the replay thread has paused: nothing arrives afterwards.
  const std::size_t atStop = deliveries.count();
  ASSERT_EQ(profiler.startAcquisition().code, 0);
  ASSERT_TRUE(deliveries.waitFor(atStop + 1));
  ASSERT_EQ(profiler.stopAcquisition().code, 0);

  std::lock_guard<std::mutex> lock(deliveries.mutex);
  for (std::size_t i = 0; i < deliveries.copies.size(); ++i) {
    expectSameRows(recording.batch, deliveries.copies[i]);
    EXPECT_EQ(deliveries.copies[i].getFlag(), 0);
    EXPECT_EQ(deliveries.copies[i].validHeight(), 0u);
    EXPECT_EQ(deliveries.copies[i].getErrorStatus().code, 0);
    // The library's batch is emptied as soon as the callback has returned.
    EXPECT_TRUE(deliveries.handed[i].isEmpty()) << i;
    // A cycle waits 100 ms before and after each delivery.
    if (i > 0 && i != atStop) {
      EXPECT_GE(deliveries.times[i] - deliveries.times[i - 1], std::chrono::milliseconds(190)) << i;
    }
  }
}

TEST(VirtualProfiler, RegistrationOnlyWhileStoppedAndAgainReplacesTheCallback) {
  ScratchSpace space;
  const Recording recording(space);
  VirtualProfiler profiler(recording.path);

  ErrorStatus status = profiler.registerAcquisitionCallback(AcquisitionCallback(), nullptr);
  EXPECT_EQ(status.code, -14);
  EXPECT_EQ(status.message, "The registered callback function is invalid.");
  {
    // No thread to be had for the replay: -6 saying so; the registrations below start it.
    testsupport::RefusedBackgroundThreads refused;
    status = profiler.registerAcquisitionCallback(&ignoreBatch, nullptr);
    EXPECT_EQ(status.code, -6);
    EXPECT_EQ(status.message,
              "The library could not start its background thread: the system refused to create "
              "a thread.");
  }

  ASSERT_EQ(profiler.startAcquisition().code, 0);
  status = profiler.registerAcquisitionCallback(&ignoreBatch, nullptr);
  EXPECT_EQ(status.code, -13);
  EXPECT_EQ(status.message,
            "The callback function registration is executed before data acquisition is stopped.");
  ASSERT_EQ(profiler.stopAcquisition().code, 0);

  Deliveries first;
  Deliveries second;
  ASSERT_EQ(profiler.registerAcquisitionCallback(&Deliveries::record, &first).code, 0);
  ASSERT_EQ(profiler.startAcquisition().code, 0);
  ASSERT_TRUE(first.waitFor(1));
  // Refused while the replay runs.
  EXPECT_EQ(profiler.registerAcquisitionCallback(&Deliveries::record, &second).code, -13);
  ASSERT_EQ(profiler.stopAcquisition().code, 0);
  const std::size_t firstCount = first.count();
  ASSERT_EQ(profiler.registerAcquisitionCallback(&Deliveries::record, &second).code, 0);
  ASSERT_EQ(profiler.startAcquisition().code, 0);
  ASSERT_TRUE(second.waitFor(2));
  ASSERT_EQ(profiler.stopAcquisition().code, 0);
  // One thread: the replaced callback got nothing more.
  EXPECT_EQ(first.count(), firstCount);
}

TEST(VirtualProfiler, ACallbackBatchOfAnotherWidthArrivesWithoutPoints) {
  ScratchSpace space;
  // The recorded settings say one point more than the recorded batch holds.
  const Recording recording(space, static_cast<int>(kWidth) + 1);
  VirtualProfiler profiler(recording.path);
  Deliveries deliveries;
  ASSERT_EQ(profiler.registerAcquisitionCallback(&Deliveries::record, &deliveries).code, 0);
  ASSERT_EQ(profiler.startAcquisition().code, 0);
  ASSERT_TRUE(deliveries.waitFor(1));
  ASSERT_EQ(profiler.stopAcquisition().code, 0);
  std::lock_guard<std::mutex> lock(deliveries.mutex);
  EXPECT_EQ(deliveries.copies[0].width(), kWidth + 1);
  EXPECT_EQ(deliveries.copies[0].height(), 0u);
}

TEST(VirtualProfiler, WithoutRecordedPointsPerProfileNoCallbackIsRegistered) {
  ScratchSpace space;
  VirtualDeviceRecord record = sampleRecord();
  record.parametersInfo.removeMember("DataPointsPerProfile");
  ASSERT_EQ(saveVirtualDevice(sampleBatch(kWidth, 2), space.path("bare"), recordSource(record),
                              vocab::archivePassword())
                .code,
            0);
  VirtualProfiler profiler(space.path("bare"));
  const ErrorStatus status = profiler.registerAcquisitionCallback(&ignoreBatch, nullptr);
  EXPECT_EQ(status.code, -5);
  EXPECT_EQ(status.message, "Parameter not found, please check the input parameter name.");
  // Start and stop run as without a callback.
  EXPECT_EQ(profiler.startAcquisition().code, 0);
  EXPECT_EQ(profiler.stopAcquisition().code, 0);
}

TEST(VirtualProfiler, ReleasedWhileReplayingItStopsItsThreadFirst) {
  ScratchSpace space;
  const Recording recording(space);
  Deliveries deliveries;
  {
    auto profiler = std::make_unique<VirtualProfiler>(recording.path);
    ASSERT_EQ(profiler->registerAcquisitionCallback(&Deliveries::record, &deliveries).code, 0);
    ASSERT_EQ(profiler->startAcquisition().code, 0);
    ASSERT_TRUE(deliveries.waitFor(1));
    // A copy released while the other handle replays changes nothing.
    { VirtualProfiler copy = *profiler; }
    ASSERT_TRUE(deliveries.waitFor(2));
  }
  // The last handle's release joined the replay thread: nothing arrives in two more cycles'
  // time, and what arrived before is intact.
  const std::size_t atRelease = deliveries.count();
  EXPECT_FALSE(deliveries.waitFor(atRelease + 1, std::chrono::milliseconds(400)));
  std::lock_guard<std::mutex> lock(deliveries.mutex);
  for (const ProfileBatch& copy : deliveries.copies) expectSameRows(recording.batch, copy);
  EXPECT_TRUE(space.leftovers().empty());
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
