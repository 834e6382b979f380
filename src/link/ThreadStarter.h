#pragma once

// How the library starts its threads, and what becomes of an operation that needs a background
// thread of its own (a connection's heartbeat, an acquisition callback thread) when the system
// has none to give: ThreadStartFailure, which the operation reports as -6 with
// kThreadStartFailedMessage instead of letting the system's exception pass for a malformed reply.
//
// Thread safety: every function may be called from any thread. setBackgroundThreadStarter is
// for tests; it applies from the next thread started.

#include <functional>
#include <stdexcept>
#include <thread>

namespace vantrel {

// Starts a thread running the function, as std::thread does (std::system_error when the system
// has no thread to give).
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

// std::thread itself.
std::thread startStdThread(std::function<void()> body);

// An operation needed a background thread and the system gave none; what() is
// kThreadStartFailedMessage.
class ThreadStartFailure : public std::runtime_error {
 public:
  ThreadStartFailure();
};

// Starts one of the library's background threads (the heartbeat, the acquisition callback
// threads) with the background starter; throws ThreadStartFailure when it has no thread to give.
std::thread startBackgroundThread(std::function<void()> body);

// Replaces the starter of the background threads (tests make it refuse); an empty starter puts
// std::thread back.
void setBackgroundThreadStarter(ThreadStarter starter);

}  // namespace vantrel
