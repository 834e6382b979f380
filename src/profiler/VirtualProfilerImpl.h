#pragma once

// The implementation behind VirtualProfiler: what was loaded from the archive and the simulated
// acquisition state.
//
// Thread safety: userSet, info and recordedBatch are written only while loading, before the
// object is shared, and only read afterwards. `acquiring` is atomic so that concurrent start,
// stop and retrieval are well defined; their order is the application's. blockMutex guards the
// callback block's pointer and the replay batch, and start and stop change `acquiring` and the
// block's state together under it, so the two always agree with the call that came last; a stop
// waits (without the lock) until the replay thread has paused or a later start has superseded
// it. The block's own lock guards its state. The
// replay thread never touches this object: it holds its own references to the recorded batch
// and to the block, so a virtual profiler released from its own callback does not pull them
// from under the running cycle.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "orbisk/Common.h"
#include "orbisk/DeviceInfo.h"
#include "orbisk/ProfileBatch.h"
#include "orbisk/VirtualUserSet.h"

namespace vantrel {
namespace orbisk {

class CallbackBlock;

class VirtualProfilerImpl {
 public:
  // Loads the archive; throws ErrorStatus -8 when it cannot.
  explicit VirtualProfilerImpl(const std::string& path);
  ~VirtualProfilerImpl();
  VirtualProfilerImpl(const VirtualProfilerImpl&) = delete;
  VirtualProfilerImpl& operator=(const VirtualProfilerImpl&) = delete;

  ErrorStatus startAcquisition();
  ErrorStatus stopAcquisition();
  ErrorStatus retrieveBatchData(ProfileBatch& batch) const;
  ErrorStatus registerAcquisitionCallback(AcquisitionCallback callback, void* userData);

  // 2 (paused) when there is no callback block.
  int callbackState() const;

  VirtualUserSet userSet;
  ProfileBatch recordedBatch{1};
  std::atomic<bool> acquiring{false};
  ProfilerInfo info;

 private:
  mutable std::mutex blockMutex;
  std::shared_ptr<CallbackBlock> callbackBlock;  // empty until the first registration
  ProfileBatch replayBatch{1};                   // the batch each replay cycle refills
};

}  // namespace orbisk
}  // namespace vantrel
