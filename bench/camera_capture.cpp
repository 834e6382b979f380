// The library's share of a capture from the emulated camera over loopback: a 5 MP (2448 x 2048)
// depth map, and a 5 MP colour image plus depth map. A first capture records the requests the
// capture sends (the capture requests and the settings it reads). Each iteration then sends those
// requests raw (replies received into their messages, nothing copied or decoded: the transfer,
// the baseline) and runs the capture through Camera (transfer, reply decoding and frame filling).
// Counters:
//   transfer_ms  the raw round trips, fastest iteration
//   capture_ms   the capture through Camera, fastest iteration
//   decode_ms    capture_ms - transfer_ms: what the library adds from reply to decoded frame
//   decode_to_transfer  decode_ms / transfer_ms (goal: below 0.1)
//
// BM_Decode2DAnd3D_5MP times the decoding alone, from the two received replies to filled frames
// (fastest of the iterations), against the transfer of the 2D + 3D capture (its raw round trips,
// fastest of ten) and a parallel copy of the frames' bytes (colour image and depth map) into new
// memory (fastest of ten):
//   decode_to_transfer  decode / transfer: the decode share of the capture (goal: below 0.1)
//   fresh_copy_ratio    copy into new heap memory / decode (pages faulted 4 KiB at a time)
//   huge_copy_ratio     copy into new memory taken as the library takes it / decode
// Subtracting two timings of a whole capture, as the capture benchmarks do, carries the noise
// of both; on a loaded machine this direct measurement is the steadier figure.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "camera/CameraImpl.h"
#include "camera/CaptureReply.h"
#include "camera/FrameImpl.h"
#include "emulator/CameraDevice.h"
#include "emulator/DeviceEmulator.h"
#include "link/Heartbeat.h"
#include "orbisk/Camera.h"

namespace vantrel {
namespace orbisk {
namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned kTimeoutMs = 30000;

using bench::secondsSince;

// One emulated 5 MP camera and a connected Camera, per benchmark.
struct Rig {
  explicit Rig(const std::string& address) : device(address), cameraDevice(device, profile()) {
    ready = device.start();
    CameraAccess::impl(camera)->client->setHostAddressLookup([]() { return std::string(); });
    ready = ready && camera.connect(address, 5000).code == 0;
  }
  ~Rig() {
    camera.disconnect();
    device.stop();
  }
  static orbisk_emulator::CameraProfile profile() {
    orbisk_emulator::CameraProfile p;
    p.width = 2448;
    p.height = 2048;
    return p;
  }
  // The raw reply to one request; empty when none came.
  std::shared_ptr<const ReceivedMessage> reply(const std::string& request) {
    RequestOutcome outcome;
    return CameraAccess::impl(camera)->client->requestReplyMessage(request, true, kTimeoutMs,
                                                                   outcome);
  }
  std::shared_ptr<const ReceivedMessage> reply(int imageType) {
    return reply(captureRequestText(imageType));
  }
  // The raw round trips of the requests; false when one got no reply.
  bool transfer(const std::vector<std::string>& requests) {
    for (const std::string& request : requests) {
      const std::shared_ptr<const ReceivedMessage> received = reply(request);
      benchmark::DoNotOptimize(received->bytes().data());
      if (received->empty()) return false;
    }
    return true;
  }
  // The requests that capture sends, as the device received them (heartbeats left out).
  template <typename Capture>
  std::vector<std::string> requestsOf(Capture capture) {
    device.clearRequests();
    if (capture().code != 0) return {};
    std::vector<std::string> requests;
    for (const orbisk_emulator::LoggedRequest& logged : device.requests()) {
      if (logged.bytes != heartbeatRequest()) requests.push_back(logged.bytes);
    }
    return requests;
  }

