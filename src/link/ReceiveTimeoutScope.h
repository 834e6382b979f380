#pragma once

// Sets a client's receive time-out for as long as a long-running device operation lasts, and
// puts restoreMs (by default 1000 ms) back when the operation leaves, on every path.
//
// Thread safety: as ZmqClientImpl::setReceiveTimeout. The time-out belongs to the socket, so
// other requests on the same client meanwhile wait with it too.

#include <memory>
#include <utility>

#include "link/ZmqClientImpl.h"

namespace vantrel {

class ReceiveTimeoutScope {
 public:
  // A client that is not connected keeps its time-out (there is no socket to set).
  ReceiveTimeoutScope(std::shared_ptr<ZmqClientImpl> client, int timeoutMs,
                      int restoreMs = ZmqClientImpl::kDefaultTimeoutMs)
      : client_(std::move(client)), restoreMs_(restoreMs) {
    if (client_) client_->setReceiveTimeout(timeoutMs);
  }
  ~ReceiveTimeoutScope() {
    if (client_) client_->setReceiveTimeout(restoreMs_);
  }
  ReceiveTimeoutScope(const ReceiveTimeoutScope&) = delete;
  ReceiveTimeoutScope& operator=(const ReceiveTimeoutScope&) = delete;

 private:
  std::shared_ptr<ZmqClientImpl> client_;
  int restoreMs_;
};

}  // namespace vantrel
