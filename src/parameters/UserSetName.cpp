#include "parameters/UserSetName.h"

#include <cctype>
#include <utility>

namespace vantrel {
namespace orbisk {

ErrorStatus validateUserSetName(const std::string& input, std::string& normalized) {
  size_t first = 0;
  // isspace takes an unsigned char value; a plain char above 0x7f would be negative.
  while (first < input.size() && std::isspace(static_cast<unsigned char>(input[first]))) ++first;
  std::string name = input.substr(first);
  if (name.empty()) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_ARGUMENT, "Input user set name is empty.");
  }
  if (name.size() > kMaxUserSetNameBytes) {
    return ErrorStatus(ErrorStatus::STATUS_INVALID_ARGUMENT, "Input user set name is too long.");
  }
  normalized = std::move(name);
  return ErrorStatus();
}

}  // namespace orbisk
}  // namespace vantrel
