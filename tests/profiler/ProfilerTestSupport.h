#pragma once

// A laser-profiler test bench: an emulated profiler on a free loopback address in 127.0.6.x (the
// command port is always 5577, so parallel tests and checkouts keep apart by address) and a
// Profiler handle; and a collector of the batches an acquisition callback receives.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "emulator/DeviceEmulator.h"
#include "emulator/ProfilerDevice.h"
#include "orbisk/Profiler.h"
#include "profiler/ProfilerImpl.h"

namespace profilertest {

constexpr unsigned kConnectTimeoutMs = 3000;
constexpr int kRetrieveTimeoutMs = 10000;

struct Bench {
  explicit Bench(orbisk_emulator::ProfilerProfile profile = orbisk_emulator::ProfilerProfile())
      : device(orbisk_emulator::DeviceEmulator::startOnFreeAddress("127.0.6.")) {
    if (device) {
      address = device->address();
      profilerDevice = std::make_unique<orbisk_emulator::ProfilerDevice>(*device, profile);
    }
    // The address is used as it is (no wired-Ethernet substitution).
    impl()->client->setHostAddressLookup([]() { return std::string(); });
  }
  ~Bench() {
    if (impl()->isConnected()) profiler.disconnect();
    if (device) device->stop();
  }

  vantrel::orbisk::ProfilerImpl* impl() const {
    return vantrel::orbisk::ProfilerAccess::impl(profiler).get();
  }
  vantrel::orbisk::ErrorStatus connect() { return profiler.connect(address, kConnectTimeoutMs); }
  bool isConnected() const { return impl()->isConnected(); }
  bool started() const { return device != nullptr; }

  // The commands the device received, in order.
  std::vector<std::string> commands() const {
    std::vector<std::string> out;
    for (const auto& request : device->requests()) out.push_back(request.cmd);
    return out;
  }

  std::string address;
  std::unique_ptr<orbisk_emulator::DeviceEmulator> device;
  std::unique_ptr<orbisk_emulator::ProfilerDevice> profilerDevice;
  vantrel::orbisk::Profiler profiler;
};

// What the callback saw of one batch, copied while it ran.
struct Delivered {
  vantrel::orbisk::ErrorStatus status;
  std::size_t height = 0;
  std::size_t validHeight = 0;
  int flags = 0;
  std::vector<unsigned> indices;
  std::vector<unsigned> encoders;
  // Left empty by a collector that keeps no pixels.
  std::vector<float> depth;
  std::vector<unsigned char> intensity;
};

// The batches an acquisition callback receives: Collector::record with the collector as user data.
class Collector {
 public:
  // A collector of long batches of wide lines may leave the depths and intensities out.
  explicit Collector(bool keepPixels = true) : keepPixels(keepPixels) {}

  static void record(const vantrel::orbisk::ProfileBatch& batch, void* userData) {
    static_cast<Collector*>(userData)->add(batch);
  }

  void add(const vantrel::orbisk::ProfileBatch& batch) {
    Delivered d;
    d.status = batch.getErrorStatus();
    d.height = batch.height();
    d.validHeight = batch.validHeight();
    d.flags = batch.getFlag();
    const auto indices = batch.getProfileIndexArray();
    const auto encoders = batch.getEncoderArray();
    const auto depth = batch.getDepthMap();
    const auto intensity = batch.getIntensityImage();
    if (d.height > 0) {
      d.indices.assign(indices.data(), indices.data() + d.height);
      d.encoders.assign(encoders.data(), encoders.data() + d.height);
      if (keepPixels) {
        d.depth.assign(depth.data(), depth.data() + d.height * depth.width());
        d.intensity.assign(intensity.data(), intensity.data() + d.height * intensity.width());
      }
    }
    std::lock_guard<std::mutex> lock(mutex);
    batches.push_back(std::move(d));
    changed.notify_all();
  }

  bool waitFor(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, timeout, [&]() { return batches.size() >= count; });
  }

  std::vector<Delivered> all() {
    std::lock_guard<std::mutex> lock(mutex);
    return batches;
  }

 private:
  const bool keepPixels;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Delivered> batches;
};

// Collects what the code under test writes to standard output.
class StdoutCapture {
 public:
  StdoutCapture() : previous(std::cout.rdbuf(buffer.rdbuf())) {}
  ~StdoutCapture() { std::cout.rdbuf(previous); }
  std::string text() const { return buffer.str(); }

 private:
  std::ostringstream buffer;
  std::streambuf* previous;
};

}  // namespace profilertest
