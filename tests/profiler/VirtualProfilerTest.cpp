#include <gtest/gtest.h>

#include <string>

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
  explicit Recording(const ScratchSpace& space)
      : batch(sampleBatch(kWidth, kRows)), path(space.path("recorded")) {
    EXPECT_EQ(
        saveVirtualDevice(batch, path, recordSource(sampleRecord(kWidth)), vocab::archivePassword())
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

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
