#pragma once

// The implementation behind Profiler: the one request client of a laser profiler, the cached
// device description, the user-set manager through which its parameters are read and written,
// and every connect, query, setting, acquisition command and polled retrieval.
//
// Thread safety: the cached description is read and written under infoMutex; the connection
// state is read under the client's state lock and requests are serialised by the client. connect
// and disconnect reload or close what other calls use, so they must not run concurrently with
// other calls on the same profiler.

#include <memory>
#include <mutex>
#include <string>

#include "link/ZmqClientImpl.h"
#include "orbisk/Common.h"
#include "orbisk/DeviceInfo.h"
#include "orbisk/Profiler.h"
#include "orbisk/UserSetManager.h"
#include "profiler/ProfileBatchImpl.h"
#include "profiler/ProfileBatchReply.h"

namespace vantrel {
namespace orbisk {

// The machinery of acquisition callbacks; a profiler holds none until the first registration.
class CallbackBlock;

// The largest "DataPointsPerProfile" and "ScanLineCount" a profiler may report; larger (or
// non-positive) values are refused as device errors instead of sizing batches.
inline constexpr int kMaxDataPointsPerProfile = 1 << 16;
inline constexpr int kMaxScanLineCount = 1 << 20;

class ProfilerImpl {
 public:
  ProfilerImpl();
  ~ProfilerImpl();
  ProfilerImpl(const ProfilerImpl&) = delete;
  ProfilerImpl& operator=(const ProfilerImpl&) = delete;

  ErrorStatus connect(const std::string& ipAddress, unsigned int timeoutMs);
  ErrorStatus disconnect();
  bool isConnected();

  // Queries GetCameraInfo; on success the description also replaces the cache.
  ErrorStatus getProfilerInfo(ProfilerInfo& out);
  ProfilerInfo cachedInfo() const;
  ErrorStatus getProfilerStatus(ProfilerStatus& status);
  ErrorStatus setOutputForGPIO(int line, int level);
  ErrorStatus setHeartbeatInterval(unsigned int ms);
  ErrorStatus getUserName(std::string& userName);

  ErrorStatus getAcquisitionStatus(AcquisitionStatus& status);
  ErrorStatus startAcquisition();
  ErrorStatus stopAcquisition();
  ErrorStatus triggerSoftware();
  ErrorStatus retrieveBatchData(ProfileBatchImpl& batch, int timeoutMs);

  // One batch request with timeoutMs (-1: no limit) as its receive time-out. `reply` holds the
  // frame afterwards when its data is to be decoded and is empty when the data is dropped; a
  // profiler that is not connected sends nothing and leaves `reply` as it was.
  BatchReply requestBatch(const std::string& request, std::string& reply, int timeoutMs);
  // Prints one line per post-processing switch that is on when a polled batch starts a run
  // (its first profile index is 0): those steps need an acquisition callback.
  void warnPostprocessingNeedsCallback(const ProfileBatchImpl& batch);

  // The int parameters that size batches, read from the current user set and checked: a value
  // below 1 or above the limit gives -6 naming the parameter and the value.
  ErrorStatus readDataPointsPerProfile(int& points);
  ErrorStatus readScanLineCount(int& lines);

  // -1 with the profiler's "not connected" text unless the client is connected.
  ErrorStatus checkConnected();

  // Declared in the order of their release: the callback block goes first, the description last.
 private:
  mutable std::mutex infoMutex;
  ProfilerInfo info;  // guarded by infoMutex

 public:
  const std::shared_ptr<ZmqClientImpl> client;
  // Shares the client; destroyed before it.
  UserSetManager userSetManager;

 private:
  // Hooks of the acquisition callback: what a stop or disconnect does to its thread, and what a
  // start does to an existing block. No callback exists yet, so both do nothing.
  void pauseCallbackThread();
  ErrorStatus prepareCallbackBlock();
  ErrorStatus readBoundedInt(const char* name, int maximum, int& value);

  std::shared_ptr<CallbackBlock> callbackBlock;
};

// The profiler's door to a handle's implementation.
class ProfilerAccess {
 public:
  static const std::shared_ptr<ProfilerImpl>& impl(const Profiler& profiler) {
    return profiler.impl;
  }
};

}  // namespace orbisk
}  // namespace vantrel
