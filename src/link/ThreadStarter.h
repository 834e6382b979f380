#pragma once

// How the library starts its threads, and what becomes of an operation that needs a background
// thread of its own (a connection's heartbeat and monitor, an acquisition callback thread, an
// event receiver) when the system has none to give: ThreadStartFailure, which the operation
// reports with kThreadStartFailedMessage instead of letting the system's exception pass for a
// malformed reply. Work that can be done on the thread at hand (decoding a batch, a discovery
// cycle) is done there instead.
//
// Thread safety: every function may be called from any thread. setBackgroundThreadStarter is
// for tests; it applies from the next thread started.

#include <functional>
#include <stdexcept>
#include <thread>

namespace vantrel {

// The library's background threads, by what they do.
enum class BackgroundThread {
  kHeartbeat,            // a connection's heartbeat
  kConnectionMonitor,    // a connection's socket monitor
  kMonitorNotification,  // the thread that calls a connection's lost-connection callback
  kAcquisitionCallback,  // a profiler's acquisition callback thread
  kBatchDecode,          // decodes one reply of a callback retrieval while the next is fetched
  kEventReceiver,        // a camera's event channel receiver
  kDiscovery,            // the process-wide discovery worker
  kDiscoveryBroadcast,   // the broadcasts of one discovery cycle
};

// Starts a thread of the role running the function, as std::thread does (std::system_error
// when the system has no thread to give); tests refuse some roles.
using BackgroundThreadStarter = std::function<std::thread(BackgroundThread, std::function<void()>)>;

// An operation needed a background thread and the system gave none; what() is
// kThreadStartFailedMessage.
class ThreadStartFailure : public std::runtime_error {
 public:
  ThreadStartFailure();
};

// Starts one of the library's background threads with the background starter; throws
// ThreadStartFailure when it has no thread to give.
std::thread startBackgroundThread(BackgroundThread role, std::function<void()> body);

// Replaces the starter of the background threads (tests make it refuse); an empty starter puts
// std::thread back.
void setBackgroundThreadStarter(BackgroundThreadStarter starter);

}  // namespace vantrel
