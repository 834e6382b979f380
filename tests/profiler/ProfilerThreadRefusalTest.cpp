// A callback acquisition at 5000 lines/s while the system refuses, at random, three in ten of the
// threads the library asks for: every connect or registration that gets no thread fails with
// -6 and its reason, and once acquisition runs no line is lost (profile indices continuous
// modulo 65536), however many decode threads were refused.
//
// ORBISK_REFUSAL_RUN_SECONDS sets the length of the run (default 3 s) to measure longer runs;
// the figures are printed.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "ThreadRefusal.h"
#include "profiler/LineContinuity.h"
#include "profiler/ProfilerTestSupport.h"

namespace {

using profilertest::Bench;
using profilertest::LineContinuity;
using vantrel::BackgroundThread;
using vantrel::orbisk::ErrorStatus;

const std::string kThreadRefused =
    "The library could not start its background thread: the system refused to create a thread.";

int runSeconds() {
  const char* text = std::getenv("ORBISK_REFUSAL_RUN_SECONDS");
  const int seconds = text ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 3;
}

// Refuses each thread start with probability 0.3 (a fixed seed, so a failure can be repeated),
// and counts starts and refusals by role.
class RandomRefusal {
 public:
  bool operator()(BackgroundThread role) {
    std::lock_guard<std::mutex> lock(mutex);
    const bool refuse = std::bernoulli_distribution(0.3)(random);
    ++started[role];
    if (refuse) ++refused[role];
    return refuse;
  }
  std::map<BackgroundThread, int> refusals() {
    std::lock_guard<std::mutex> lock(mutex);
    return refused;
  }
  std::map<BackgroundThread, int> starts() {
    std::lock_guard<std::mutex> lock(mutex);
    return started;
  }

 private:
  std::mutex mutex;
  std::mt19937 random{38};
  std::map<BackgroundThread, int> started;
  std::map<BackgroundThread, int> refused;
};

// Tries `attempt` until it succeeds; every failure must be the refused thread's -6.
template <typename Attempt>
int attemptsUntilSuccess(const std::string& refusalText, Attempt attempt) {
  for (int attempts = 1; attempts <= 100; ++attempts) {
    const ErrorStatus status = attempt();
    if (status.code == 0) return attempts;
    EXPECT_EQ(status.code, -6);
    EXPECT_EQ(status.message, refusalText);
  }
  ADD_FAILURE() << "never succeeded in 100 attempts";
  return 0;
}

TEST(ProfilerThreadRefusal, ACallbackRunWithThreadsRefusedAtRandomLosesNoLine) {
  orbisk_emulator::ProfilerProfile profile;
  profile.triggerSource = 1;  // lines at lineRateHz from the start on
  profile.lineRateHz = 5000;
  profile.scanLineCount = 400;
  Bench bench(profile);
  ASSERT_TRUE(bench.started());
  LineContinuity lines;
  RandomRefusal refusal;
  const int seconds = runSeconds();
  {
    testsupport::RefusedBackgroundThreads refused(
        [&refusal](BackgroundThread role) { return refusal(role); });
    const int connects = attemptsUntilSuccess(
        "Failed to connect to the Orbisk Industrial 3D Laser Profiler. " + kThreadRefused,
        [&]() { return bench.connect(); });
    const int registrations = attemptsUntilSuccess(kThreadRefused, [&]() {
      return bench.profiler.registerAcquisitionCallback(LineContinuity::record, &lines);
    });
    ASSERT_EQ(bench.profiler.startAcquisition().code, 0);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    EXPECT_EQ(bench.profiler.stopAcquisition().code, 0);
    std::cout << "connects " << connects << ", registrations " << registrations << "\n";
  }
  bench.profiler.disconnect();

  const auto starts = refusal.starts();
  const auto refusals = refusal.refusals();
  auto countOf = [](const std::map<BackgroundThread, int>& counts, BackgroundThread role) {
    const auto it = counts.find(role);
    return it == counts.end() ? 0 : it->second;
  };
  int allStarts = 0;
  int allRefusals = 0;
  for (const auto& [role, count] : starts) allStarts += count;
  for (const auto& [role, count] : refusals) allRefusals += count;
  std::cout << seconds << " s at 5000 lines/s: " << lines.lines() << " lines in " << lines.batches()
            << " batches, " << lines.gaps() << " gaps, " << lines.missing()
            << " lines missing; thread starts " << allStarts << ", refused " << allRefusals
            << " (decode " << countOf(refusals, BackgroundThread::kBatchDecode) << " of "
            << countOf(starts, BackgroundThread::kBatchDecode) << ")" << std::endl;

  EXPECT_GT(countOf(refusals, BackgroundThread::kBatchDecode), 0);
  EXPECT_EQ(lines.failedBatches(), 0u);
  EXPECT_EQ(lines.gaps(), 0u);
  EXPECT_EQ(lines.missing(), 0u);
  // Batches kept arriving through the run, decode threads refused between them (how many is
  // not the point: a slow build fetches them later than they are measured, which the device's
  // queue absorbs).
  EXPECT_GE(lines.batches(), 2u);
}

}  // namespace
