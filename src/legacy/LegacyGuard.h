#pragma once

// The boundary of every public operation of the older interface: no exception leaves it. A
// failed allocation, or any other surprise from below, becomes the operation's own failure
// code: a read failure for reads, a refused write for writes.
//
// Thread safety: stateless.

#include <exception>

#include "orbisk/legacy/ErrorStatus.h"

namespace vantrel {
namespace api {

template <typename Operation>
ErrorStatus guardOperation(int failureCode, Operation operation) {
  try {
    return operation();
  } catch (const std::exception& error) {
    return ErrorStatus(failureCode, error.what());
  }
}

template <typename Operation>
ErrorStatus guardRead(Operation operation) {
  return guardOperation(ErrorStatus::STATUS_READ_FAILED, operation);
}

template <typename Operation>
ErrorStatus guardWrite(Operation operation) {
  return guardOperation(ErrorStatus::STATUS_WRITE_FAILED, operation);
}

}  // namespace api
}  // namespace vantrel
