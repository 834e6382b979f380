#pragma once

// A laser profiler replayed from a virtual-device archive (".kraw", saved by
// Profiler::saveVirtualDeviceFile): the recorded description and settings, and the recorded
// batch handed out again whenever it is retrieved while a simulated acquisition runs. No device
// and no connection are involved. Copies of the handle share one virtual device.
//
// Thread safety: the description and the user set never change after loading, so any threads
// may read them. Start, stop and retrieval share one acquisition flag; an application that calls
// them from different threads orders the calls itself, and the flag and the replay thread always
// follow the call that came last: a stop returns once the replay thread has paused or a start on
// another thread has superseded the stop. An acquisition callback runs on the
// virtual profiler's replay thread; it must not call stopAcquisition (which waits for that
// thread) nor release the last handle of its virtual profiler.

#include <memory>
#include <string>

#include "orbisk/Common.h"
#include "orbisk/DeviceInfo.h"
#include "orbisk/Export.h"
#include "orbisk/ProfileBatch.h"
#include "orbisk/VirtualUserSet.h"

namespace vantrel {
namespace orbisk {

class VirtualProfilerImpl;

class ORBISK_API VirtualProfiler {
 public:
  // Loads the archive at path (".kraw" is appended unless the path ends with it in any letter
  // case). Throws an ErrorStatus with code -8 and the reason when it cannot be loaded.
  explicit VirtualProfiler(const std::string& path);
  VirtualProfiler(const VirtualProfiler& other);
  VirtualProfiler& operator=(const VirtualProfiler& other);
  ~VirtualProfiler();

  // The recorded user set, read-only.
  VirtualUserSet& currentUserSet();
  // The recorded description; always succeeds.
  ErrorStatus getProfilerInfo(ProfilerInfo& info) const;

  // Start and stop the simulated acquisition; always succeed.
  ErrorStatus startAcquisition();
  ErrorStatus stopAcquisition();

  // Replaces the batch's rows with a copy of the recorded batch, whose status, flags and
  // valid-row count come along: a loaded batch has none, so its validHeight() is 0 (the archive
  // keeps no valid-row count) whatever the recorded batch had. -12 while acquisition is stopped;
  // -7 when the batch is not as wide as the recorded one.
  ErrorStatus retrieveBatchData(ProfileBatch& batch) const;

  // Registers the callback that, while the simulated acquisition runs, receives the recorded
  // batch about every 200 ms (plus the time the callback takes) on the replay thread, with
  // userData (valid height 0, as above). Its batch is as wide as the recorded
  // "DataPointsPerProfile" (a recorded batch of another width arrives without points) and is
  // emptied as soon as the callback returns: append it to a batch of your own to keep it. Only
  // while acquisition is stopped (-13); an empty callback gives -14; -6 "The library could not
  // start its background thread: the system refused to create a thread." when the system gives
  // no thread for the replay (nothing is registered then). Registering again replaces the
  // callback and keeps the thread.
  ErrorStatus registerAcquisitionCallback(const AcquisitionCallback& callback, void* userData);

 private:
  std::shared_ptr<VirtualProfilerImpl> impl;
};

}  // namespace orbisk
}  // namespace vantrel
