#pragma once

#include <string>

#include "orbisk/Export.h"

namespace vantrel {
namespace orbisk {

// "Orbisk API V<version> <build date>. " followed by the maker's notice line.
// Thread safety: may be called from any thread.
ORBISK_API std::string getApiVersionInfo();

}  // namespace orbisk
}  // namespace vantrel
