#pragma once

// The typed view of one device setting. A user set creates one object of the right subclass per
// setting it holds; applications may copy them. Copies (and moves) share one implementation, so
// every copy reads and writes the same setting and keeps the connection and the information of
// its user set alive.
//
// Thread safety: the objects hold no mutable state of their own. Distinct threads may call any
// operations concurrently; device requests are serialised by the device's connection, so a write
// made of several requests (limits, then value) is not atomic against another thread's write.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orbisk/Common.h"
#include "orbisk/Export.h"

namespace Json {
class Value;
}

namespace vantrel {
class ZmqClientImpl;

namespace orbisk {
class ParameterImpl;

class ORBISK_API Parameter {
 public:
  // The kind of a parameter; the code names the subclass that represents it.
  enum class Type : int32_t {
    Int = 0,
    Float = 1,
    Bool = 2,
    Enum = 3,
    Roi = 4,
    Range = 5,
    FloatArray = 6,
    RoiArray = 7,
    ProfileRoi = 8,
  };

  Parameter(const Parameter& other) = default;
  Parameter& operator=(const Parameter& other) = default;
  virtual ~Parameter();

  // The device key of the parameter.
  std::string name() const;
  // The end-user help text.
  std::string description() const;
  Type type() const;
  // Whether the device lets the value be read / written under the current settings.
  bool isReadable() const;
  bool isWritable() const;

 protected:
  Parameter(const std::string& name, const std::shared_ptr<ZmqClientImpl>& client,
            const std::shared_ptr<Json::Value>& info, bool dynamicLimits, bool isVirtual);

  std::shared_ptr<ParameterImpl> impl_;
};

// Moving a parameter shares its implementation exactly as copying does: the source stays usable.
#define ORBISK_PARAMETER_HANDLE(ClassName)                                                   \
 public:                                                                                     \
  ClassName(const ClassName& other) = default;                                               \
  ClassName(ClassName&& other) noexcept : Parameter(static_cast<const Parameter&>(other)) {} \
  ClassName& operator=(const ClassName& other) = default;                                    \
  ClassName& operator=(ClassName&& other) noexcept {                                         \
    Parameter::operator=(static_cast<const Parameter&>(other));                              \
    return *this;                                                                            \
  }                                                                                          \
  ~ClassName() override;                                                                     \
                                                                                             \
 protected:                                                                                  \
  ClassName(const std::string& name, const std::shared_ptr<ZmqClientImpl>& client,           \
            const std::shared_ptr<Json::Value>& info, bool dynamicLimits, bool isVirtual);   \
  friend class ParameterFactory;                                                             \
                                                                                             \
 public:

class ORBISK_API IntParameter : public Parameter {
  ORBISK_PARAMETER_HANDLE(IntParameter)
  ErrorStatus getValue(int& value) const;
  ErrorStatus setValue(int value);
  ErrorStatus getMin(int& value) const;
  ErrorStatus getMax(int& value) const;
  ErrorStatus getStep(int& value) const;
  ErrorStatus getUnit(std::string& unit) const;
};

class ORBISK_API FloatParameter : public Parameter {
  ORBISK_PARAMETER_HANDLE(FloatParameter)
  ErrorStatus getValue(double& value) const;
  ErrorStatus setValue(double value);
  ErrorStatus getMin(double& value) const;
  ErrorStatus getMax(double& value) const;
  ErrorStatus getStep(double& value) const;
  ErrorStatus getUnit(std::string& unit) const;
};

class ORBISK_API BoolParameter : public Parameter {
  ORBISK_PARAMETER_HANDLE(BoolParameter)
  ErrorStatus getValue(bool& value) const;
  ErrorStatus setValue(bool value);
};

class ORBISK_API EnumParameter : public Parameter {
  ORBISK_PARAMETER_HANDLE(EnumParameter)
  ErrorStatus getValue(int& value) const;
  // The name of the option that carries the device's value; unchanged when none carries it.
  ErrorStatus getValue(std::string& valueName) const;
  ErrorStatus setValue(int value);
  ErrorStatus setValue(const std::string& valueName);
  // Option name -> value.
  ErrorStatus getValues(std::map<std::string, int>& valueList) const;
};

class ORBISK_API RoiParameter : public Parameter {
  ORBISK_PARAMETER_HANDLE(RoiParameter)
  ErrorStatus getValue(ROI& roi) const;
  ErrorStatus setValue(ROI roi);
  ErrorStatus getMaxRoiSize(Size& maxSize) const;
};

class ORBISK_API RangeParameter : public Parameter {
  ORBISK_PARAMETER_HANDLE(RangeParameter)
  ErrorStatus getValue(Range<int>& value) const;
  ErrorStatus setValue(Range<int> value);
  ErrorStatus getMin(int& value) const;
  ErrorStatus getMax(int& value) const;
  ErrorStatus getStep(int& value) const;
  ErrorStatus getUnit(std::string& unit) const;
};

class ORBISK_API FloatArrayParameter : public Parameter {
  ORBISK_PARAMETER_HANDLE(FloatArrayParameter)
  ErrorStatus getValue(std::vector<double>& values) const;
  ErrorStatus setValue(const std::vector<double>& values);
  // Limits of every element.
  ErrorStatus getMin(double& value) const;
  ErrorStatus getMax(double& value) const;
  ErrorStatus getStep(double& value) const;
  ErrorStatus getUnit(std::string& unit) const;
  ErrorStatus getMaxArraySize(int& maxSize) const;
};

class ORBISK_API RoiArrayParameter : public Parameter {
  ORBISK_PARAMETER_HANDLE(RoiArrayParameter)
  ErrorStatus getValue(std::vector<ROI>& rois) const;
};

class ORBISK_API ProfileRoiParameter : public Parameter {
  ORBISK_PARAMETER_HANDLE(ProfileRoiParameter)
  ErrorStatus getValue(ProfileROI& roi) const;
  ErrorStatus setValue(ProfileROI roi);
  ErrorStatus getMaxRoiSize(SizeF& maxSize) const;
  ErrorStatus getMinRoiSize(SizeF& minSize) const;
};

#undef ORBISK_PARAMETER_HANDLE

}  // namespace orbisk
}  // namespace vantrel
