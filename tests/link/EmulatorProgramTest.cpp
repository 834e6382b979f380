// The standalone orbisk-emulator serves a client until it is sent SIGINT or SIGTERM.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "link/LinkTestSupport.h"

extern char** environ;

namespace {

#ifdef ORBISK_EMULATOR_PROGRAM

// The program running on one address, with its standard output on a pipe.
struct RunningProgram {
  pid_t pid = -1;
  int output = -1;
};

// Starts the program the way a shell starts a background job (with SIGINT ignored; a blocked
// signal still stays pending for its sigwait).
RunningProgram startProgram(std::vector<std::string> options) {
  RunningProgram running;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return running;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  std::string program = ORBISK_EMULATOR_PROGRAM;
  std::vector<char*> argv{program.data()};
  for (std::string& option : options) argv.push_back(option.data());
  argv.push_back(nullptr);
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &previous);
  const int spawned =
      posix_spawn(&running.pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  sigaction(SIGINT, &previous, nullptr);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    running.pid = -1;
    return running;
  }
  running.output = pipeEnds[0];
  return running;
}

RunningProgram startProgram(const std::string& address) {
  return startProgram(std::vector<std::string>{"--address", address});
}

// Reads the program's output until it says it serves (true) or ends (false).
bool waitUntilServing(const RunningProgram& running, std::string* output = nullptr) {
  std::string text;
  char buffer[256];
  pollfd item{running.output, POLLIN, 0};
  while (text.find("serving") == std::string::npos) {
    if (poll(&item, 1, 10000) <= 0) return false;
    const ssize_t count = read(running.output, buffer, sizeof(buffer));
    if (count <= 0) return false;
    text.append(buffer, static_cast<size_t>(count));
  }
  // The rest of the line: the endpoint.
  while (text.find('\n', text.find("serving")) == std::string::npos) {
    if (poll(&item, 1, 10000) <= 0) return false;
    const ssize_t count = read(running.output, buffer, sizeof(buffer));
    if (count <= 0) return false;
    text.append(buffer, static_cast<size_t>(count));
  }
  if (output) *output = text;
  return true;
}

int stopProgram(RunningProgram& running, int signal) {
  kill(running.pid, signal);
  int status = 0;
  const bool ended = waitpid(running.pid, &status, 0) == running.pid;
  close(running.output);
  if (!ended) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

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
  ASSERT_TRUE(waitUntilServing(running, &output));
  const std::string marker = "serving tcp://127.0.0.1:";
  const size_t at = output.find(marker);
  ASSERT_NE(at, std::string::npos) << output;
  const int port = std::atoi(output.c_str() + at + marker.size());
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
