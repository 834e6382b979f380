// The acquisition callback end to end on the loopback interface: an emulated profiler in
// continuous mode (external trigger) sends batches of 1000 profiles x 4096 points, and the
// library retrieves, decodes and post-processes them on its callback thread and hands them to
// the application. Each iteration measures, against the same emulated device:
//
//   send       the device's own pace: the batch request sent in a loop on the profiler's
//              client, replies received and not decoded (batches per second it can send)
//   callback   batches delivered to the application's callback with noise removal on
//   plain      the same with every post-processing step off: reset, the reads of the
//              parameters, the retrieval and the decode, without the filters
//
// Counters (totals over the iterations; rates are per second, times per batch):
//   send_per_s, delivered_per_s, plain_per_s
//   delivery_to_send   delivered_per_s / send_per_s (goal: at least 0.9)
//   overhead_ms        plain cycle - send period: what a cycle costs outside the filters and the
//                      device (goal: below 10)
//   filters_ms         callback cycle - plain cycle: the noise removal
//   clear_decode_ms    (prebuilt replies only) emptying a batch and decoding the prebuilt reply
//                      into it on this thread, the share of overhead_ms that is the decode
//
// BM_CallbackDelivery's argument is the device's line rate in Hz; 0 measures lines faster than
// the device can send them, so that the send rate is the emulated device's limit (it renders
// each batch of the scene when asked for it). BM_CallbackDeliveryPrebuilt answers every batch
// request with one reply built beforehand (the device's script), so that the send rate is that
// of the transfer over the loopback interface alone and the library's cost per cycle stands out.

#include <benchmark/benchmark.h>
#include <json/value.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "emulator/DeviceEmulator.h"
#include "emulator/ProfileBatchReplyBuilder.h"
#include "emulator/ProfilerDevice.h"
#include "link/CommandPath.h"
#include "link/ProtocolVocabulary.h"
#include "link/ZmqClientImpl.h"
#include "orbisk/Profiler.h"
#include "profiler/ProfileBatchDecoder.h"
#include "profiler/ProfileBatchImpl.h"
#include "profiler/ProfileBatchReply.h"
#include "profiler/ProfilerImpl.h"

namespace vantrel {
namespace orbisk {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 4096;
constexpr int kLines = 1000;
// Batches timed per phase, after one batch that starts the clock.
constexpr int kBatches = 10;
constexpr auto kDeadline = std::chrono::seconds(120);
// A reply holds at least the depth and intensity of every point.
constexpr std::size_t kMinimumReplyBytes = static_cast<std::size_t>(kWidth) * kLines * 3;

double secondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Arrival times of the delivered batches; the callback runs on the library's thread.
class Arrivals {
 public:
  static void record(const ProfileBatch& batch, void* userData) {
    static_cast<Arrivals*>(userData)->add(batch);
  }

  void reset() {
    std::lock_guard<std::mutex> lock(mutex);
    times.clear();
    failures = 0;
  }

  // Seconds from the first delivery to the count-th after it; negative when they did not come
  // in time or a batch was not a whole, successful one.
  double waitForBatches(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    const bool arrived = changed.wait_for(
        lock, kDeadline, [&]() { return static_cast<int>(times.size()) > count || failures > 0; });
    if (!arrived || failures > 0) return -1;
    return secondsBetween(times.front(), times[static_cast<std::size_t>(count)]);
  }

 private:
  void add(const ProfileBatch& batch) {
    const Clock::time_point now = Clock::now();
    const bool whole = batch.getErrorStatus().code == ErrorStatus::STATUS_SUCCESS &&
                       batch.height() == static_cast<std::size_t>(kLines) &&
                       batch.validHeight() == static_cast<std::size_t>(kLines);
    std::lock_guard<std::mutex> lock(mutex);
    times.push_back(now);
    if (!whole) ++failures;
    changed.notify_all();
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Clock::time_point> times;
  int failures = 0;
};

class CallbackBench {
 public:
  CallbackBench(double lineRateHz, bool prebuilt)
      : device(orbisk_emulator::DeviceEmulator::startOnFreeAddress("127.0.16.")) {
    if (!device) return;
    orbisk_emulator::ProfilerProfile profile;
    profile.dataPointsPerProfile = kWidth;
    profile.scanLineCount = kLines;
    profile.triggerSource = 1;
    profile.lineRateHz = lineRateHz > 0 ? lineRateHz : 1e9;
    // The scene's features spread over the wider profile.
    profile.xResolution = 0.025;
    profilerDevice = std::make_unique<orbisk_emulator::ProfilerDevice>(*device, profile);
    if (prebuilt) {
      prebuiltReply = orbisk_emulator::buildProfileBatchReply(profilerDevice->linesOf(0, kLines),
                                                              orbisk_emulator::profileReplyJson(3));
    }
    impl().client->setHostAddressLookup([]() { return std::string(); });
  }
  ~CallbackBench() {
    if (impl().isConnected()) profiler.disconnect();
    if (device) device->stop();
  }

  ProfilerImpl& impl() { return *ProfilerAccess::impl(profiler); }

