// A device that stops answering during callback acquisition, on a machine whose every core is
// busy: how long a status read, a stop and a disconnect take, against the bound the profiler's
// header gives for a stalled device, "CallbackRetrievalTimeout" + 3.5 s.
//
// The emulated profiler runs in a process of its own (forked before any thread starts), free
// running at 5000 lines/s; a stall is that process stopped with SIGSTOP, as a hung controller
// whose network stack still acknowledges, and ended with SIGCONT. One busy thread per core
// competes with the library's threads for the whole run. Each stall, at a random moment of the
// callback cycle:
//
//   status       getProfilerStatus, started together with the stop
//   stop         stopAcquisition (-9: the device does not answer)
//   disconnect   disconnect() after that stop (-9 again; the connection stays open)
//
// then the device goes on, the stop is repeated until it is answered and acquisition starts
// anew. Counters: the longest of each in seconds, the bound, and over_bound, the calls that took
// longer (goal: 0). Every stall's figures are printed as well.
//
//   bench_profiler_stall [--stalls=30] [--budget-ms=5000] [Google Benchmark flags]

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "emulator/DeviceEmulator.h"
#include "emulator/ProfilerDevice.h"
#include "orbisk/Profiler.h"
#include "profiler/ProfilerImpl.h"

namespace vantrel {
namespace orbisk {
namespace {

using Clock = std::chrono::steady_clock;

int gStalls = 30;
int gBudgetMs = 5000;
pid_t gDevice = -1;
std::string gAddress;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Serves the emulated profiler until SIGTERM; runs in the forked child.
[[noreturn]] void serveDevice(int reportFd) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  orbisk_emulator::ProfilerProfile profile;
  profile.triggerSource = 1;
  profile.lineRateHz = 5000;
  auto device = orbisk_emulator::DeviceEmulator::startOnFreeAddress("127.0.38.");
  std::string address = device ? device->address() : std::string();
  std::unique_ptr<orbisk_emulator::ProfilerDevice> profiler;
  if (device) {
    device->setRequestLogBound(0, 0);
    profiler = std::make_unique<orbisk_emulator::ProfilerDevice>(*device, profile);
    profiler->parameters().setValue("CallbackRetrievalTimeout", gBudgetMs);
  }
  address.push_back('\n');
  if (write(reportFd, address.data(), address.size()) < 0) _exit(2);
  close(reportFd);
  int received = 0;
  sigwait(&signals, &received);
  if (device) device->stop();
  _exit(0);
}

// One busy thread per core until destroyed.
class CoreLoad {
 public:
  CoreLoad() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
      threads.emplace_back([this]() {
        volatile uint64_t spin = 0;
        while (running.load(std::memory_order_relaxed)) spin = spin + 1;
      });
    }
  }
  ~CoreLoad() {
    running.store(false);
    for (std::thread& thread : threads) thread.join();
  }
  std::size_t size() const { return threads.size(); }

 private:
  std::atomic<bool> running{true};
  std::vector<std::thread> threads;
};

std::atomic<long> gBatches{0};
void countBatch(const ProfileBatch&, void*) { gBatches.fetch_add(1); }

struct Timed {
  int code = 0;
  double seconds = 0;
};

template <typename Call>
Timed timed(Call call) {
  const auto start = Clock::now();
  Timed result;
  result.code = call().code;
  result.seconds = secondsSince(start);
  return result;
}

