#pragma once

// Reads of post-processing settings through a user set. A read that fails for any reason (no
// user set, a disconnected device, a missing parameter, a device error) gives the fallback
// value, without a report: post-processing then runs with its defaults, and an "Enable..." read
// that fails means the step is off.
//
// Thread safety: as the user set's typed getters.

#include <string>
#include <vector>

#include "orbisk/Common.h"
#include "orbisk/UserSet.h"

namespace vantrel {
namespace orbisk {

bool readBoolOr(const UserSet* userSet, const std::string& name, bool fallback);
double readFloatOr(const UserSet* userSet, const std::string& name, double fallback);
int readEnumOr(const UserSet* userSet, const std::string& name, int fallback);
std::vector<ROI> readRoiListOr(const UserSet* userSet, const std::string& name,
                               const std::vector<ROI>& fallback);

}  // namespace orbisk
}  // namespace vantrel
