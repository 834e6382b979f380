// A batch of "ScanLineCount" lines leaves the emulated profiler in as many replies as its line
// rate, "BatchRetrievalTimeout" and the reply size make: replies with code 2 and a last one with
// code 3, the device keeping its place in the batch between them. Driven through the library's
// callback acquisition and its polling, at the slow rates and long batches users run: every
// batch is delivered with status 0 and every line arrives exactly once, in order.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ProfilerTestSupport.h"

namespace vantrel {
namespace orbisk {
namespace {

using orbisk_emulator::ProfilerDevice;
using orbisk_emulator::ProfilerProfile;
using profilertest::Bench;
using profilertest::Collector;
using profilertest::Delivered;

constexpr int kSoftware = 0;
constexpr int kExternal = 1;

struct Row {
  const char* name;
  int trigger;
  double linesPerSecond;
  int scanLineCount;
  int batchRetrievalTimeoutMs;
  int callbackRetrievalTimeoutMs;
  int width;
  int batches;
  // Whether a batch takes more than one reply.
  bool split;
};

std::ostream& operator<<(std::ostream& out, const Row& row) { return out << row.name; }

ProfilerProfile profileOf(const Row& row) {
  ProfilerProfile profile;
  profile.dataPointsPerProfile = row.width;
  profile.scanLineCount = row.scanLineCount;
  profile.batchRetrievalTimeoutMs = row.batchRetrievalTimeoutMs;
  profile.lineRateHz = row.linesPerSecond;
  profile.triggerSource = row.trigger;
  return profile;
}

// How long `batches` batches take to measure, with room for a loaded machine.
std::chrono::milliseconds deadlineOf(const Row& row) {
  const double seconds = row.batches * row.scanLineCount / row.linesPerSecond;
  return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000) + 30000);
}

class BatchAcrossReplies : public ::testing::TestWithParam<Row> {
 protected:
  BatchAcrossReplies() : bench(profileOf(GetParam())) {}
  void SetUp() override {
    ASSERT_TRUE(bench.started());
    bench.profilerDevice->parameters().setValue("CallbackRetrievalTimeout",
                                                GetParam().callbackRetrievalTimeoutMs);
    ASSERT_EQ(bench.connect().code, 0);
  }
  Bench bench;
};

// Free-running and software-triggered batches. The callback cycle collects those of the
// free-running device; polling fetches every row's, the triggered ones after their triggers.
const Row kRows[] = {
    {"Slow150LinesPerSecond400Lines2000ms", kExternal, 150, 400, 2000, 5000, 64, 2, true},
    {"Fast5000LinesPerSecond20000Lines", kExternal, 5000, 20000, 2000, 30000, 64, 1, true},
    {"ManyShortReplies", kExternal, 2000, 1000, 100, 2000, 64, 3, true},
    {"WholeBatchInOneReply", kExternal, 20000, 1000, 2000, 2000, 64, 5, false},
    // 8192 points a line: more lines a batch than fit in one reply (682); a budget for the
    // sanitizer build, which renders and decodes them slowly.
    {"LargerThanOneReply", kExternal, 20000, 700, 2000, 30000, 8192, 1, true},
    {"TriggeredSlow10LinesPerSecond", kSoftware, 10, 12, 500, 5000, 64, 2, true},
    {"Triggered150LinesPerSecond400Lines2000ms", kSoftware, 150, 400, 2000, 5000, 64, 2, true},
    {"TriggeredLargerThanOneReply", kSoftware, 50000, 700, 2000, 30000, 8192, 1, true},
    {"TriggeredWholeBatchInOneReply", kSoftware, 20000, 1000, 2000, 2000, 64, 3, false},
};

std::vector<Row> freeRunningRows() {
  std::vector<Row> rows;
  for (const Row& row : kRows) {
    if (row.trigger == kExternal) rows.push_back(row);
  }
  return rows;
}

using CallbackBatches = BatchAcrossReplies;
using PolledBatches = BatchAcrossReplies;

// Every delivered batch is whole: status 0, "ScanLineCount" lines all valid, the lines of the
// acquisition one after the other from the first batch's first line on.
TEST_P(CallbackBatches, EveryBatchIsWholeAndEveryLineArrivesOnce) {
  const Row& row = GetParam();
  Collector collector(false);
  ASSERT_EQ(bench.profiler.registerAcquisitionCallback(Collector::record, &collector).code, 0);
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  const bool delivered = collector.waitFor(static_cast<std::size_t>(row.batches), deadlineOf(row));
  ASSERT_EQ(bench.profiler.stopAcquisition().code, 0);
  ASSERT_TRUE(delivered) << collector.all().size() << " batches";
  // A batch cut short by the stop may follow; the ones asked for come first.
  const std::vector<Delivered> batches = collector.all();
  const auto lines = static_cast<std::size_t>(row.scanLineCount);
  uint64_t next = 0;
  for (int b = 0; b < row.batches; ++b) {
    const Delivered& batch = batches[b];
    ASSERT_EQ(batch.status.code, 0) << "batch " << b << ": " << batch.status.message;
    ASSERT_EQ(batch.height, lines) << "batch " << b;
    ASSERT_EQ(batch.validHeight, lines) << "batch " << b;
    ASSERT_EQ(batch.flags & ProfileBatch::BATCH_FLAG_INCOMPLETE, 0) << "batch " << b;
    for (std::size_t i = 0; i < lines; ++i, ++next) {
      ASSERT_EQ(batch.indices[i] % 65536, next % 65536) << "batch " << b << " row " << i;
    }
  }
  const std::size_t requests = bench.device->countRequests("CaptureImage");
  if (row.split) {
    EXPECT_GT(requests, static_cast<std::size_t>(row.batches)) << "each batch in several replies";
  }
}

// Each poll returns one reply: pieces of a batch, none reaching into the next batch, together
// every line once and in order.
TEST_P(PolledBatches, EveryLineArrivesOnceInPiecesOfItsBatch) {
  const Row& row = GetParam();
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  if (row.trigger == kSoftware) {
    for (int b = 0; b < row.batches; ++b) {
      ASSERT_EQ(bench.profiler.triggerSoftware().code, 0) << "trigger " << b;
    }
  }
  const auto lines = static_cast<uint64_t>(row.scanLineCount);
  const uint64_t total = lines * static_cast<uint64_t>(row.batches);
  const uint64_t mostPerReply = ProfilerDevice::linesPerReply(row.width);
  const auto deadline = std::chrono::steady_clock::now() + deadlineOf(row);
  ProfileBatch batch(static_cast<std::size_t>(row.width));
  uint64_t next = 0;
  int pieces = 0;
  while (next < total) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << next << " lines of " << total;
    const ErrorStatus status =
        bench.profiler.retrieveBatchData(batch, row.batchRetrievalTimeoutMs + 10000);
    ASSERT_EQ(status.code, 0) << "piece " << pieces << ": " << status.message;
    const std::size_t height = batch.height();
    ASSERT_GT(height, 0u) << "piece " << pieces;
    ASSERT_LE(height, mostPerReply) << "piece " << pieces;
    ASSERT_LE(next % lines + height, lines) << "piece " << pieces << " reaches into the next batch";
    const auto indices = batch.getProfileIndexArray();
    for (std::size_t i = 0; i < height; ++i, ++next) {
      ASSERT_EQ(indices.data()[i] % 65536, next % 65536) << "piece " << pieces << " row " << i;
    }
    ++pieces;
  }
  if (row.split) {
    EXPECT_GT(pieces, row.batches);
  } else {
    EXPECT_EQ(pieces, row.batches);
  }
  ASSERT_EQ(bench.profiler.stopAcquisition().code, 0);
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Rows, CallbackBatches, ::testing::ValuesIn(freeRunningRows()), rowName);
INSTANTIATE_TEST_SUITE_P(Rows, PolledBatches, ::testing::ValuesIn(kRows), rowName);

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
