/*
 * Runs a Profiler against the emulated device that Bench provides and checks the acquisition
 * commands and the polling of batches. The fixture connects first and drops the requests recorded
 * so far, so counts and positions refer to a test's own calls. Answers come from the device's
 * normal behaviour, from injectNext for one command, or from queueReply for the batch request.
 * Unless a reply is scripted or the device runs freely, lines exist only after startAcquisition
 * followed by triggerSoftware. Tests compare the returned status separately from the batch's own
 * error status, because the two can differ.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ProfilerTestSupport.h"
#include "emulator/ProfileBatchReplyBuilder.h"
#include "profiler/ProfileBatchDecoder.h"

namespace vantrel {
namespace orbisk {
namespace {

using orbisk_emulator::ProfilerProfile;
using orbisk_emulator::Reply;
using orbisk_emulator::ScriptedReply;
using profilertest::Bench;
using profilertest::kRetrieveTimeoutMs;

// Both refusals carry code -7 in the polling checks, so the text is what tells them apart.
const std::string kTimeoutArgument =
    "The argument \"timeoutMs\" should be either a positive number or -1 for infinite timeout.";
const std::string kWidthMismatch =
    "Input batch width does not match with profiler's data points per profile.";

// Builds the answer to an acquisition command. In this member an err_status of true means success
// and false means refusal; the err_msg text then ends up behind the client's own message, as in
// "Failed to execute acquisition_stop. refused".
Reply memberSays(const char* member, bool ok) {
  Json::Value document(Json::objectValue);
  document[member]["err_status"] = ok;
  document["err_msg"] = ok ? "" : "refused";
  return Reply::json(document);
}

// The device profile is a constructor argument because Bench takes it when it is built; a derived
// fixture passes its own profile instead of changing the device afterwards.
class ProfilerAcquisitionTest : public ::testing::Test {
 protected:
  explicit ProfilerAcquisitionTest(ProfilerProfile profile = smallProfile()) : bench(profile) {}

  // Static, since it is called before the fixture object is constructed. One run is 20 lines of 64
  // points, small enough to compare point by point.
  static ProfilerProfile smallProfile() {
    ProfilerProfile profile;
    profile.dataPointsPerProfile = 64;
    profile.scanLineCount = 20;
    return profile;
  }

  void SetUp() override {
    ASSERT_TRUE(bench.started());
    ASSERT_EQ(bench.connect().code, 0);
    // Removes the requests that connecting caused; the tests index requests() from zero and would
    // otherwise look at the wrong entries.
    bench.device->clearRequests();
  }

  // Asks the client for the time-out in force, which shows whether a call put it back. If the read
  // fails, the returned 0 also misses the 1000 that callers expect.
  int receiveTimeout() {
    int ms = 0;
    EXPECT_TRUE(bench.impl()->client->receiveTimeout(ms));
    return ms;
  }

  Bench bench;
};

TEST_F(ProfilerAcquisitionTest, AcquisitionStatusAcceptsZeroToThree) {
  struct Case {
    Json::Value value;
    int code;
    std::string message;
  };
  // The value -1 is reported as a time-out, and 4 lies just above the accepted range. The string
  // "1" is refused although its digits would be in range, so the JSON type counts as well as the
  // value.
  const std::vector<Case> cases = {
      {Json::Value(-1), -9, "Getting acquisition status from profiler timed out."},
      {Json::Value(0), 0, ""},
      {Json::Value(2), 0, ""},
      {Json::Value(3), 0, ""},
      {Json::Value(4), -3, "The acquisition status got is not supported."},
      {Json::Value("1"), -3, "The acquisition status got is not supported."},
  };
  for (const Case& c : cases) {
    Json::Value members(Json::objectValue);
    members["acquisition_status"] = c.value;
    // Replaces the answer to the next status request only, so each case has to inject its own.
    bench.device->injectNext("GetAcquisitionStatus", Reply::ok(members));
    AcquisitionStatus status = ACQUISITION_PROCESSING;
    const ErrorStatus result = bench.profiler.getAcquisitionStatus(status);
    const std::string name = c.value.toStyledString();
    EXPECT_EQ(result.code, c.code) << name;
    EXPECT_EQ(result.message, c.message) << name;
    // The output value is compared on success only; these cases promise nothing about it after a
    // refusal.
    if (c.code == 0) {
      EXPECT_EQ(status, c.value.asInt()) << name;
    }
  }
}

TEST_F(ProfilerAcquisitionTest, StartAndStopDriveTheDevice) {
  AcquisitionStatus status = ACQUISITION_PROCESSING;
  ASSERT_EQ(bench.profiler.getAcquisitionStatus(status).code, 0);
  EXPECT_EQ(status, ACQUISITION_STOPPED);
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  EXPECT_TRUE(bench.profilerDevice->acquiring());
  ASSERT_EQ(bench.profiler.stopAcquisition().code, 0);
  EXPECT_FALSE(bench.profilerDevice->acquiring());
  // Request 0 is the status query above, so the start command is at position 1. The whole text is
  // compared, including tabs and line breaks.
  EXPECT_EQ(bench.device->requests()[1].bytes, "{\n\t\"cmd\" : \"AcquisitionStart\"\n}");

  bench.device->injectNext("AcquisitionStop", memberSays("acquisition_stop", false));
  const ErrorStatus refused = bench.profiler.stopAcquisition();
  EXPECT_EQ(refused.code, -11);
  EXPECT_EQ(refused.message, "Failed to execute acquisition_stop. refused");
}

// The start waits up to 2000 ms for its answer, and every way out puts 1000 ms back.
TEST_F(ProfilerAcquisitionTest, StartWaitsTwoSecondsAndRestoresTheTimeoutOnEveryPath) {
  // A delay of 1500 ms lies between the usual 1000 ms and the raised 2000 ms, so this start
  // succeeds only if the longer time-out is really in force.
  bench.device->injectNext("AcquisitionStart",
                           memberSays("acquisition_start", true).delayedBy(1500));
  EXPECT_EQ(bench.profiler.startAcquisition().code, 0);
  EXPECT_EQ(receiveTimeout(), 1000);

  // The refusal leaves by another path than the success above, and the time-out has to be put back
  // there too.
  bench.device->injectNext("AcquisitionStart", memberSays("acquisition_start", false));
  EXPECT_EQ(bench.profiler.startAcquisition().code, -11);
  EXPECT_EQ(receiveTimeout(), 1000);

  bench.device->injectNext("AcquisitionStart", Reply::none());
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(bench.profiler.startAcquisition().code, -9);
  // The silent device makes the start wait out its full time-out; 1900 leaves 100 ms of tolerance
  // below the 2000. Without the longer wait this would end after about one second.
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1900));
  EXPECT_EQ(receiveTimeout(), 1000);
}

TEST_F(ProfilerAcquisitionTest, SoftwareTriggerSetsTheOutputFormatThenStartsAFrame) {
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  // Drops the start command so that the two requests of the trigger are the only ones recorded.
  bench.device->clearRequests();
  // The output format's answer does not matter.
  bench.device->injectNext("SetCameraParams", Reply::error("read-only", 1));
  ASSERT_EQ(bench.profiler.triggerSoftware().code, 0);
  const auto requests = bench.device->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].bytes,
            "{\n\t\"cmd\" : \"SetCameraParams\",\n\t\"property_name\" : "
            "\"ProfileOutputFormat\",\n\t\"property_value\" : 1\n}");
  EXPECT_EQ(requests[1].bytes, "{\n\t\"cmd\" : \"FrameStart\"\n}");

  // Nothing is injected for the output format this time: the answer to the frame start alone
  // decides the result.
  bench.device->injectNext("FrameStart", memberSays("frame_start", false));
  EXPECT_EQ(bench.profiler.triggerSoftware().code, -11);
}

TEST_F(ProfilerAcquisitionTest, PolledBatchHoldsOneTriggeredRunOfTheScene) {
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  ASSERT_EQ(bench.profiler.triggerSoftware().code, 0);
  // The width has to equal the device's 64 points per profile, otherwise the poll is refused
  // before anything is requested.
  ProfileBatch batch(64);
  const ErrorStatus status = bench.profiler.retrieveBatchData(batch, kRetrieveTimeoutMs);
  ASSERT_EQ(status.code, 0) << status.message;
  ASSERT_EQ(batch.height(), 20u);
  EXPECT_EQ(batch.validHeight(), 20u);
  EXPECT_EQ(batch.getErrorStatus().code, 0);

  // The same lines as the device's own block, decoded on their own.
  ProfileBatchImpl expected(64);
  decodeProfileBatch(orbisk_emulator::buildProfileBatchReply(bench.profilerDevice->linesOf(0, 20),
                                                             orbisk_emulator::profileReplyJson(2)),
                     expected);
  const ProfileBatchImpl& got = *ProfileBatchAccess::impl(batch);
  for (size_t row = 0; row < 20; ++row) {
    EXPECT_EQ(got.profileIndices.data()[row], row);
    // The encoder advances by 4 for each line, so the last row, 19, reads 76.
    EXPECT_EQ(got.encoderValues.data()[row], 4 * row);
  }
  for (size_t i = 0; i < 64 * 20; ++i) {
    const float a = got.depth.data()[i];
    const float b = expected.depth.data()[i];
    // NaN never equals itself, so a pair of NaNs is accepted as a match explicitly.
    ASSERT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << i;
    ASSERT_EQ(got.intensity.data()[i], expected.intensity.data()[i]) << i;
  }

  // Without a new trigger the device has nothing: after its retrieval time-out, reply code 6.
  auto store = bench.profilerDevice->parameters();
  // Shortened so that the device gives up long before the client's own time-out; the -9 below then
  // stems from the device's answer and not from silence.
  store.setValue("BatchRetrievalTimeout", 100);
  const ErrorStatus empty = bench.profiler.retrieveBatchData(batch, kRetrieveTimeoutMs);
  EXPECT_EQ(empty.code, -9);
  // The batch held 20 rows from the first poll. It is emptied even though this poll failed, so old
  // rows cannot be mistaken for new ones.
  EXPECT_EQ(batch.height(), 0u);
}

// Connected, time-out argument, "DataPointsPerProfile", width: each refusal comes before the
// next check and before the batch is cleared.
TEST_F(ProfilerAcquisitionTest, PollingChecksInOrderBeforeClearingTheBatch) {
  // The three rows act as a marker: a refused call must leave them, and a call that passes every
  // check must remove them.
  ProfileBatch narrow(8);
  ProfileBatchAccess::impl(narrow)->resize(3);
  ProfileBatch wide(64);
  ProfileBatchAccess::impl(wide)->resize(3);
  struct Case {
    const char* name;
    std::function<void()> fault;
    ProfileBatch* batch;
    int timeoutMs;
    int code;
    std::string message;
  };
  // The first three cases have the wrong width on top of their own fault, so the message shows
  // which check came first. With time-out 0 and width 8, for example, the time-out text must win
  // over the width text.
  const std::vector<Case> cases = {
      {"time-out 0 with a wrong width", [] {}, &narrow, 0, -7, kTimeoutArgument},
      {"time-out -2 with a wrong width", [] {}, &narrow, -2, -7, kTimeoutArgument},
      {"unreadable width before the width test",
       [&] { bench.device->injectNext("GetCameraParams", Reply::error("no such value", 1)); },
       &narrow, 100, -11,
       "Failed to get the value for the parameter DataPointsPerProfile.\nno such value"},
      {"wrong width", [] {}, &narrow, 100, -7, kWidthMismatch},
  };
  for (const Case& c : cases) {
    bench.device->clearRequests();
    // Runs right before the call, so the injected answer is used up by the width query of that
    // same call.
    c.fault();
    const ErrorStatus status = bench.profiler.retrieveBatchData(*c.batch, c.timeoutMs);
    EXPECT_EQ(status.code, c.code) << c.name << ": " << status.message;
    if (!c.message.empty()) {
      EXPECT_EQ(status.message, c.message) << c.name;
    }
    EXPECT_EQ(c.batch->height(), 3u) << c.name;
    // No batch request may have gone out: a refusal that came after it could cost the device's
    // lines.
    EXPECT_EQ(bench.device->countRequests("CaptureImage"), 0u) << c.name;
  }
  // All checks passed: the batch is cleared, then filled with what the reply carries (nothing
  // while acquisition is stopped).
  const ErrorStatus stopped = bench.profiler.retrieveBatchData(wide, 100);
  EXPECT_EQ(stopped.code, -12);
  EXPECT_EQ(stopped.message,
            "Data cannot be retrieved when the device is not in the data acquisition status.");
  EXPECT_EQ(wide.height(), 0u);
  // The failure is reported by the return value alone; the batch's own status stays at 0.
  EXPECT_EQ(wide.getErrorStatus().code, 0);
}

TEST_F(ProfilerAcquisitionTest, AbsurdBatchSizesFromTheDeviceAreRefusedWithAClearText) {
  auto store = bench.profilerDevice->parameters();
  // Two values below the range and one above its end of 65536. The batch is 64 wide and matches
  // none of them, so getting -6 and not -7 shows that the range is checked before the widths are
  // compared.
  for (int points : {-5, 0, 70000}) {
    store.setValue("DataPointsPerProfile", points);
    ProfileBatch batch(64);
    const ErrorStatus status = bench.profiler.retrieveBatchData(batch, 100);
    EXPECT_EQ(status.code, -6) << points;
    EXPECT_EQ(status.message, "The profiler reported " + std::to_string(points) +
                                  " for \"DataPointsPerProfile\", outside the valid range from 1 "
                                  "to 65536.")
        << points;
  }
  // One value below 1 and one above 1048576. The line count is read through the implementation
  // object directly, without a poll.
  for (int lines : {-1, 2000000}) {
    store.setValue("ScanLineCount", lines);
    int read = 0;
    const ErrorStatus status = bench.impl()->readScanLineCount(read);
    EXPECT_EQ(status.code, -6) << lines;
    EXPECT_EQ(status.message, "The profiler reported " + std::to_string(lines) +
                                  " for \"ScanLineCount\", outside the valid range from 1 to "
                                  "1048576.")
        << lines;
  }
}

TEST_F(ProfilerAcquisitionTest, ReplyCodesThatDropTheDataGiveAnEmptyBatch) {
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  for (int code : {1, 4, 5}) {
    ScriptedReply scripted;
    scripted.replyCode = code;
    // The reply does carry five rows, so an empty batch proves that the reply code made the client
    // drop them. The call still returns 0, so a caller has to look at isEmpty() and not only at
    // the code.
    scripted.block = orbisk_emulator::profileBlockOfSize(64, 5);
    bench.profilerDevice->queueReply(scripted);
    ProfileBatch batch(64);
    EXPECT_EQ(bench.profiler.retrieveBatchData(batch, kRetrieveTimeoutMs).code, 0) << code;
    EXPECT_TRUE(batch.isEmpty()) << code;
  }
}

TEST_F(ProfilerAcquisitionTest, AnErrorMessageStillDeliversTheLines) {
  ScriptedReply scripted;
  scripted.errMsg = "Laser temperature high";
  scripted.block = orbisk_emulator::profileBlockOfSize(64, 5);
  bench.profilerDevice->queueReply(scripted);
  ProfileBatch batch(64);
  const ErrorStatus status = bench.profiler.retrieveBatchData(batch, kRetrieveTimeoutMs);
  // A device message turns the result into -6, yet the five rows are decoded and the batch's own
  // status stays 0. A caller that throws the batch away on a nonzero code would lose these lines.
  EXPECT_EQ(status.code, -6);
  EXPECT_EQ(status.message, "Laser temperature high");
  EXPECT_EQ(batch.height(), 5u);
  EXPECT_EQ(batch.getErrorStatus().code, 0);
}

TEST_F(ProfilerAcquisitionTest, TransportOutcomesOfTheBatchRequest) {
  ProfileBatch batch(64);
  ScriptedReply silent;
  // The device stays silent, so the 200 ms given to the call run out on the client's side.
  silent.noReply = true;
  bench.profilerDevice->queueReply(silent);
  ErrorStatus status = bench.profiler.retrieveBatchData(batch, 200);
  EXPECT_EQ(status.code, -9);
  EXPECT_EQ(status.message, "Command execution timed out.");

  ScriptedReply empty;
  empty.raw = std::string();
  bench.profilerDevice->queueReply(empty);
  status = bench.profiler.retrieveBatchData(batch, kRetrieveTimeoutMs);
  // A reply that does arrive can fail as well, and then gives -6, unlike the -9 of silence.
  EXPECT_EQ(status.code, -6);
  EXPECT_EQ(status.message, "");

  // -1 waits as long as the device takes.
  ScriptedReply late;
  // Longer than the client's usual 1000 ms, so the poll succeeds only if -1 really lifts that
  // limit.
  late.delayMs = 1500;
  late.block = orbisk_emulator::profileBlockOfSize(64, 2);
  bench.profilerDevice->queueReply(late);
  status = bench.profiler.retrieveBatchData(batch, -1);
  EXPECT_EQ(status.code, 0) << status.message;
  EXPECT_EQ(batch.height(), 2u);
}

// Triggers sent ahead of the batches queue their lines one after the other, whether the lines
// queued before are still being measured or measured already: every line arrives once, in order.
TEST_F(ProfilerAcquisitionTest, TriggersAheadOfTheBatchesGiveEveryLineOnceInOrder) {
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  constexpr int kTriggers = 30;
  constexpr uint32_t kLines = 20;  // ScanLineCount
  // All triggers go out before the first poll, which makes the device hold up to 30 * 20 = 600
  // lines in its queue.
  for (int i = 0; i < kTriggers; ++i) ASSERT_EQ(bench.profiler.triggerSoftware().code, 0) << i;
  ProfileBatch batch(64);
  uint32_t next = 0;
  for (int i = 0; i < kTriggers; ++i) {
    const ErrorStatus status = bench.profiler.retrieveBatchData(batch, kRetrieveTimeoutMs);
    ASSERT_EQ(status.code, 0) << "batch " << i << ": " << status.message;
    ASSERT_EQ(batch.height(), kLines) << "batch " << i;
    // `next` runs on across the batches and starts at 0 just once, so a lost, repeated or swapped
    // line breaks the comparison at its first occurrence. The last line expected is 599.
    for (uint32_t row = 0; row < kLines; ++row, ++next) {
      ASSERT_EQ(batch.getProfile(row).profileIndex, next) << "batch " << i << " row " << row;
    }
  }
}

TEST_F(ProfilerAcquisitionTest, PollingWarnsOfPostprocessingOnlyAtTheFirstProfile) {
  auto store = bench.profilerDevice->parameters();
  store.setValue("EnableNoiseRemoval", true);
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  ASSERT_EQ(bench.profiler.triggerSoftware().code, 0);
  ProfileBatch batch(64);
  {
    // The inner block limits the capture to a single retrieval, so the texts of the two runs stay
    // apart.
    profilertest::StdoutCapture output;
    ASSERT_EQ(bench.profiler.retrieveBatchData(batch, kRetrieveTimeoutMs).code, 0);
    EXPECT_EQ(output.text(),
              "Noise removal is not available if data is not retrieved with a callback function. "
              "Please register a callback function or disable the above process by changing the "
              "value of the \"EnableNoiseRemoval\" parameter to \"False\".\n");
  }
  // The next run does not start at profile 0: no warning.
  ASSERT_EQ(bench.profiler.triggerSoftware().code, 0);
  {
    profilertest::StdoutCapture output;
    ASSERT_EQ(bench.profiler.retrieveBatchData(batch, kRetrieveTimeoutMs).code, 0);
    // The first run used up indices 0 to 19. A trigger alone does not restart the numbering.
    EXPECT_EQ(batch.getProfile(0).profileIndex, 20u);
    EXPECT_EQ(output.text(), "");
  }
  // All four switches: one line each, blind-spot filtering first.
  for (const char* name :
       {"EnableBlindSpotFiltering", "EnableXAxisAlignment", "EnableZAxisAlignment"}) {
    store.setValue(name, true);
  }
  // Starting again brings the first profile back to index 0, which the warnings depend on; one
  // more trigger without it would continue behind the second run.
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  ASSERT_EQ(bench.profiler.triggerSoftware().code, 0);
  profilertest::StdoutCapture output;
  ASSERT_EQ(bench.profiler.retrieveBatchData(batch, kRetrieveTimeoutMs).code, 0);
  std::vector<std::string> starts;
  std::string text = output.text();
  for (size_t pos = 0; pos < text.size();) {
    const size_t end = text.find('\n', pos);
    // Keeps the part of each line in front of " is not", so "Noise removal is not available ..."
    // becomes "Noise removal". The comparison below then covers the number of warnings and their
    // order.
    starts.push_back(text.substr(pos, text.find(" is not", pos) - pos));
    pos = end + 1;
  }
  EXPECT_EQ(starts, (std::vector<std::string>{"Blind spot filtering", "Noise removal",
                                              "X-axis alignment", "Z-axis alignment"}));
}

// The device numbers its lines from 1 in 16 bits: its 65,536th line comes as 0 and reads as
// profile index 4294967295, and the next one as 0 again. Modulo 65536 the indices follow the
// lines without a gap; the decoding itself stays as it is.
TEST(ProfileIndexWrap, The65536thLineReadsAsTheLargestIndexAndTheCountStartsOver) {
  ProfilerProfile profile;
  // Two points per line keep a run of 65537 lines small; the one line beyond 65536 shows the count
  // starting over.
  profile.dataPointsPerProfile = 2;
  profile.scanLineCount = 65537;
  Bench bench(profile);
  ASSERT_TRUE(bench.started());
  ASSERT_EQ(bench.connect().code, 0);
  ScriptedReply wholeRun;
  wholeRun.replyCode = 3;
  // Lets the reply carry the device's own lines in place of a prepared block.
  wholeRun.takeLines = true;
  bench.profilerDevice->queueReply(wholeRun);
  ProfileBatch batch(2);
  ASSERT_EQ(bench.profiler.retrieveBatchData(batch, kRetrieveTimeoutMs).code, 0);
  ASSERT_EQ(batch.height(), 65537u);
  EXPECT_EQ(batch.getProfile(0).profileIndex, 0u);
  EXPECT_EQ(batch.getProfile(65534).profileIndex, 65534u);
  // Row 65535 arrives with line number 0, and 0 - 1 in 32 unsigned bits is 4294967295. The next
  // row arrives with number 1 and reads 0 again.
  EXPECT_EQ(batch.getProfile(65535).profileIndex, 4294967295u);
  EXPECT_EQ(batch.getProfile(65536).profileIndex, 0u);
  const BatchArray<unsigned int> indices = batch.getProfileIndexArray();
  for (std::size_t row = 0; row < batch.height(); ++row) {
    // 4294967295 % 65536 is 65535, the same as for row 65535, so even the wrapped row follows its
    // neighbours.
    ASSERT_EQ(indices.data()[row] % 65536, row % 65536) << row;
  }
}

// A device that supplies lines without software triggers and ends the acquisition by itself. It
// keeps the 64 by 20 format of the base fixture.
class FreeRunningProfiler : public ProfilerAcquisitionTest {
 protected:
  FreeRunningProfiler() : ProfilerAcquisitionTest(freeRunning()) {}
  static ProfilerProfile freeRunning() {
    ProfilerProfile profile = smallProfile();
    profile.triggerSource = 1;
    profile.lineRateHz = 20000;
    // Sixteen below the 32-bit limit: with a step of 4 the counter passes it within the first
    // batch, at row 4.
    profile.encoderStart = 0xFFFFFFF0u;
    profile.encoderStep = 4;
    profile.stopAfterReplies = 2;
    return profile;
  }
};

TEST_F(FreeRunningProfiler, EncoderWrapsAndTheDeviceStopsByItself) {
  ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
  ProfileBatch batch(64);
  ASSERT_EQ(bench.profiler.retrieveBatchData(batch, kRetrieveTimeoutMs).code, 0);
  ASSERT_EQ(batch.height(), 20u);
  const BatchArray<unsigned int> encoders = batch.getEncoderArray();
  EXPECT_EQ(encoders.data()[0], 0xFFFFFFF0u);
  // Row 3 is the last before the wrap, 0xFFFFFFF0 + 12. Row 4 reads 0, and row 19 comes 15 steps
  // later, at 60.
  EXPECT_EQ(encoders.data()[3], 0xFFFFFFFCu);
  EXPECT_EQ(encoders.data()[4], 0u);
  EXPECT_EQ(encoders.data()[19], 60u);

  // The second batch is the device's last (reply code 3): still data, and success.
  ASSERT_EQ(bench.profiler.retrieveBatchData(batch, kRetrieveTimeoutMs).code, 0);
  EXPECT_EQ(batch.getProfile(0).profileIndex, 20u);
  // The device has stopped after its two replies, so a third poll is refused with -12 and still
  // empties the batch.
  EXPECT_EQ(bench.profiler.retrieveBatchData(batch, kRetrieveTimeoutMs).code, -12);
  EXPECT_TRUE(batch.isEmpty());
  AcquisitionStatus status = ACQUISITION_PROCESSING;
  ASSERT_EQ(bench.profiler.getAcquisitionStatus(status).code, 0);
  EXPECT_EQ(status, ACQUISITION_STOPPED);
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
