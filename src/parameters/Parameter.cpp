// The exported parameter handles: every operation forwards to the shared implementation.

#include "orbisk/Parameter.h"

#include "parameters/ParameterImpl.h"

namespace vantrel {
namespace orbisk {

// Creates the ParameterImpl that does the work. The typed handles below all construct through
// here, and their methods use impl_ without a null check, so it has to stay set for the life of
// the handle.
Parameter::Parameter(const std::string& name, const std::shared_ptr<ZmqClientImpl>& client,
                     const std::shared_ptr<Json::Value>& info, bool dynamicLimits, bool isVirtual)
    : impl_(std::make_shared<ParameterImpl>(name, client, info, dynamicLimits, isVirtual)) {}

Parameter::~Parameter() = default;

std::string Parameter::name() const { return impl_->name; }
std::string Parameter::description() const { return impl_->description(); }
// The cast carries the number over unchecked, so the values ParameterImpl returns must agree with
// the enumerators of Parameter::Type.
Parameter::Type Parameter::type() const { return static_cast<Type>(impl_->type()); }
bool Parameter::isReadable() const { return impl_->isReadable(); }
bool Parameter::isWritable() const { return impl_->isWritable(); }

// Writes the constructor and destructor of one typed handle. The constructor passes its arguments
// to Parameter unchanged and has an empty body; in this source the typed handles differ only in
// the operations they offer on the shared implementation.
#define ORBISK_PARAMETER_CONSTRUCTORS(ClassName)                                              \
  ClassName::ClassName(const std::string& name, const std::shared_ptr<ZmqClientImpl>& client, \
                       const std::shared_ptr<Json::Value>& info, bool dynamicLimits,          \
                       bool isVirtual)                                                        \
      : Parameter(name, client, info, dynamicLimits, isVirtual) {}                            \
  ClassName::~ClassName() = default;

// The macro's text already ends its definitions, so these lines take no semicolon. A further typed
// handle with the same constructor needs a line here, before the #undef.
ORBISK_PARAMETER_CONSTRUCTORS(IntParameter)
ORBISK_PARAMETER_CONSTRUCTORS(FloatParameter)
ORBISK_PARAMETER_CONSTRUCTORS(BoolParameter)
ORBISK_PARAMETER_CONSTRUCTORS(EnumParameter)
ORBISK_PARAMETER_CONSTRUCTORS(RoiParameter)
ORBISK_PARAMETER_CONSTRUCTORS(RangeParameter)
ORBISK_PARAMETER_CONSTRUCTORS(FloatArrayParameter)
ORBISK_PARAMETER_CONSTRUCTORS(RoiArrayParameter)
ORBISK_PARAMETER_CONSTRUCTORS(ProfileRoiParameter)

#undef ORBISK_PARAMETER_CONSTRUCTORS

ErrorStatus IntParameter::getValue(int& value) const { return impl_->getValue(value); }
// The argument type selects the overload in ParameterImpl, here the int one. Changing a parameter
// type in a handle can therefore silently route the call to another overload.
ErrorStatus IntParameter::setValue(int value) { return impl_->setValue(value); }
ErrorStatus IntParameter::getMin(int& value) const { return impl_->getMin(value); }
ErrorStatus IntParameter::getMax(int& value) const { return impl_->getMax(value); }
ErrorStatus IntParameter::getStep(int& value) const { return impl_->getStep(value); }
ErrorStatus IntParameter::getUnit(std::string& unit) const { return impl_->getUnit(unit); }

// The output is a double&, which cannot bind to the int overload that IntParameter reaches through
// the same method name.
ErrorStatus FloatParameter::getValue(double& value) const { return impl_->getValue(value); }
ErrorStatus FloatParameter::setValue(double value) { return impl_->setValue(value); }
ErrorStatus FloatParameter::getMin(double& value) const { return impl_->getMin(value); }
ErrorStatus FloatParameter::getMax(double& value) const { return impl_->getMax(value); }
ErrorStatus FloatParameter::getStep(double& value) const { return impl_->getStep(value); }
ErrorStatus FloatParameter::getUnit(std::string& unit) const { return impl_->getUnit(unit); }

ErrorStatus BoolParameter::getValue(bool& value) const { return impl_->getValue(value); }
// A bool converts implicitly to int, so this call relies on ParameterImpl accepting bool itself to
// stay apart from the integer setter.
ErrorStatus BoolParameter::setValue(bool value) { return impl_->setValue(value); }

ErrorStatus EnumParameter::getValue(int& value) const { return impl_->getValue(value); }
ErrorStatus EnumParameter::getValue(std::string& valueName) const {
  return impl_->getValue(valueName);
}
// Goes to setEnumValue() because setValue() with an int is the path IntParameter uses; calling
// that here would treat the number as a plain integer parameter. The overload taking a name needs
// no such distinction, since its argument is a string.
ErrorStatus EnumParameter::setValue(int value) { return impl_->setEnumValue(value); }
ErrorStatus EnumParameter::setValue(const std::string& valueName) {
  return impl_->setValue(valueName);
}
// Fills a map from value name to number, the two forms that the getters and setters above accept.
ErrorStatus EnumParameter::getValues(std::map<std::string, int>& valueList) const {
  return impl_->getValues(valueList);
}

ErrorStatus RoiParameter::getValue(ROI& roi) const { return impl_->getValue(roi); }
// The ROI arrives by value, so the caller's own object is not touched by the call.
ErrorStatus RoiParameter::setValue(ROI roi) { return impl_->setValue(roi); }
// Size selects the integer-handle overload; ProfileRoiParameter reaches another one under the same
// name by passing a SizeF.
ErrorStatus RoiParameter::getMaxRoiSize(Size& maxSize) const {
  return impl_->getMaxRoiSize(maxSize);
}

ErrorStatus RangeParameter::getValue(Range<int>& value) const { return impl_->getValue(value); }
ErrorStatus RangeParameter::setValue(Range<int> value) { return impl_->setValue(value); }
// The value is a pair but its limits are single ints, fetched through the same overloads as those
// of IntParameter.
ErrorStatus RangeParameter::getMin(int& value) const { return impl_->getMin(value); }
ErrorStatus RangeParameter::getMax(int& value) const { return impl_->getMax(value); }
ErrorStatus RangeParameter::getStep(int& value) const { return impl_->getStep(value); }
ErrorStatus RangeParameter::getUnit(std::string& unit) const { return impl_->getUnit(unit); }

ErrorStatus FloatArrayParameter::getValue(std::vector<double>& values) const {
  return impl_->getValue(values);
}
ErrorStatus FloatArrayParameter::setValue(const std::vector<double>& values) {
  return impl_->setValue(values);
}
// Limits and step are single doubles, not lists, and take the same calls as those of
// FloatParameter.
ErrorStatus FloatArrayParameter::getMin(double& value) const { return impl_->getMin(value); }
ErrorStatus FloatArrayParameter::getMax(double& value) const { return impl_->getMax(value); }
ErrorStatus FloatArrayParameter::getStep(double& value) const { return impl_->getStep(value); }
ErrorStatus FloatArrayParameter::getUnit(std::string& unit) const { return impl_->getUnit(unit); }
// The handle supplies the first argument itself, so the caller gives only the output.
ErrorStatus FloatArrayParameter::getMaxArraySize(int& maxSize) const {
  return impl_->getMaxArraySize("", maxSize);
}

// Only reading is defined for this handle here; it has no matching setter.
ErrorStatus RoiArrayParameter::getValue(std::vector<ROI>& rois) const {
  return impl_->getValue(rois);
}

ErrorStatus ProfileRoiParameter::getValue(ProfileROI& roi) const { return impl_->getValue(roi); }
ErrorStatus ProfileRoiParameter::setValue(ProfileROI roi) { return impl_->setValue(roi); }
ErrorStatus ProfileRoiParameter::getMaxRoiSize(SizeF& maxSize) const {
  return impl_->getMaxRoiSize(maxSize);
}
// Among these handles only the profile one also asks for a smallest size, in SizeF like its
// largest.
ErrorStatus ProfileRoiParameter::getMinRoiSize(SizeF& minSize) const {
  return impl_->getMinRoiSize(minSize);
}

}  // namespace orbisk
}  // namespace vantrel
