#pragma once

// The implementation behind Profiler: the one request client of a laser profiler, the cached
// device description, the user-set manager through which its parameters are read and written,
// and every connect, query, setting, acquisition command and polled retrieval.
//
// Thread safety: the cached description is read and written under infoMutex; the connection
// state is read under the client's state lock and requests are serialised by the client. The
// acquisition commands (start, stop, and the callback thread's restart after an exhausted
// budget), the callback registration and what they do to the callback block are ordered by
// acquisitionMutex, so the device and the block end in the state of the command that came last:
// a stop that returned success leaves the device stopped and no cycle under way, also when a
// start on another thread or the callback thread's restart raced it, and a registration racing a
// start is refused or its thread receives that start's batches. The restart's stop and start go
// out as one step on the client, so no other call sees the device stopped in between. connect
// and disconnect reload or close what other calls use, so they must not run concurrently with
// other calls on the same profiler; start and stop may run on any thread, also concurrently with
// each other and with disconnect.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "link/ReceivedMessage.h"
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

// Each request of a callback retrieval whose budget ("CallbackRetrievalTimeout") is 0 or below
// waits at most this long for its reply: such a retrieval has no overall limit, but no request
// holds the socket for ever, and a receive time-out of 0 cannot turn into a stream of empty
// batches.
inline constexpr int kUnlimitedBudgetRequestTimeoutMs = 4000;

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
  // Closes the connection after stopping acquisition; when the device is there and refuses the
  // stop, the failure is returned and the profiler stays connected. The callback thread is
  // paused first, before this call waits for the connection, so none of its requests comes
  // between. A connection already lost, when the call begins or by the time the stop would go
  // out (after the wait for the callback thread), is closed without a request and gives 0.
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
  // received message afterwards when its data is to be decoded and is null when the data is
  // dropped; a profiler that is not connected sends nothing and leaves `reply` as it was.
  BatchReply requestBatch(const std::string& request, std::shared_ptr<const ReceivedMessage>& reply,
                          int timeoutMs);
  // Prints one line per post-processing switch that is on when a polled batch starts a run
  // (its first profile index is 0): those steps need an acquisition callback.
  void warnPostprocessingNeedsCallback(const ProfileBatchImpl& batch);

  // The int parameters that size batches, read from the current user set and checked: a value
  // below 1 or above the limit gives -6 naming the parameter and the value.
  ErrorStatus readDataPointsPerProfile(int& points);
  ErrorStatus readScanLineCount(int& lines);

  // Records batch with the description, parameter information, user-set document and
  // intrinsics queried now as a virtual-device archive (VirtualDeviceArchive.h).
  ErrorStatus saveVirtualDeviceFile(const ProfileBatch& batch, const std::string& path);

  // -1 with the profiler's "not connected" text unless the client is connected.
  ErrorStatus checkConnected();

  // The acquisition callback. Registration starts the callback thread with the first callback;
  // later registrations (only while stopped) replace the callback and keep the thread.
  ErrorStatus registerAcquisitionCallback(AcquisitionCallback callback, void* userData);
  // The callback block's state; CallbackBlock::kPaused when there is none.
  int getCallbackState();
  ErrorStatus readCallbackRetrievalTimeout(int& ms);
  // One cycle of the callback thread: reset the batch, retrieve into it, post-process it and
  // hand it to the callback. A retrieval that ends because the device stopped by itself (-12)
  // or the connection was lost (-2) pauses the thread until the next start, unless another
  // start has come meanwhile; a batch of a lost connection is delivered, empty or not, so the
  // application learns why batches stop. Runs only on the callback thread.
  void fetchAndDispatchBatch();
  // The retrieval with a time budget for the start `start` of the callback block: the lines of
  // several replies into one batch. It ends with -12 as soon as that start is no longer the one
  // running (stopped or superseded), and restarts acquisition after an exhausted budget only
  // while it still is, deciding that under acquisitionMutex.
  ErrorStatus retrieveCallbackBatch(ProfileBatchImpl& batch, uint64_t start);

  // Declared in the order of their release: the callback block goes first, the description last.
 private:
  mutable std::mutex infoMutex;
  ProfilerInfo info;  // guarded by infoMutex

 public:
  const std::shared_ptr<ZmqClientImpl> client;
  // Shares the client; destroyed before it.
  UserSetManager userSetManager;

 private:
  // What a stop, disconnect or connect does to the callback thread (returns once no cycle is
  // under way, unless called from the callback itself), and what a start does to an existing
  // block (a new batch, the rows and budget from the current user set, then running).
  void pauseCallbackThread();
  // Sends AcquisitionStop and, when the device accepts it, requests the callback thread's pause
  // (and closes the connection, with thenDisconnect) under acquisitionMutex; then waits until
  // the thread has paused or a later start has superseded the pause. With thenDisconnect, a
  // connection the monitor reports lost (before the stop, or once it failed) is closed all the
  // same, without the stop or whatever became of it.
  ErrorStatus stopAndPause(bool thenDisconnect);
  // What a start hands the callback block: a new batch, the rows of a delivered batch and the
  // retrieval budget (none when it could not be read; the previous one stays).
  struct PreparedStart {
    ProfileBatch batch{1};
    int lines = 0;
    std::optional<int32_t> budgetMs;
  };
  ErrorStatus prepareCallbackBlock(PreparedStart& prepared);
  ErrorStatus readBoundedInt(const char* name, int maximum, int& value);
  // The callback thread's restart after an exhausted budget: AcquisitionStop then
  // AcquisitionStart, as one step for every other request on the client, on the turn taken
  // under acquisitionMutex when the restart was decided. The results are not used.
  void restartAcquisition(ZmqClientImpl::Turn turn);
  // Puts the batch of a cycle back to empty: no rows, status, flags and valid rows cleared, and
  // every row a previous cycle may have written (all storage of a new batch) back to NaN depth
  // and zero index, encoder and intensity, so that padded rows come out clean.
  void resetCallbackBatch(ProfileBatchImpl& batch, uint64_t generation);

  // The block, or null before the first registration.
  std::shared_ptr<CallbackBlock> block() const;

  // Held from sending an acquisition command to the change of the callback block's state that
  // goes with it (for the callback thread's restart: to taking its turn on the connection).
  // Taken before the client's locks and the block's lock; never held while waiting for the
  // callback thread.
  std::mutex acquisitionMutex;
  mutable std::mutex blockMutex;
  std::shared_ptr<CallbackBlock> callbackBlock;  // guarded by blockMutex; set once, kept
  // Used only by the callback thread: which batch the last cycle used and how many of its rows
  // it may have written.
  uint64_t resetGeneration = 0;
  std::size_t dirtyRows = 0;
  bool wholeStorageDirty = true;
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
