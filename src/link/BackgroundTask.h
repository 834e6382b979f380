#pragma once

// One piece of work handed to a background thread of the library while its owner goes on with
// the next, and waited for later; when the system has no thread to give, the work is done at
// once on the owner's thread instead, so nothing is lost for want of a thread:
//
//   BackgroundTask decode;
//   decode.start(BackgroundThread::kBatchDecode, [&]() { decodeInto(batch); });
//   fetchTheNextReply();
//   decode.wait();  // rethrows what the work threw
//
// Thread safety: one owner calls start() and wait(); the work runs on the task's thread (or the
// owner's). The destructor waits for work still running and drops what it threw.

#include <exception>
#include <functional>
#include <thread>

#include "link/ThreadStarter.h"

namespace vantrel {

class BackgroundTask {
 public:
  BackgroundTask() = default;
  ~BackgroundTask();
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;

  // Waits for the previous work (dropping what it threw), then runs work on a new background
  // thread, or here when none can be had (what the work throws then is kept for wait()).
  void start(BackgroundThread role, std::function<void()> work);
  // Waits for the work started last, if any, and rethrows what it threw.
  void wait();

 private:
  std::thread thread;
  std::exception_ptr failure;  // written by the work's thread before it ends
};

}  // namespace vantrel
