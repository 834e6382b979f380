#pragma once

// The boundary of a public camera or profiler operation: no exception leaves it. A failed
// allocation, or any other surprise from below, becomes a data error.
//
// Thread safety: stateless.

#include <exception>

#include "link/StatusMessages.h"
#include "orbisk/Common.h"

namespace vantrel {
namespace orbisk {

template <typename Operation>
ErrorStatus guardedOperation(Operation operation) {
  try {
    return operation();
  } catch (const std::exception&) {
    return unexpectedResponseStatus();
  }
}

}  // namespace orbisk
}  // namespace vantrel
