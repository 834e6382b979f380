// The standalone orbisk-emulator serves a client until it is sent SIGINT or SIGTERM.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "link/LinkTestSupport.h"

extern char** environ;

namespace {

#ifdef ORBISK_EMULATOR_PROGRAM

// Runs the program on `address`; its process id, or -1.
pid_t startProgram(const std::string& address) {
  std::string program = ORBISK_EMULATOR_PROGRAM;
  std::string addressOption = "--address";
  std::string addressValue = address;
  char* argv[] = {program.data(), addressOption.data(), addressValue.data(), nullptr};
  // Started the way a shell starts a background program: with SIGINT ignored. A blocked signal
  // stays pending for sigwait even so.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &previous);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  sigaction(SIGINT, &previous, nullptr);
  return spawned == 0 ? pid : -1;
}

int stopProgram(pid_t pid, int signal) {
  kill(pid, signal);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(EmulatorProgram, ServesUntilSignalled) {
  for (int signal : {SIGINT, SIGTERM}) {
    // Find a free address by starting (and stopping) an in-process device there first.
    std::string address;
    {
      auto probe = linktest::startDevice();
      ASSERT_TRUE(probe) << "no free loopback address";
      address = probe->address();
    }
    const pid_t pid = startProgram(address);
    ASSERT_GT(pid, 0);
    auto client = linktest::connectedClient(address);
    ASSERT_TRUE(client);
    // The program needs a moment to bind; requests before that time out.
    EXPECT_TRUE(linktest::waitUntil([&]() {
      return !client->requestReplyString("{\"cmd\":\"GetCameraInfo\"}", false, 1000).empty();
    })) << "signal "
        << signal;
    EXPECT_EQ(stopProgram(pid, signal), 0) << "signal " << signal;
  }
}

#endif

}  // namespace
