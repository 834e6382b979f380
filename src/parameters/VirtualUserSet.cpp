/*
 * Gives read access to recorded parameters through a handle whose copies share one
 * VirtualUserSetImpl. A new handle starts with an empty implementation, which has to be filled
 * before lookups can find anything. Pointer lookups and listings go straight to its parameter map,
 * while the typed getters go through withParameter.
 */
#include "orbisk/VirtualUserSet.h"

#include "parameters/VirtualUserSetImpl.h"

namespace vantrel {
namespace orbisk {

VirtualUserSet::VirtualUserSet() : impl_(std::make_shared<VirtualUserSetImpl>()) {}

VirtualUserSet::VirtualUserSet(const VirtualUserSet& other) = default;
VirtualUserSet& VirtualUserSet::operator=(const VirtualUserSet& other) = default;
VirtualUserSet::~VirtualUserSet() = default;

Parameter* VirtualUserSet::getParameter(const std::string& name) const {
  return lookupParameter(impl_->parameters, name);
}

Parameter* VirtualUserSet::operator[](const std::string& name) const { return getParameter(name); }

ErrorStatus VirtualUserSet::getAvailableParameterNames(std::vector<std::string>& names) const {
  // Assignment replaces whatever the caller's vector held, so no clearing is needed first.
  names = parameterNames(impl_->parameters);
  return ErrorStatus();
}

std::vector<Parameter*> VirtualUserSet::getAvailableParameters() const {
  return parameterPointers(impl_->parameters);
}

ErrorStatus VirtualUserSet::getName(std::string& name) const {
  name = impl_->name;
  return ErrorStatus();
}

// Each use defines one typed getter: withParameter finds the parameter and tests that it is a
// `Class`, then the lambda reads its value into `out`. OutType is part of the signature, which
// lets getEnumValue exist for both int and std::string.
#define ORBISK_VIRTUAL_USER_SET_GETTER(Method, Class, OutType)                           \
  ErrorStatus VirtualUserSet::Method(const std::string& name, OutType out) const {       \
    return impl_->withParameter<Class>(name, [&](Class& p) { return p.getValue(out); }); \
  }

ORBISK_VIRTUAL_USER_SET_GETTER(getBoolValue, BoolParameter, bool&)
ORBISK_VIRTUAL_USER_SET_GETTER(getIntValue, IntParameter, int&)
ORBISK_VIRTUAL_USER_SET_GETTER(getFloatValue, FloatParameter, double&)
ORBISK_VIRTUAL_USER_SET_GETTER(getEnumValue, EnumParameter, int&)
ORBISK_VIRTUAL_USER_SET_GETTER(getEnumValue, EnumParameter, std::string&)
ORBISK_VIRTUAL_USER_SET_GETTER(getFloatArrayValue, FloatArrayParameter, std::vector<double>&)
ORBISK_VIRTUAL_USER_SET_GETTER(getRangeValue, RangeParameter, Range<int>&)
ORBISK_VIRTUAL_USER_SET_GETTER(getRoiValue, RoiParameter, ROI&)

#undef ORBISK_VIRTUAL_USER_SET_GETTER

ErrorStatus VirtualUserSet::getProfileRoiValue(const std::string& name, ProfileROI& roi) const {
  // Not made by the macro, because the value is put together from three float parameters; `roi` is
  // written only when all three reads succeed.
  return impl_->getProfileRoiValue(name, roi);
}

}  // namespace orbisk
}  // namespace vantrel
