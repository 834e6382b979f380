#include "link/DeviceDiscovery.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <exception>
#include <iostream>
#include <memory>
#include <optional>

#include "link/DeviceDescriptions.h"
#include "link/JsonDocument.h"
#include "link/StatusMessages.h"
#include "link/ThreadStarter.h"

namespace vantrel {
namespace orbisk {
namespace {

template <typename Info>
Info acceptedOrDefault(std::optional<Info> info, const std::string& sender, bool checkAddress,
                       bool& ok) {
  ok = false;
  if (!info || info->serialNumber.empty()) return Info();
  // A device that does not know its own address is reached at the one it answered from.
  if (info->ipAddress.empty()) info->ipAddress = sender;
  if (checkAddress && !isValidIPv4(info->ipAddress)) return Info();
  ok = true;
  return std::move(*info);
}

CameraInfo cameraInfoFromDocument(const Json::Value& document, const std::string& sender,
                                  bool& ok) {
  return acceptedOrDefault(convertCameraInfo(document), sender, true, ok);
}

// A profiler's own address is taken as it stands: one configured for another subnet must still
// be listed so that it can be found and reconfigured.
ProfilerInfo profilerInfoFromDocument(const Json::Value& document, const std::string& sender,
                                      bool& ok) {
  return acceptedOrDefault(convertProfilerInfo(document), sender, false, ok);
}

}  // namespace

Json::Value parseJsonText(const std::string& text, bool& ok) {
  Json::Value document;
  std::string reason;
  ok = parseJsonDocument(text, document, &reason);
  if (!ok) {
    std::cout << kResponseParseErrorPrefix << reason << std::endl;
    return Json::Value();
  }
  return document;
}

CameraInfo cameraInfoFromReply(const DiscoveryReply& reply, bool& ok) {
  const Json::Value document = parseJsonText(reply.second, ok);
  if (!ok) return CameraInfo();
  return cameraInfoFromDocument(document, reply.first, ok);
}

ProfilerInfo profilerInfoFromReply(const DiscoveryReply& reply, bool& ok) {
  const Json::Value document = parseJsonText(reply.second, ok);
  if (!ok) return ProfilerInfo();
  return profilerInfoFromDocument(document, reply.first, ok);
}

DeviceDiscovery::DeviceDiscovery(DiscoveryOptions options) : options_(options) {
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

DeviceDiscovery::~DeviceDiscovery() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  updated_.notify_all();
  wake();
  if (worker_.joinable()) worker_.join();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

DeviceDiscovery& DeviceDiscovery::instance() {
  static DeviceDiscovery discovery;
  return discovery;
}

DeviceList DeviceDiscovery::getDevices(int kind) {
  const auto deadline = std::chrono::steady_clock::now() + options_.listWait;
  if (!running_.exchange(true) && !startWorker()) {
    // No thread for the worker: this caller runs a cycle itself, so that it gets the devices
    // that answer instead of an empty list that looks like none. The next call tries again.
    std::unique_ptr<DiscoverySocket> socket;
    runCycle(socket);
  }

  if (kind != kDeviceKindCameras && kind != kDeviceKindProfilers) {
    return std::vector<CameraInfo>();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (kind == kDeviceKindProfilers) {
    updated_.wait_until(lock, deadline, [this]() { return !profilers_.empty() || stopping_; });
    return profilers_;
  }
  updated_.wait_until(lock, deadline, [this]() { return !cameras_.empty() || stopping_; });
  return cameras_;
}

uint64_t DeviceDiscovery::cycles() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cycles_;
}

bool DeviceDiscovery::startWorker() {
  try {
    worker_ = startBackgroundThread(BackgroundThread::kDiscovery, [this]() { run(); });
  } catch (const ThreadStartFailure&) {
    running_ = false;
    return false;
  }
  return true;
}

void DeviceDiscovery::wake() {
  if (wakeFd_ < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof(one));
}

bool DeviceDiscovery::pause() {
  std::unique_lock<std::mutex> lock(mutex_);
  return !updated_.wait_for(lock, options_.cyclePause, [this]() { return stopping_; });
}

void DeviceDiscovery::run() {
  std::unique_ptr<DiscoverySocket> socket;
  do {
    runCycle(socket);
  } while (pause());
}

void DeviceDiscovery::runCycle(std::unique_ptr<DiscoverySocket>& socket) {
  if (!socket) {
    // A port that cannot be had now (another program holds it without address reuse) may be
    // free at the next attempt, so a failure only postpones discovery.
    try {
      auto candidate = std::make_unique<DiscoverySocket>(options_.replyPort, options_.timing);
      if (candidate->bindReuse()) socket = std::move(candidate);
    } catch (const std::exception&) {
    }
    if (!socket) return;
  }

  std::vector<CameraInfo> cameras;
  std::vector<ProfilerInfo> profilers;
  try {
    const std::vector<DiscoveryReply> replies = socket->discover(options_.requestPort, wakeFd_);
    for (const DiscoveryReply& reply : replies) {
      bool parsed = false;
      const Json::Value document = parseJsonText(reply.second, parsed);
      if (!parsed) continue;
      bool ok = false;
      CameraInfo camera = cameraInfoFromDocument(document, reply.first, ok);
      if (ok) cameras.push_back(std::move(camera));
      ProfilerInfo profiler = profilerInfoFromDocument(document, reply.first, ok);
      if (ok) profilers.push_back(std::move(profiler));
    }
  } catch (const std::exception&) {
    // Out of memory during a cycle: an exception leaving the worker would end the process.
    // The cycle is dropped, the lists stay those of the last whole cycle, the next one retries.
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    cameras_ = std::move(cameras);
    profilers_ = std::move(profilers);
    ++cycles_;
  }
  updated_.notify_all();
}

}  // namespace orbisk
}  // namespace vantrel