  orbisk_emulator::DeviceEmulator device;
  orbisk_emulator::CameraDevice cameraDevice;
  Camera camera;
  bool ready = false;
};

// Transfer and capture alternate, and each is taken at its fastest iteration: on a shared
// machine the fastest round is the least disturbed one, and sums of disturbed rounds could
// even make the capture look faster than its own transfer.
template <typename Capture>
void measure(benchmark::State& state, Rig& rig, Capture capture) {
  const std::vector<std::string> requests =
      rig.ready ? rig.requestsOf(capture) : std::vector<std::string>();
  if (requests.empty()) {
    state.SkipWithError("the emulated camera is not reachable or the capture failed");
    return;
  }
  double transferSeconds = 1e300;
  double captureSeconds = 1e300;
  for (auto _ : state) {
    auto start = Clock::now();
    if (!rig.transfer(requests)) {
      state.SkipWithError("raw request failed");
      return;
    }
    transferSeconds = std::min(transferSeconds, secondsSince(start));
    start = Clock::now();
    if (capture().code != 0) {
      state.SkipWithError("capture failed");
      return;
    }
    captureSeconds = std::min(captureSeconds, secondsSince(start));
  }
  const double transferMs = transferSeconds * 1000;
  const double captureMs = captureSeconds * 1000;
  state.counters["requests"] = static_cast<double>(requests.size());
  state.counters["transfer_ms"] = transferMs;
  state.counters["capture_ms"] = captureMs;
  state.counters["decode_ms"] = captureMs - transferMs;
  state.counters["decode_to_transfer"] = (captureMs - transferMs) / transferMs;
}

void BM_Capture3D_5MP(benchmark::State& state) {
  Rig rig("127.0.9.40");
  Frame3D frame;
  measure(state, rig, [&]() { return rig.camera.capture3D(frame, kTimeoutMs); });
}
BENCHMARK(BM_Capture3D_5MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Capture2DAnd3D_5MP(benchmark::State& state) {
  Rig rig("127.0.9.41");
  Frame2DAnd3D frame;
  measure(state, rig, [&]() { return rig.camera.capture2DAnd3D(frame, kTimeoutMs); });
}
BENCHMARK(BM_Capture2DAnd3D_5MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Decode2DAnd3D_5MP(benchmark::State& state) {
  Rig rig("127.0.9.42");
  if (!rig.ready) {
    state.SkipWithError("the emulated camera is not reachable");
    return;
  }
  Frame2DAnd3D captured;
  const std::vector<std::string> requests =
      rig.requestsOf([&]() { return rig.camera.capture2DAnd3D(captured, kTimeoutMs); });
  if (requests.empty()) {
    state.SkipWithError("capture failed");
    return;
  }
  double transferSeconds = 1e300;
  for (int i = 0; i < 10; ++i) {
    const auto start = Clock::now();
    if (!rig.transfer(requests)) {
      state.SkipWithError("raw request failed");
      return;
    }
    transferSeconds = std::min(transferSeconds, secondsSince(start));
  }
  const std::shared_ptr<const ReceivedMessage> reply2D = rig.reply(kImageType2D);
  const std::shared_ptr<const ReceivedMessage> replyDepth = rig.reply(kImageTypeDepth);
  const LensIntrinsics lens = bench::sceneLens();
  // What capture2DAnd3D does between receiving its two replies and handing out the frame.
  auto decode = [&]() {
    std::vector<ImageBlock> blocks2D(1), blocksDepth(1);
    CaptureReplyInfo info;
    Frame2DImpl frame2D;
    Frame3DImpl frame3D;
    if (decodeCaptureReply(reply2D, blocks2D, true, info).code != 0 ||
        decodeCaptureReply(replyDepth, blocksDepth, true, info).code != 0) {
      return false;
    }
    frame2D.setImage(blocks2D[0]);
    frame3D.setDepth(blocksDepth[0], lens, CoordinateUnit::Millimeter);
    benchmark::DoNotOptimize(frame2D.colorImage.data());
    benchmark::DoNotOptimize(frame3D.depthMap.data());
    return !frame2D.colorImage.isEmpty() && !frame3D.depthMap.isEmpty();
  };
  if (!decode()) {
    state.SkipWithError("the replies do not decode to a colour image and a depth map");
    return;
  }
  const std::size_t pixels = 2448 * 2048;
  bench::ParallelCopy copy(pixels * (sizeof(ColorBGR) + sizeof(PointZ)));
  const double freshCopySeconds = bench::fastestSeconds([&] { copy.runIntoFresh(); }, 10);
  const double hugeCopySeconds = bench::fastestSeconds([&] { copy.runIntoFreshHugePages(); }, 10);
  double ownSeconds = 1e300;
  for (auto _ : state) ownSeconds = std::min(ownSeconds, bench::fastestSeconds(decode, 1));
  state.counters["ms"] = ownSeconds * 1e3;
  state.counters["transfer_ms"] = transferSeconds * 1e3;
  state.counters["decode_to_transfer"] = ownSeconds / transferSeconds;
  state.counters["fresh_copy_ms"] = freshCopySeconds * 1e3;
  state.counters["huge_copy_ms"] = hugeCopySeconds * 1e3;
  state.counters["fresh_copy_ratio"] = freshCopySeconds / ownSeconds;
  state.counters["huge_copy_ratio"] = hugeCopySeconds / ownSeconds;
}
BENCHMARK(BM_Decode2DAnd3D_5MP)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace orbisk
}  // namespace vantrel

BENCHMARK_MAIN();
