/*
 * Public face of a user set, forwarding each call to a shared SettingImpl. Typed access by name
 * runs through one path: connection check, lookup, class test, then getValue or setValue on the
 * parameter found. Pointers returned from here belong to the set and become invalid when its
 * parameters are loaded again.
 */
#include "orbisk/UserSet.h"

#include "parameters/SettingImpl.h"

namespace vantrel {
namespace orbisk {

UserSet::UserSet(const std::shared_ptr<ZmqClientImpl>& client)
    : impl_(std::make_shared<SettingImpl>(client)) {}

// Copying shares the implementation, so a copy sees the same parameters and any later reload; it
// is not a snapshot.
UserSet::UserSet(const UserSet& other) = default;
UserSet& UserSet::operator=(const UserSet& other) = default;
UserSet::~UserSet() = default;

// Needs no connection, unlike the two listing methods below. An unknown name gives nullptr.
Parameter* UserSet::getParameter(const std::string& name) const {
  return lookupParameter(impl_->parameters, name);
}

// Unlike operator[] of std::map, this does not insert a missing name; test the result before using
// it.
Parameter* UserSet::operator[](const std::string& name) const { return getParameter(name); }

ErrorStatus UserSet::getAvailableParameterNames(std::vector<std::string>& names) const {
  ErrorStatus status = impl_->checkConnected();
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  // Reached only when connected, so on failure the caller's vector keeps its contents.
  names = parameterNames(impl_->parameters);
  return status;
}

std::vector<Parameter*> UserSet::getAvailableParameters() const {
  // An empty result can mean a lost connection or an empty set; getAvailableParameterNames tells
  // them apart by its status.
  if (impl_->checkConnected().code != ErrorStatus::STATUS_SUCCESS) return {};
  return parameterPointers(impl_->parameters);
}

// A getter by name: the value class T, then its getValue with `out`.
#define ORBISK_USER_SET_GETTER(Method, Class, OutType)                                            \
  ErrorStatus UserSet::Method(const std::string& name, OutType out) const {                       \
    return impl_->withConnectedParameter<Class>(name, [&](Class& p) { return p.getValue(out); }); \
  }
// Calling setIntValue for a name that holds a FloatParameter ends at the class test, so setValue
// is not reached.
#define ORBISK_USER_SET_SETTER(Method, Class, InType)                                         \
  ErrorStatus UserSet::Method(const std::string& name, InType value) {                        \
    return impl_->withConnectedParameter<Class>(name,                                         \
                                                [&](Class& p) { return p.setValue(value); }); \
  }

// Each line expands to a complete method definition and so takes no semicolon. The enum methods
// are overloaded for number and text, and the ROI array has a getter but no setter by name.
ORBISK_USER_SET_GETTER(getBoolValue, BoolParameter, bool&)
ORBISK_USER_SET_SETTER(setBoolValue, BoolParameter, bool)
ORBISK_USER_SET_GETTER(getIntValue, IntParameter, int&)
ORBISK_USER_SET_SETTER(setIntValue, IntParameter, int)
ORBISK_USER_SET_GETTER(getFloatValue, FloatParameter, double&)
ORBISK_USER_SET_SETTER(setFloatValue, FloatParameter, double)
ORBISK_USER_SET_GETTER(getEnumValue, EnumParameter, int&)
ORBISK_USER_SET_SETTER(setEnumValue, EnumParameter, int)
ORBISK_USER_SET_GETTER(getEnumValue, EnumParameter, std::string&)
ORBISK_USER_SET_SETTER(setEnumValue, EnumParameter, const std::string&)
ORBISK_USER_SET_GETTER(getRoiValue, RoiParameter, ROI&)
ORBISK_USER_SET_SETTER(setRoiValue, RoiParameter, const ROI&)
ORBISK_USER_SET_GETTER(getRangeValue, RangeParameter, Range<int>&)
ORBISK_USER_SET_SETTER(setRangeValue, RangeParameter, const Range<int>&)
ORBISK_USER_SET_GETTER(getFloatArrayValue, FloatArrayParameter, std::vector<double>&)
ORBISK_USER_SET_SETTER(setFloatArrayValue, FloatArrayParameter, const std::vector<double>&)
ORBISK_USER_SET_GETTER(getProfileRoiValue, ProfileRoiParameter, ProfileROI&)
ORBISK_USER_SET_SETTER(setProfileRoiValue, ProfileRoiParameter, const ProfileROI&)
ORBISK_USER_SET_GETTER(getRoiArrayValue, RoiArrayParameter, std::vector<ROI>&)

#undef ORBISK_USER_SET_GETTER
#undef ORBISK_USER_SET_SETTER

ErrorStatus UserSet::getName(std::string& name) const { return impl_->getName(name); }

ErrorStatus UserSet::rename(const std::string& name) { return impl_->rename(name); }

ErrorStatus UserSet::resetAllParametersToDefaultValues() {
  return impl_->resetAllParametersToDefaultValues();
}

ErrorStatus UserSet::saveAllParametersToDevice() const {
  return impl_->saveAllParametersToDevice();
}

}  // namespace orbisk
}  // namespace vantrel
