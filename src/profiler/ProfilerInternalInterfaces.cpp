/*
 * Forwards a user-name query from a public profiler handle to its implementation, inside
 * guardedOperation, and hands the resulting status back.
 */
#include "link/GuardedOperation.h"
#include "orbisk/InternalInterfaces.h"
#include "profiler/ProfilerImpl.h"

namespace vantrel {
namespace orbisk {

ErrorStatus InternalInterfaces::getProfilerUserName(const Profiler& profiler,
                                                    std::string& userName) {
  return guardedOperation([&]() { return ProfilerAccess::impl(profiler)->getUserName(userName); });
}

}  // namespace orbisk
}  // namespace vantrel
