// The standalone orbisk-emulator stopped with SIGSTOP while a profiler is connected to it: the
// connection stays up, but nothing is answered. Such a device is slow, not gone: requests wait
// out their time-outs (-9), one queued behind another too, nothing is reported lost, and the
// profiler works again as soon as the program continues.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "Watchdog.h"
#include "link/EmulatorProgramSupport.h"
#include "orbisk/orbisk.h"

namespace {

#ifdef ORBISK_EMULATOR_PROGRAM

using programtest::ServingProgram;
using vantrel::orbisk::AcquisitionStatus;
using vantrel::orbisk::ErrorStatus;
using vantrel::orbisk::Profiler;
using Clock = std::chrono::steady_clock;

constexpr unsigned kConnectTimeoutMs = 5000;
// A query waits 1000 ms for its reply; the lower bounds leave room for the clock's grain.
constexpr auto kQueryTimeOut = std::chrono::milliseconds(900);

// Stops the program until this object goes (or continue_() is called): whatever a test asserts,
// the program is never left stopped for the clean-up that follows. `stopped` says that every
// thread of the program had stopped when the constructor returned.
class StoppedProgram {
 public:
  explicit StoppedProgram(pid_t pid) : stopped(programtest::stopWholeProgram(pid)), pid(pid) {}
  ~StoppedProgram() { continue_(); }
  StoppedProgram(const StoppedProgram&) = delete;
  StoppedProgram& operator=(const StoppedProgram&) = delete;
  void continue_() {
    if (pid > 0) ::kill(pid, SIGCONT);
    pid = -1;
  }

  const bool stopped;

 private:
  pid_t pid;
};

ErrorStatus queryStatus(Profiler& profiler) {
  AcquisitionStatus status = vantrel::orbisk::ACQUISITION_STOPPED;
  return profiler.getAcquisitionStatus(status);
}

TEST(EmulatorProgramStoppedDevice, AStoppedDeviceTimesOutAndWorksOnceItContinues) {
  ServingProgram program({"--profiler"});
  ASSERT_TRUE(program.serving()) << "no address to serve on";
  Profiler profiler;
  ASSERT_EQ(profiler.connect(program.address(), kConnectTimeoutMs).code, 0);
  ASSERT_EQ(queryStatus(profiler).code, 0);

  for (int round = 0; round < 2; ++round) {
    testsupport::Watchdog watchdog("round " + std::to_string(round) + " on a stopped device",
                                   std::chrono::seconds(30));
    StoppedProgram stopped(program.running.pid);
    ASSERT_TRUE(stopped.stopped);
    // One query waits for its reply; the second waits for the socket behind it.
    const auto start = Clock::now();
    auto waiting = watchdog.run([&]() {
      const ErrorStatus status = queryStatus(profiler);
      return std::make_pair(status, Clock::now());
    });
    auto queued = watchdog.run([&]() {
      const ErrorStatus status = queryStatus(profiler);
      return std::make_pair(status, Clock::now());
    });
    const auto first = waiting.get();
    const auto second = queued.get();
    EXPECT_EQ(first.first.code, -9) << round << " " << first.first.message;
    EXPECT_EQ(second.first.code, -9) << round << " " << second.first.message;
    EXPECT_GE(first.second - start, kQueryTimeOut) << round;
    EXPECT_GE(second.second - start, kQueryTimeOut) << round;
    // Both waited their own time-out, one after the other.
    EXPECT_GE(std::max(first.second, second.second) - start, 2 * kQueryTimeOut) << round;

    stopped.continue_();
    const ErrorStatus back = queryStatus(profiler);
    EXPECT_EQ(back.code, 0) << round << " " << back.message;
    EXPECT_EQ(profiler.startAcquisition().code, 0) << round;
    EXPECT_EQ(profiler.stopAcquisition().code, 0) << round;
  }
  EXPECT_EQ(profiler.disconnect().code, 0);
}

// On a stopped device a stop and a disconnect each wait out their time-out, and the connection
// stays open. The application either disconnects again once the device answers, or releases the
// profiler: its destructor tries the stop once more and then closes the connection without
// waiting for the device.
TEST(EmulatorProgramStoppedDevice, AfterAStopAndADisconnectThatTimedOut) {
  ServingProgram program({"--profiler"});
  ASSERT_TRUE(program.serving()) << "no address to serve on";
  for (const bool release : {false, true}) {
    SCOPED_TRACE(release ? "then released" : "then disconnected again");
    testsupport::Watchdog watchdog("stop and disconnect of a stopped device",
                                   std::chrono::seconds(30));
    auto profiler = std::make_unique<Profiler>();
    ASSERT_EQ(profiler->connect(program.address(), kConnectTimeoutMs).code, 0);
    ASSERT_EQ(profiler->startAcquisition().code, 0);
    StoppedProgram stopped(program.running.pid);
    ASSERT_TRUE(stopped.stopped);
    EXPECT_EQ(profiler->stopAcquisition().code, -9);
    EXPECT_EQ(profiler->disconnect().code, -9);
    // Still connected: a request waits for its reply rather than being refused with -1.
    EXPECT_EQ(queryStatus(*profiler).code, -9);
    if (release) {
      watchdog.run([&]() { profiler.reset(); }).get();
      stopped.continue_();
      // The device works for the next connection.
      Profiler next;
      ASSERT_EQ(next.connect(program.address(), kConnectTimeoutMs).code, 0);
      EXPECT_EQ(next.stopAcquisition().code, 0);
      EXPECT_EQ(next.disconnect().code, 0);
    } else {
      stopped.continue_();
      EXPECT_EQ(profiler->disconnect().code, 0);
      EXPECT_EQ(queryStatus(*profiler).code, -1);
    }
  }
}

#endif

}  // namespace
