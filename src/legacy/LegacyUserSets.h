#pragma once

// The user sets of the older interface, the same for cameras and laser profilers: the device's
// named configuration groups, listed, selected, added, deleted and stored persistently.
//
// Thread safety: as OrbiskDeviceImpl.

#include <string>
#include <vector>

#include "legacy/OrbiskDeviceImpl.h"

namespace vantrel {
namespace api {

// The longest name a new user set may have, in bytes.
inline constexpr size_t kMaxUserSetNameLength = 32;

ErrorStatus getAllUserSets(OrbiskDeviceImpl& device, std::vector<std::string>& names);
ErrorStatus getCurrentUserSet(OrbiskDeviceImpl& device, std::string& name);
ErrorStatus setCurrentUserSet(OrbiskDeviceImpl& device, const std::string& name);
ErrorStatus addUserSet(OrbiskDeviceImpl& device, const std::string& name);
ErrorStatus deleteUserSet(OrbiskDeviceImpl& device, const std::string& name);
ErrorStatus saveAllSettingsToUserSets(OrbiskDeviceImpl& device);

}  // namespace api
}  // namespace vantrel
