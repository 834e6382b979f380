#pragma once

// The text in which a device exchanges a list of exposure times: "5ms,10.5ms".

#include <string>
#include <vector>

namespace vantrel {
namespace orbisk {

// Each value with at most four significant digits (general format, so 20000 becomes "2e+04"),
// followed by "ms", separated by ",". An empty list gives "".
std::string formatMsList(const std::vector<double>& values);

// Every number directly followed by "ms", left to right: digits, optionally a point and more
// digits. Other text is skipped. A number too large for a double reads as infinity.
std::vector<double> parseMsList(const std::string& text);

}  // namespace orbisk
}  // namespace vantrel
