#pragma once

// The check every user-set name passes before it is sent to a device (rename, add, delete,
// select).
//
// Thread safety: stateless; any thread may call it.

#include <string>

#include "orbisk/Common.h"

namespace vantrel {
namespace orbisk {

// The longest accepted name, in bytes.
inline constexpr size_t kMaxUserSetNameBytes = 32;

// Removes leading white space (trailing white space stays) and refuses an empty or overlong
// result with -7. On success `normalized` holds the name to send; on failure it is unchanged.
ErrorStatus validateUserSetName(const std::string& input, std::string& normalized);

}  // namespace orbisk
}  // namespace vantrel
