#pragma once

// The process-wide catalogue of the parameters the library knows: device key -> description and
// kind. Filled at library load and never changed afterwards, so any thread may read it without a
// lock. Also the two fixed name sets that change how some parameters are checked.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "orbisk/Parameter.h"

namespace vantrel {
namespace orbisk {

struct ParameterDescription {
  std::string description;
  int32_t type = 0;
};

class ParameterWrapperBase {
 public:
  virtual ~ParameterWrapperBase() = default;
  virtual ParameterDescription describe() const = 0;
};

template <typename T>
class ParameterWrapper final : public ParameterWrapperBase {
 public:
  ParameterDescription describe() const override {
    return ParameterDescription{T::description, static_cast<int32_t>(T::type)};
  }
};

using ParameterRegistryMap = std::map<std::string, std::unique_ptr<ParameterWrapperBase>>;

// The registry itself, created on first use.
ParameterRegistryMap& parameterRegistry();

// Inserts (T::name, a new ParameterWrapper<T>) unless the key is present; true when inserted.
// The first registration of a key wins.
template <typename T>
bool registerParameter() {
  return parameterRegistry().emplace(T::name, std::make_unique<ParameterWrapper<T>>()).second;
}

// The entry of a device key (exact, case-sensitive), or nullptr when the key is unknown.
const ParameterWrapperBase* findParameter(const std::string& key);

// Float-array parameters whose largest accepted size is the live "Max" of their first device key.
const std::set<std::string>& liveArraySizeNames();
// Parameters of a laser profiler whose "Min" and "Max" are read live from the device.
const std::set<std::string>& dynamicLimitNames();

}  // namespace orbisk
}  // namespace vantrel
