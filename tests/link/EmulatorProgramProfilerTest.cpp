// The standalone orbisk-emulator started as a laser profiler (--profiler), as the profiler
// example meets it: connect, read, acquire one polled batch, disconnect.

#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>

#include "link/EmulatorProgramSupport.h"
#include "orbisk/orbisk.h"

namespace {

#ifdef ORBISK_EMULATOR_PROGRAM

using vantrel::orbisk::ProfileBatch;
using vantrel::orbisk::Profiler;
using vantrel::orbisk::ProfilerInfo;

TEST(EmulatorProgramProfiler, ServesAPolledBatchOfTheBeltScene) {
  programtest::RunningProgram running;
  auto reservation = orbisk_emulator::AddressReservation::reserveFree(
      "127.0.1.", 10, 250, linktest::kCommandPort, [&running](const std::string& address) {
        running = programtest::startProgram({"--profiler", "--address", address});
        if (running.pid <= 0) return false;
        if (programtest::waitUntilServing(running)) return true;
        programtest::stopProgram(running, SIGTERM);
        return false;
      });
  ASSERT_TRUE(reservation) << "no address to serve on";
  {
    Profiler profiler;
    ASSERT_EQ(profiler.connect(reservation->address(), 5000).code, 0);
    ProfilerInfo info;
    ASSERT_EQ(profiler.getProfilerInfo(info).code, 0);
    EXPECT_EQ(info.model, "Orbisk ZERV-4180");
    ASSERT_EQ(profiler.startAcquisition().code, 0);
    ASSERT_EQ(profiler.triggerSoftware().code, 0);
    ProfileBatch batch(1280);
    ASSERT_EQ(profiler.retrieveBatchData(batch, 10000).code, 0);
    EXPECT_EQ(batch.height(), 400u);
    EXPECT_EQ(batch.validHeight(), 400u);
    EXPECT_EQ(profiler.disconnect().code, 0);
  }
  EXPECT_EQ(programtest::stopProgram(running, SIGTERM), 0);
}

#endif

}  // namespace
