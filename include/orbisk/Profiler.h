#pragma once

// Profiler: the application's handle to one 3D laser profiler. It connects by IPv4 address to
// the profiler's command port, reads its description and temperatures, sets its GPIO outputs,
// starts and stops acquisition, triggers it by software and retrieves profile batches by polling.
//
// Thread safety: copies of a handle share one connection. Requests are serialised on it, so
// queries, settings and retrievals may be issued from several threads; the cached description
// is guarded by a lock of its own. startAcquisition, stopAcquisition and disconnect may race
// each other on different threads: the device and the callback thread end as the call that
// reached the device last says, and a stop that returned 0 leaves the device stopped with no
// callback cycle under way. registerAcquisitionCallback racing startAcquisition on another
// thread is either refused with -13 or has its callback receive that start's batches.
// Otherwise connect and disconnect must not run concurrently with other calls on the same
// profiler, and a Parameter* taken from currentUserSet() is valid only until the next connect.
// discoverProfilers may be called from any thread. An acquisition callback runs on a thread of
// the library; see registerAcquisitionCallback for what it must not do.
//
// A lost connection (reported to ProfilerEvent callbacks as PROFILER_EVENT_DISCONNECTED): a
// request waiting for its reply when the connection goes, a call of another thread waiting
// behind it, and every call made while the device stays away end at once with -2 "Device is
// disconnected, please check the device status." (parameter reads, also the one
// retrieveBatchData makes first, name the parameter in front of that text); nothing is sent to
// the device meanwhile. The connection comes back by itself when the device answers again, and
// calls then work at once without a new connect (a new connect works too); disconnect() closes
// a lost connection without asking the device.
//
// A device that is there but does not answer (a stopped process, an overloaded controller) is not
// lost: each request waits its own time-out (1 s, 2 s for startAcquisition, a polled batch its
// timeoutMs: -1 until the device answers or the connection is lost) and the call ends with -9
// "Command execution timed out." (parameter reads name the parameter in front of that text, as for
// -2). One request at a time travels on the connection, and a call first waits for the request
// ahead of it. In callback mode that is the callback thread's batch request, which waits up to the
// rest of "CallbackRetrievalTimeout" (4000 ms when that is 0 or below) and is followed, once the
// budget is spent, by the restart's stop and start (1 s each); the heartbeat's check of a
// connection that gets no answers may hold it 0.5 s more. So with a stalled device a status read or
// a stop can take up to "CallbackRetrievalTimeout" plus 3.5 s, and succeeds when the device answers
// it. No event reports a stall: the callback then receives batches with -9 and validHeight() 0, so
// the time since the last batch with profiles is how an application notices one.
//
// A device that restarted comes back with the settings it starts with (values that
// UserSet::saveAllParametersToDevice did not store may be gone): the library writes nothing
// back, so read or set again what matters.

#include <memory>
#include <string>
#include <vector>

#include "orbisk/Common.h"
#include "orbisk/DeviceInfo.h"
#include "orbisk/Export.h"
#include "orbisk/PointCloudTransformation.h"
#include "orbisk/ProfileBatch.h"
#include "orbisk/UserSet.h"
#include "orbisk/UserSetManager.h"

namespace vantrel {
namespace orbisk {

class ProfilerImpl;
class ProfilerAccess;

// Temperatures in degrees Celsius.
struct ORBISK_API ProfilerStatus {
  float controllerCpuTemperature = 0;
  float detectorTemperature = 0;
};

// A GPIO output line of the profiler's controller and a level for it; the numbers are passed to
// the device as they are.
enum OutputLineGPIO : int32_t {
  OUTPUT_LINE_1 = 1,
  OUTPUT_LINE_2 = 2,
  OUTPUT_LINE_3 = 3,
  OUTPUT_LINE_4 = 4,
};
enum OutputLevel : int32_t {
  OUTPUT_LEVEL_LOW = 0,
  OUTPUT_LEVEL_HIGH = 1,
};

// The device's acquisition status; only ACQUISITION_STOPPED has a meaning of its own to the
// library, the other values are reported as the device gives them.
enum AcquisitionStatus : int32_t {
  ACQUISITION_STOPPED = 0,
  ACQUISITION_ACQUIRING = 1,
  ACQUISITION_WAITING_FOR_TRIGGER = 2,
  ACQUISITION_PROCESSING = 3,
};

class ORBISK_API Profiler {
 public:
  Profiler();
  Profiler(const Profiler& other);
  Profiler& operator=(const Profiler& other);
  // Releasing the last handle of a connected profiler disconnects it once, as disconnect()
  // does, then closes the connection whatever the device answered and ends the library's threads
  // of this profiler, without waiting further for the device. It takes as long as that
  // disconnect: on a stalled device about 1 s for the stop when the callback thread is paused (as
  // after a disconnect that returned -9), up to "CallbackRetrievalTimeout" plus 3.5 s while a
  // callback cycle is under way (see above). A device that missed the stop may be left acquiring.
  ~Profiler();

