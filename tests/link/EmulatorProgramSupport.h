#pragma once

// Runs the standalone orbisk-emulator program for a test: started the way a shell starts a
// background job, with its standard output on a pipe, on a loopback address reserved for the
// test while it serves.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "link/LinkTestSupport.h"

extern char** environ;

namespace programtest {

#ifdef ORBISK_EMULATOR_PROGRAM

// The program running, with its standard output on a pipe.
struct RunningProgram {
  pid_t pid = -1;
  int output = -1;
};

// Starts the program with these arguments (with SIGINT ignored, as for a background job; a
// blocked signal still stays pending for its sigwait).
inline RunningProgram startProgram(const std::vector<std::string>& arguments) {
  RunningProgram running;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return running;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  std::vector<std::string> texts{ORBISK_EMULATOR_PROGRAM};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &previous);
  const int spawned =
      posix_spawn(&running.pid, texts[0].c_str(), &actions, nullptr, argv.data(), environ);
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

inline RunningProgram startProgram(const std::string& address) {
  return startProgram(std::vector<std::string>{"--address", address});
}

// Reads the program's output until `text` appears (true), the output ends or 10 s pass
// without output (false). What was read is appended to `output`.
inline bool readUntil(const RunningProgram& running, const std::string& text, std::string& output) {
  char buffer[256];
  pollfd item{running.output, POLLIN, 0};
  while (output.find(text) == std::string::npos) {
    if (poll(&item, 1, 10000) <= 0) return false;
    const ssize_t count = read(running.output, buffer, sizeof(buffer));
    if (count <= 0) return false;
    output.append(buffer, static_cast<size_t>(count));
  }
  return true;
}

// Reads the program's output until it ends (true) or 10 s pass without output (false).
inline bool readToEnd(const RunningProgram& running, std::string& output) {
  char buffer[256];
  pollfd item{running.output, POLLIN, 0};
  while (true) {
    if (poll(&item, 1, 10000) <= 0) return false;
    const ssize_t count = read(running.output, buffer, sizeof(buffer));
    if (count < 0) return false;
    if (count == 0) return true;
    output.append(buffer, static_cast<size_t>(count));
  }
}

// Reads the program's output until it says it serves (true) or ends (false).
inline bool waitUntilServing(const RunningProgram& running) {
  std::string output;
  return readUntil(running, "serving", output);
}

// The program's exit status (128 + signal when a signal ended it), -1 when it cannot be waited
// for.
inline int waitForExit(RunningProgram& running) {
  int status = 0;
  const bool ended = waitpid(running.pid, &status, 0) == running.pid;
  close(running.output);
  running.pid = -1;
  if (!ended) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Stops the program with SIGSTOP and returns once every one of its threads has stopped (true),
// or false after 10 s. The signal alone is not enough: the kernel stops the other threads only
// when the one it woke runs, and on a loaded machine the program's network thread may answer a
// request or two before that.
inline bool stopWholeProgram(pid_t pid) {
  if (kill(pid, SIGSTOP) != 0) return false;
  for (int waited = 0; waited < 10000; ++waited) {
    int status = 0;
    const pid_t reported = waitpid(pid, &status, WUNTRACED | WNOHANG);
    if (reported == pid && WIFSTOPPED(status)) return true;
    if (reported < 0) return false;
    usleep(1000);
  }
  return false;
}

inline int stopProgram(RunningProgram& running, int signal) {
  kill(running.pid, signal);
  return waitForExit(running);
}

// Everything the program writes to standard output until it exits, and its exit status.
inline int runToExit(const std::vector<std::string>& arguments, std::string& output) {
  RunningProgram running = startProgram(arguments);
  if (running.pid <= 0) return -1;
  const bool ended = readToEnd(running, output);
  const int status = waitForExit(running);
  return ended ? status : -1;
}

// The program serving on the first free address in 127.0.1.x, with `mode` before its address
// ({"--profiler"} for a laser profiler; none for a camera), stopped with SIGTERM when this
// object goes.
struct ServingProgram {
  explicit ServingProgram(const std::vector<std::string>& mode = {}) {
    reservation = orbisk_emulator::AddressReservation::reserveFree(
        "127.0.1.", 10, 250, linktest::kCommandPort, [this, &mode](const std::string& address) {
          std::vector<std::string> arguments = mode;
          arguments.insert(arguments.end(), {"--address", address});
          running = startProgram(arguments);
          if (running.pid <= 0) return false;
          if (waitUntilServing(running)) return true;
          stopProgram(running, SIGTERM);
          return false;
        });
  }
  ~ServingProgram() {
    if (running.pid > 0) stopProgram(running, SIGTERM);
  }
  ServingProgram(const ServingProgram&) = delete;
  ServingProgram& operator=(const ServingProgram&) = delete;

  bool serving() const { return reservation != nullptr; }
  std::string address() const { return reservation ? reservation->address() : std::string(); }

  RunningProgram running;
  std::unique_ptr<orbisk_emulator::AddressReservation> reservation;
};

#endif

}  // namespace programtest
