#pragma once

// The implementation behind VirtualProfiler: what was loaded from the archive and the simulated
// acquisition state.
//
// Thread safety: userSet, info and recordedBatch are written only while loading, before the
// object is shared, and only read afterwards. `acquiring` is atomic so that concurrent start,
// stop and retrieval are well defined; their order is the application's.

#include <atomic>
#include <string>

#include "orbisk/Common.h"
#include "orbisk/DeviceInfo.h"
#include "orbisk/ProfileBatch.h"
#include "orbisk/VirtualUserSet.h"

namespace vantrel {
namespace orbisk {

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

  VirtualUserSet userSet;
  ProfileBatch recordedBatch{1};
  std::atomic<bool> acquiring{false};
  ProfilerInfo info;
};

}  // namespace orbisk
}  // namespace vantrel