  // Laser profilers that answer discovery on the local networks; waits up to 5 s for the first
  // answer.
  static std::vector<ProfilerInfo> discoverProfilers();

  // Connects to the profiler's command port (always 5577), loads the parameters of its current
  // user set and reads its description; refuses models this library does not support (-1 or
  // -3), a description without a serial number (-3) and firmware older than 2.2.0 (-3). Every
  // refusal stops acquisition and disconnects again (when the device misses even that stop, the
  // connection stays open). timeoutMs bounds only the TCP connection set-up, which is made in
  // the background; each request that follows has its own time-out (1 s). Against an address
  // where nothing listens the call therefore fails with -9 after about 2 s (the first request's
  // time-out, then the stop's) whatever timeoutMs is. When the system gives no thread for the
  // connection's heartbeat or its monitor, the call fails with -6 "Failed to connect to the
  // Orbisk Industrial 3D Laser Profiler. The library could not start its background thread: the
  // system refused to create a thread." and nothing is sent.
  ErrorStatus connect(const std::string& ipAddress, unsigned int timeoutMs);
  // The same with info's IP address; nothing else of info is used.
  ErrorStatus connect(const ProfilerInfo& info, unsigned int timeoutMs);
  // Stops acquisition and closes the connection. The callback thread is paused first (no
  // callback follows), then the stop is sent. When the profiler refuses or misses the stop, the
  // connection stays open and the failure is returned; on a stalled device that is -9, and the
  // device may still be acquiring. Then call disconnect() again (each try waits about 1 s for
  // the stop): it returns 0 once the device answers the stop, or once the connection is lost
  // (see above); or release the profiler (see ~Profiler). A connection already lost, or lost
  // while disconnect waits for the callback thread, is closed without a request and gives 0.
  ErrorStatus disconnect();

  ErrorStatus getProfilerInfo(ProfilerInfo& info) const;
  ErrorStatus getProfilerStatus(ProfilerStatus& status) const;
  ErrorStatus setOutputForGPIO(OutputLineGPIO line, OutputLevel level);
  // How often an idle connection is checked, 1000 to 3600000 ms.
  ErrorStatus setHeartbeatInterval(unsigned int timeMs);

  // The manager of the device's user sets and the settings of the selected one. Both live as
  // long as the profiler object; each connect reloads the parameters of the current set.
  UserSetManager& userSetManager();
  UserSet& currentUserSet();

  ErrorStatus getAcquisitionStatus(AcquisitionStatus& status);
  // Starts acquisition on the device (waiting up to 2000 ms for its answer).
  ErrorStatus startAcquisition();
  // Stops acquisition on the device; once the device accepted, waits until the callback thread
  // (if any) has paused, or until a start on another thread has superseded this stop.
  ErrorStatus stopAcquisition();
  // One software trigger: the device measures one batch of "ScanLineCount" profiles. One
  // request at a time travels on a connection: in callback mode the callback thread keeps a
  // batch request in flight, and a trigger from another thread waits until the device answers
  // it, which a device waiting for that trigger does only after its "BatchRetrievalTimeout"
  // (that batch then arrives with -9). With software triggers poll (retrieveBatchData);
  // callbacks suit an external or continuous trigger.
  ErrorStatus triggerSoftware();
  // Polls one batch: clears `batch` and fills it with what the device's reply carries (nothing
  // for a device that has no data yet). The batch must be as wide as the profiler's
  // "DataPointsPerProfile"; timeoutMs is a positive wait in ms, or -1 to wait without limit.
  // The device bounds each batch request as well, by its "BatchRetrievalTimeout" (ms): with no
  // profiles by then it answers, and the call returns -9 "Data retrieval has timed out. Please
  // increase the value of the \"BatchRetrievalTimeout\" parameter.", so -1 does not wait
  // longer than that either, unless the device does not answer at all. A connection lost while
  // the request waits ends it at once with -2.
  // Refused with -7, the batch left as it was: a batch of another width ("Input batch width
  // does not match with profiler's data points per profile.") and a timeoutMs of 0 or below -1.
  // During callback acquisition a poll is one more batch request on the connection, and the
  // lines of each reply reach only the batch of the request that fetched them: the lines a poll
  // returns never reach the callback, whose batches miss them. Poll or use a callback, not both.
  // A polled batch is never post-processed.
  ErrorStatus retrieveBatchData(ProfileBatch& batch, int timeoutMs) const;

