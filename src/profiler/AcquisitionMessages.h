#pragma once

// The texts that a profiler and a virtual profiler share for their acquisition refusals.
//
// Thread safety: constants.

namespace vantrel {
namespace orbisk {

inline constexpr char kWidthMismatchMessage[] =
    "Input batch width does not match with profiler's data points per profile.";
inline constexpr char kEmptyCallbackMessage[] = "The registered callback function is invalid.";
inline constexpr char kRegistrationWhileAcquiringMessage[] =
    "The callback function registration is executed before data acquisition is stopped.";
inline constexpr char kNotAcquiringMessage[] =
    "Data cannot be retrieved when the device is not in the data acquisition status.";

}  // namespace orbisk
}  // namespace vantrel