void BM_StalledDeviceUnderLoad(benchmark::State& state) {
  const double bound = gBudgetMs / 1000.0 + 3.5;
  double longestStatus = 0;
  double longestStop = 0;
  double longestDisconnect = 0;
  int overBound = 0;
  int stallsDone = 0;
  for (auto _ : state) {
    Profiler profiler;
    ProfilerAccess::impl(profiler)->client->setHostAddressLookup([]() { return std::string(); });
    if (profiler.connect(gAddress, 3000).code != 0) {
      state.SkipWithError("cannot connect to the emulated profiler");
      return;
    }
    profiler.currentUserSet().setEnumValue("DataAcquisitionTriggerSource", "External");
    if (profiler.registerAcquisitionCallback(&countBatch, nullptr).code != 0) {
      state.SkipWithError("cannot register the callback");
      return;
    }
    std::mt19937 random(38);
    const CoreLoad load;
    std::printf("%zu busy threads; budget %d ms; bound %.1f s\n", load.size(), gBudgetMs, bound);
    for (int stall = 0; stall < gStalls; ++stall) {
      if (profiler.startAcquisition().code != 0) {
        state.SkipWithError("startAcquisition failed");
        return;
      }
      // A random moment of the callback cycle: batches flow, then the device stops.
      std::this_thread::sleep_for(std::chrono::milliseconds(200 + random() % 1500));
      kill(gDevice, SIGSTOP);
      // The stall begins when every thread of the device has stopped, not when the signal is sent.
      int waitStatus = 0;
      waitpid(gDevice, &waitStatus, WUNTRACED);
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % (gBudgetMs / 2)));
      auto status = std::async(std::launch::async, [&]() {
        ProfilerStatus out;
        return timed([&]() { return profiler.getProfilerStatus(out); });
      });
      const Timed stop = timed([&]() { return profiler.stopAcquisition(); });
      const Timed read = status.get();
      const Timed disconnect = timed([&]() { return profiler.disconnect(); });
      kill(gDevice, SIGCONT);
      std::printf(
          "stall %2d: status %3d %6.3f s  stop %3d %6.3f s  disconnect %3d %6.3f s%s\n", stall,
          read.code, read.seconds, stop.code, stop.seconds, disconnect.code, disconnect.seconds,
          std::max({read.seconds, stop.seconds, disconnect.seconds}) > bound ? "  OVER" : "");
      std::fflush(stdout);
      longestStatus = std::max(longestStatus, read.seconds);
      longestStop = std::max(longestStop, stop.seconds);
      longestDisconnect = std::max(longestDisconnect, disconnect.seconds);
      for (double seconds : {read.seconds, stop.seconds, disconnect.seconds}) {
        if (seconds > bound) ++overBound;
      }
      ++stallsDone;
      // The device is back: a disconnect that returned 0 closed the connection, otherwise the
      // stop is repeated until it is answered.
      if (disconnect.code == 0) {
        if (profiler.connect(gAddress, 3000).code != 0) {
          state.SkipWithError("cannot reconnect after the stall");
          return;
        }
        continue;
      }
      bool stopped = false;
      for (int attempt = 0; attempt < 20 && !stopped; ++attempt) {
        stopped = profiler.stopAcquisition().code == 0;
      }
      if (!stopped) {
        state.SkipWithError("the device did not answer after the stall");
        return;
      }
    }
    profiler.stopAcquisition();
    profiler.disconnect();
  }
  state.counters["stalls"] = stallsDone;
  state.counters["bound_s"] = bound;
  state.counters["longest_status_s"] = longestStatus;
  state.counters["longest_stop_s"] = longestStop;
  state.counters["longest_disconnect_s"] = longestDisconnect;
  state.counters["over_bound"] = overBound;
  state.counters["batches"] = static_cast<double>(gBatches.load());
}
BENCHMARK(BM_StalledDeviceUnderLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace orbisk
}  // namespace vantrel

int main(int argc, char** argv) {
  using namespace vantrel::orbisk;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--stalls=", 9) == 0) {
      gStalls = std::atoi(argv[i] + 9);
    } else if (std::strncmp(argv[i], "--budget-ms=", 12) == 0) {
      gBudgetMs = std::atoi(argv[i] + 12);
    } else {
      rest.push_back(argv[i]);
    }
  }
  // The device's process is forked before this one starts a thread.
  int report[2];
  if (pipe(report) != 0) return 1;
  gDevice = fork();
  if (gDevice < 0) return 1;
  if (gDevice == 0) {
    close(report[0]);
    serveDevice(report[1]);
  }
  close(report[1]);
  char buffer[64] = {};
  std::size_t length = 0;
  while (length < sizeof(buffer) - 1) {
    const ssize_t got = read(report[0], buffer + length, 1);
    if (got <= 0 || buffer[length] == '\n') break;
    ++length;
  }
  buffer[length] = '\0';
  close(report[0]);
  gAddress = buffer;
  int result = 0;
  if (gAddress.empty()) {
    std::fprintf(stderr, "no free loopback address for the emulated profiler\n");
    result = 1;
  } else {
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  kill(gDevice, SIGCONT);
  kill(gDevice, SIGTERM);
  waitpid(gDevice, nullptr, 0);
  return result;
}