  // Registers the application's acquisition callback (only while acquisition is stopped: -13
  // otherwise; an empty callback gives -14). From the next startAcquisition on, a thread of the
  // library requests batches continuously, gathers the lines of several replies into one batch
  // of "ScanLineCount" rows within "CallbackRetrievalTimeout" ms (rows missing are NaN and mark
  // the batch BATCH_FLAG_INCOMPLETE), post-processes it (noise removal, alignment, blind-spot
  // filtering, as the current user set says) and calls `callback` with it and `userData`. Every
  // outcome arrives as the batch's getErrorStatus(): -9 when the time budget ran out (the
  // device's acquisition is then stopped and started again, as one step that no other call on
  // the profiler falls between, unless the application stopped or started it meanwhile), -16 when
  // post-processing failed, -2 when the connection was lost (delivered also when the batch is
  // empty). After -2, or after -12 when the device stopped acquiring by itself, the thread pauses
  // until the next startAcquisition. A budget of 0 or below puts no limit on the gathering, but
  // each request then waits at most 4000 ms for the device. Each request is also bounded by the
  // device's "BatchRetrievalTimeout", as for polling: a device with no profiles by then ends the
  // batch with -9 and the "BatchRetrievalTimeout" text. Registering again after a stop replaces the
  // callback and userData and keeps the thread. When the system gives no thread for the first
  // registration: -6 "The library could not start its background thread: the system refused to
  // create a thread.", and nothing is registered.
  //
  // Callbacks suit an external or continuous trigger. The callback thread keeps one batch
  // request in flight, and a connection carries one request at a time, so any other call (a
  // software trigger included) waits for that request's answer; with software triggers poll
  // instead (see triggerSoftware).
  //
  // The callback runs on that thread, one batch at a time; the next cycle starts after it
  // returns. The batch is the library's and is refilled by the next cycle: append it to a
  // batch of your own to keep it. A callback must not call stopAcquisition, disconnect or
  // connect of its profiler, nor release the profiler's last handle: those wait for the
  // callback thread. Should it do so anyway, nothing waits for itself: the stop takes effect
  // when the callback returns, and a released profiler lets its thread end by itself. An
  // exception thrown by the callback is swallowed and does not end the thread.
  ErrorStatus registerAcquisitionCallback(const AcquisitionCallback& callback, void* userData);

  // Records batch as a virtual-device archive that VirtualProfiler replays: the batch with the
  // profiler's description, parameter information with the current values, user-set document
  // and intrinsic parameters, queried now. ".kraw" is appended to path unless it ends with it
  // (in any letter case). -6 for an empty batch (nothing is sent), a failed query as it is, -8
  // when a file cannot be written; an archive already at the target is then left as it was.
  ErrorStatus saveVirtualDeviceFile(const ProfileBatch& batch, const std::string& path);

 private:
  friend class ProfilerAccess;
  std::shared_ptr<ProfilerImpl> impl;
};

// The coordinate transformation of the profiler's current user set ("CoordinateTransformation":
// rotations about X, Y and Z in degrees, applied in that order, then the translation). When the
// value cannot be read, the reason is printed on standard output and the identity is returned.
ORBISK_API FrameTransformation getTransformationParams(Profiler& profiler);

}  // namespace orbisk
}  // namespace vantrel