  // An empty text when ready, else what failed.
  std::string prepare() {
    if (!device) return "no free address in 127.0.16.x";
    if (profiler.connect(device->address(), 3000).code != 0) return "connect failed";
    if (profiler.registerAcquisitionCallback(Arrivals::record, &arrivals).code != 0) {
      return "registration failed";
    }
    return std::string();
  }

  // Seconds for kBatches raw batch requests after a first one; negative on a failed exchange.
  // The device's acquisition is started and stopped by command, past the profiler, whose start
  // would also set its callback thread running.
  double sendSeconds() {
    queuePrebuiltReplies();
    if (!deviceCommand(vocab::kCmdAcquisitionStart, vocab::kAcquisitionStart)) return -1;
    const std::string request = buildProfileBatchRequest();
    Clock::time_point first;
    double seconds = -1;
    for (int i = 0; i <= kBatches; ++i) {
      RequestOutcome outcome;
      const auto reply = impl().client->requestReplyMessage(request, true, 10000, outcome);
      if (reply->size() < kMinimumReplyBytes) break;
      if (i == 0) first = Clock::now();
      if (i == kBatches) seconds = secondsBetween(first, Clock::now());
    }
    if (!deviceCommand(vocab::kCmdAcquisitionStop, vocab::kAcquisitionStop)) return -1;
    return seconds;
  }

  // Seconds to empty a batch and decode the prebuilt reply into it, kBatches times.
  double clearAndDecodeSeconds() {
    ProfileBatchImpl batch(kWidth);
    decodeProfileBatch(prebuiltReply, batch);  // storage for the refills
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kBatches; ++i) {
      batch.clear();
      decodeProfileBatch(prebuiltReply, batch);
      benchmark::DoNotOptimize(batch.depth.data());
    }
    return secondsBetween(start, Clock::now());
  }

  bool prebuilt() const { return !prebuiltReply.empty(); }

  double callbackSeconds(bool noiseRemoval) {
    profilerDevice->parameters().setValue("EnableNoiseRemoval", noiseRemoval);
    arrivals.reset();
    queuePrebuiltReplies();
    if (profiler.startAcquisition().code != 0) return -1;
    const double seconds = arrivals.waitForBatches(kBatches);
    profiler.stopAcquisition();
    return seconds;
  }

 private:
  // The replies of one phase, ahead of the device's own batches.
  void queuePrebuiltReplies() {
    if (prebuiltReply.empty()) return;
    for (int i = 0; i <= kBatches; ++i) {
      orbisk_emulator::ScriptedReply reply;
      reply.raw = prebuiltReply;
      profilerDevice->queueReply(std::move(reply));
    }
  }

  bool deviceCommand(const char* name, const char* replyMember) {
    Json::Value request(Json::objectValue);
    request[vocab::kCmd] = name;
    return executeCommand(impl().client, request, replyMember).code == 0;
  }

  std::unique_ptr<orbisk_emulator::DeviceEmulator> device;
  std::unique_ptr<orbisk_emulator::ProfilerDevice> profilerDevice;
  std::string prebuiltReply;  // empty unless the replies are built beforehand
  Profiler profiler;
  Arrivals arrivals;
};

void measureDelivery(benchmark::State& state, CallbackBench& bench) {
  const std::string failure = bench.prepare();
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return;
  }
  double send = 0;
  double callback = 0;
  double plain = 0;
  double clearAndDecode = 0;
  for (auto _ : state) {
    // The three phases alternate within each iteration, so that a change of the machine's load
    // falls on all three alike.
    const double s = bench.sendSeconds();
    const double c = bench.callbackSeconds(true);
    const double p = bench.callbackSeconds(false);
    if (s <= 0 || c <= 0 || p <= 0) {
      state.SkipWithError("a phase failed or delivered a batch that was not whole");
      return;
    }
    send += s;
    callback += c;
    plain += p;
    if (bench.prebuilt()) clearAndDecode += bench.clearAndDecodeSeconds();
  }
  const double batches = static_cast<double>(state.iterations()) * kBatches;
  state.counters["send_per_s"] = batches / send;
  state.counters["delivered_per_s"] = batches / callback;
  state.counters["plain_per_s"] = batches / plain;
  state.counters["delivery_to_send"] = send / callback;
  state.counters["overhead_ms"] = 1000 * (plain - send) / batches;
  state.counters["filters_ms"] = 1000 * (callback - plain) / batches;
  if (bench.prebuilt()) state.counters["clear_decode_ms"] = 1000 * clearAndDecode / batches;
}

void BM_CallbackDelivery(benchmark::State& state) {
  CallbackBench bench(static_cast<double>(state.range(0)), false);
  measureDelivery(state, bench);
}
BENCHMARK(BM_CallbackDelivery)
    ->ArgName("line_rate_hz")
    ->Arg(0)
    ->Arg(10000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CallbackDeliveryPrebuilt(benchmark::State& state) {
  CallbackBench bench(0, true);
  measureDelivery(state, bench);
}
BENCHMARK(BM_CallbackDeliveryPrebuilt)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orbisk
}  // namespace vantrel

BENCHMARK_MAIN();
