// The library's share of a capture from the emulated camera over loopback: a 5 MP (2448 x 2048)
// depth map, and a 5 MP colour image plus depth map. Each iteration first sends the same capture
// request(s) raw (reply received, nothing decoded: the transfer, the baseline) and then runs the
// capture through Camera (transfer, reply decoding and frame filling). Counters:
//   transfer_ms  the raw round trip(s), per iteration
//   capture_ms   the capture through Camera, per iteration
//   decode_ms    capture_ms - transfer_ms: what the library adds from reply to decoded frame
//   decode_to_transfer  decode_ms / transfer_ms (goal: below 1)

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "camera/CameraImpl.h"
#include "camera/CaptureReply.h"
#include "emulator/CameraDevice.h"
#include "emulator/DeviceEmulator.h"
#include "orbisk/Camera.h"

namespace vantrel {
namespace orbisk {
namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned kTimeoutMs = 30000;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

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
  // The raw round trip of one capture request; false when no reply came.
  bool transfer(int imageType) {
    RequestOutcome outcome;
    const std::string reply = CameraAccess::impl(camera)->client->requestReplyString(
        captureRequestText(imageType), true, kTimeoutMs, outcome);
    benchmark::DoNotOptimize(reply.data());
    return !reply.empty();
  }

  orbisk_emulator::DeviceEmulator device;
  orbisk_emulator::CameraDevice cameraDevice;
  Camera camera;
  bool ready = false;
};

template <typename Capture>
void measure(benchmark::State& state, Rig& rig, const std::vector<int>& rawTypes, Capture capture) {
  if (!rig.ready) {
    state.SkipWithError("the emulated camera is not reachable");
    return;
  }
  double transferSeconds = 0;
  double captureSeconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int type : rawTypes) {
      if (!rig.transfer(type)) {
        state.SkipWithError("raw capture request failed");
        return;
      }
    }
    transferSeconds += secondsSince(start);
    start = Clock::now();
    if (capture().code != 0) {
      state.SkipWithError("capture failed");
      return;
    }
    captureSeconds += secondsSince(start);
  }
  const double n = static_cast<double>(state.iterations());
  const double transferMs = transferSeconds / n * 1000;
  const double captureMs = captureSeconds / n * 1000;
  state.counters["transfer_ms"] = transferMs;
  state.counters["capture_ms"] = captureMs;
  state.counters["decode_ms"] = captureMs - transferMs;
  state.counters["decode_to_transfer"] = (captureMs - transferMs) / transferMs;
}

void BM_Capture3D_5MP(benchmark::State& state) {
  Rig rig("127.0.9.40");
  Frame3D frame;
  measure(state, rig, {kImageTypeDepth}, [&]() { return rig.camera.capture3D(frame, kTimeoutMs); });
}
BENCHMARK(BM_Capture3D_5MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Capture2DAnd3D_5MP(benchmark::State& state) {
  Rig rig("127.0.9.41");
  Frame2DAnd3D frame;
  measure(state, rig, {kImageType2D, kImageTypeDepth},
          [&]() { return rig.camera.capture2DAnd3D(frame, kTimeoutMs); });
}
BENCHMARK(BM_Capture2DAnd3D_5MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
}  // namespace orbisk
}  // namespace vantrel

BENCHMARK_MAIN();
