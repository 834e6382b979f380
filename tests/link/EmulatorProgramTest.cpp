// The standalone orbisk-emulator serves a client until it is sent SIGINT or SIGTERM.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "link/EmulatorProgramSupport.h"
#include "link/LinkTestSupport.h"

namespace {

#ifdef ORBISK_EMULATOR_PROGRAM

using programtest::RunningProgram;
using programtest::startProgram;
using programtest::stopProgram;
using programtest::waitUntilServing;

TEST(EmulatorProgram, ServesUntilSignalled) {
  for (int signal : {SIGINT, SIGTERM}) {
    // The address stays reserved for this test while the program serves it; an address whose
    // port someone else holds makes the program give up, and the next one is tried.
    RunningProgram running;
    auto reservation = orbisk_emulator::AddressReservation::reserveFree(
        "127.0.1.", 10, 250, linktest::kCommandPort, [&running](const std::string& address) {
          running = startProgram(address);
          if (running.pid <= 0) return false;
          if (waitUntilServing(running)) return true;
          stopProgram(running, SIGTERM);
          return false;
        });
    ASSERT_TRUE(reservation) << "no address to serve on";
    auto client = linktest::connectedClient(reservation->address());
    ASSERT_TRUE(client);
    EXPECT_FALSE(client->requestReplyString("{\"cmd\":\"GetCameraInfo\"}", false, 1000).empty())
        << "signal " << signal;
    EXPECT_EQ(stopProgram(running, signal), 0) << "signal " << signal;
  }
}

TEST(EmulatorProgram, LegacyModeServesOnAFreePortItReports) {
  RunningProgram running = startProgram(std::vector<std::string>{"--legacy", "profiler"});
  ASSERT_GT(running.pid, 0);
  std::string output;
  const std::string marker = "serving tcp://127.0.0.1:";
  ASSERT_TRUE(programtest::readUntil(running, marker, output));
  output.erase(0, output.find(marker));
  ASSERT_TRUE(programtest::readUntil(running, "\n", output)) << "the rest of the line";
  const int port = std::atoi(output.c_str() + marker.size());
  ASSERT_GT(port, 0) << output;
  vantrel::ZmqClientImpl client;
  std::string error;
  ASSERT_TRUE(client.connect("127.0.0.1", 1000, error, static_cast<unsigned short>(port)));
  const std::string reply =
      client.requestReplyString("{\"cmd\":\"GetEncoderPulseCount\"}", false, 1000);
  EXPECT_NE(reply.find("encoderPulseCount"), std::string::npos) << reply;
  EXPECT_EQ(stopProgram(running, SIGTERM), 0);
}

#endif

}  // namespace
