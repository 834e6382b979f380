/*
 * Turns a setting name into the matching Parameter subclass. The registry entry of the name
 * supplies a type number, create() switches on it, and make() builds the chosen class from the
 * unchanged arguments. No state is kept between calls, and the caller owns the result.
 */
#include "parameters/ParameterFactory.h"

#include "parameters/ParameterRegistry.h"

namespace vantrel {
namespace orbisk {

// The body lives in this source file, so only code here can instantiate it; create() names each
// subclass explicitly.
template <typename T>
std::unique_ptr<Parameter> ParameterFactory::make(const std::string& name,
                                                  const std::shared_ptr<ZmqClientImpl>& client,
                                                  const std::shared_ptr<Json::Value>& info,
                                                  bool dynamicLimits, bool isVirtual) {
  // T must derive from Parameter and accept these five arguments in this order.
  return std::unique_ptr<Parameter>(new T(name, client, info, dynamicLimits, isVirtual));
}

std::unique_ptr<Parameter> ParameterFactory::create(const std::string& name,
                                                    const std::shared_ptr<ZmqClientImpl>& client,
                                                    const std::shared_ptr<Json::Value>& info,
                                                    bool dynamicLimits, bool isVirtual) {
  const ParameterWrapperBase* entry = findParameter(name);
  // Must come before the switch, which dereferences the entry.
  if (!entry) return nullptr;
  // The registry holds the kind as a plain number. The switch has no default, so a number matching
  // no case drops to the final return and yields nullptr. A new kind needs its own case here.
  switch (static_cast<Parameter::Type>(entry->describe().type)) {
    case Parameter::Type::Int:
      return make<IntParameter>(name, client, info, dynamicLimits, isVirtual);
    case Parameter::Type::Float:
      return make<FloatParameter>(name, client, info, dynamicLimits, isVirtual);
    case Parameter::Type::Bool:
      return make<BoolParameter>(name, client, info, dynamicLimits, isVirtual);
    case Parameter::Type::Enum:
      return make<EnumParameter>(name, client, info, dynamicLimits, isVirtual);
    case Parameter::Type::Roi:
      return make<RoiParameter>(name, client, info, dynamicLimits, isVirtual);
    case Parameter::Type::Range:
      return make<RangeParameter>(name, client, info, dynamicLimits, isVirtual);
    case Parameter::Type::FloatArray:
      return make<FloatArrayParameter>(name, client, info, dynamicLimits, isVirtual);
    case Parameter::Type::RoiArray:
      return make<RoiArrayParameter>(name, client, info, dynamicLimits, isVirtual);
    case Parameter::Type::ProfileRoi:
      return make<ProfileRoiParameter>(name, client, info, dynamicLimits, isVirtual);
  }
  return nullptr;
}

}  // namespace orbisk
}  // namespace vantrel
