#pragma once

// The process-wide discovery object: a worker thread that runs discovery cycles one after the
// other from the first request for a device list until the library is unloaded, and keeps the
// cameras and laser profilers that answered the latest cycle. A cycle that fails for want of
// memory is dropped: the lists stay those of the last whole cycle.
//
// Thread safety: getDevices may be called from any number of threads at once; the lists are
// replaced whole under a lock, so a caller sees one cycle's list, never a mixture. When the
// system gives no thread for the worker, the caller of getDevices runs a cycle itself.

#include <json/value.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "link/DiscoverySocket.h"
#include "orbisk/DeviceInfo.h"

namespace vantrel {
namespace orbisk {

// Parses text as JSON; on failure ok is false, the result is null and the reason is printed on
// standard output.
Json::Value parseJsonText(const std::string& text, bool& ok);

// Turn one discovery reply into a description. Accepted (ok true) only with a serial number and,
// for cameras, a valid IPv4 address; a description without an address takes the sender's.
CameraInfo cameraInfoFromReply(const DiscoveryReply& reply, bool& ok);
ProfilerInfo profilerInfoFromReply(const DiscoveryReply& reply, bool& ok);

enum DeviceKind { kDeviceKindCameras = 0, kDeviceKindProfilers = 1 };

// A device list of one kind; index() is the DeviceKind.
using DeviceList = std::variant<std::vector<CameraInfo>, std::vector<ProfilerInfo>>;

struct DiscoveryOptions {
  uint16_t replyPort = kDiscoveryReplyPort;
  uint16_t requestPort = kDiscoveryRequestPort;
  DiscoveryTiming timing;
  // How long getDevices waits for a non-empty list.
  std::chrono::milliseconds listWait{5000};
  // The pause between two cycles, and between two attempts to open the socket.
  std::chrono::milliseconds cyclePause{1000};
};

class DeviceDiscovery {
 public:
  explicit DeviceDiscovery(DiscoveryOptions options = DiscoveryOptions());
  // Stops the worker at once (its wait and its receive are interrupted) and joins it.
  ~DeviceDiscovery();
  DeviceDiscovery(const DeviceDiscovery&) = delete;
  DeviceDiscovery& operator=(const DeviceDiscovery&) = delete;

  // The object shared by the whole process, created on first use.
  static DeviceDiscovery& instance();

  // The latest list of the kind (0 cameras, 1 laser profilers; anything else an empty camera
  // list). Starts the worker on first use and waits up to listWait for the list to be non-empty.
  DeviceList getDevices(int kind);

  // Number of cycles completed so far (for callers that wait for fresh results).
  uint64_t cycles() const;

 private:
  bool startWorker();  // false when no thread can be had
  void run();
  // One cycle: opens the socket when there is none, then discovers and replaces the lists. A
  // socket that cannot be had now or a cycle without memory leaves the lists as they were.
  void runCycle(std::unique_ptr<DiscoverySocket>& socket);
  bool pause();  // false when stopping
  void wake();

  DiscoveryOptions options_;
  std::vector<CameraInfo> cameras_;
  std::vector<ProfilerInfo> profilers_;
  uint64_t cycles_ = 0;
  bool stopping_ = false;
  std::atomic<bool> running_{false};
  std::thread worker_;
  mutable std::mutex mutex_;
  std::condition_variable updated_;
  int wakeFd_ = -1;
};

}  // namespace orbisk
}  // namespace vantrel
