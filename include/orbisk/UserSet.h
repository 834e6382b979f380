#pragma once

// The settings of the device's selected user set: one Parameter object per setting, reachable by
// name, the typed reads and writes by name, and the operations on the whole user set (its name,
// rename, reset to defaults, save to the device's storage). A camera's or profiler's user-set
// manager owns the one UserSet of the device; copies of the handle share it.
//
// Thread safety: reads and writes by name, and operations on distinct parameters, may run on
// any threads at the same time; the device serialises the requests. The parameters are rebuilt
// by every connect of the camera or profiler: that connect must not overlap any other use of
// the set.
//
// Reaching a typed parameter, two ways. By name, with the typed getters and setters below; the
// names are the `name` constants of the parameter classes (CameraParameters.h,
// ProfilerParameters.h), whose `type` says which getter fits:
//   UserSet& settings = camera.currentUserSet();
//   ErrorStatus s = settings.setFloatValue(scanning2d_setting::ExposureTime::name, 20.0);
//   double ms = 0; s = settings.getFloatValue(scanning2d_setting::ExposureTime::name, ms);
// Or through the parameter object, which also gives limits, step, unit and options: the
// Parameter* of getParameter(name) is of the class that its type() names (Type::Float is a
// FloatParameter, Type::Enum an EnumParameter, ...):
//   auto* exposure = static_cast<FloatParameter*>(settings.getParameter("Scan2DExposureTime"));
//   double min = 0, max = 0; exposure->getMin(min); exposure->getMax(max);
// (getParameter returns nullptr for a name the device does not have; check it.)
//
// Lifetime of parameters: a Parameter* from getParameter, operator[] or getAvailableParameters
// belongs to the set and becomes invalid at the next connect of the device (which reloads the
// set) or when the last handle of the set goes. Keep a copy of the Parameter object to use a
// setting across a reconnect.

#include <memory>
#include <string>
#include <vector>

#include "orbisk/Common.h"
#include "orbisk/Export.h"
#include "orbisk/Parameter.h"

namespace vantrel {
class ZmqClientImpl;

namespace orbisk {
class SettingImpl;
class UserSetFactory;

class ORBISK_API UserSet {
 public:
  UserSet(const UserSet& other);
  UserSet& operator=(const UserSet& other);
  virtual ~UserSet();

  // The parameter of that name, or nullptr. Works also while the device is disconnected.
  Parameter* getParameter(const std::string& name) const;
  Parameter* operator[](const std::string& name) const;
  // All parameter names in byte-wise order; -1 when the device is not connected.
  ErrorStatus getAvailableParameterNames(std::vector<std::string>& names) const;
  // All parameters in name order; empty when the device is not connected.
  std::vector<Parameter*> getAvailableParameters() const;

  // Typed access by name: -1 when the device is not connected, -5 when no parameter has the
  // name or when it is of another class; otherwise the parameter's own result.
  ErrorStatus getBoolValue(const std::string& name, bool& value) const;
  ErrorStatus setBoolValue(const std::string& name, bool value);
  ErrorStatus getIntValue(const std::string& name, int& value) const;
  ErrorStatus setIntValue(const std::string& name, int value);
  ErrorStatus getFloatValue(const std::string& name, double& value) const;
  ErrorStatus setFloatValue(const std::string& name, double value);
  ErrorStatus getEnumValue(const std::string& name, int& value) const;
  ErrorStatus setEnumValue(const std::string& name, int value);
  ErrorStatus getEnumValue(const std::string& name, std::string& valueName) const;
  ErrorStatus setEnumValue(const std::string& name, const std::string& valueName);
  ErrorStatus getRoiValue(const std::string& name, ROI& roi) const;
  ErrorStatus setRoiValue(const std::string& name, const ROI& roi);
  ErrorStatus getRangeValue(const std::string& name, Range<int>& range) const;
  ErrorStatus setRangeValue(const std::string& name, const Range<int>& range);
  ErrorStatus getFloatArrayValue(const std::string& name, std::vector<double>& values) const;
  ErrorStatus setFloatArrayValue(const std::string& name, const std::vector<double>& values);
  ErrorStatus getProfileRoiValue(const std::string& name, ProfileROI& roi) const;
  ErrorStatus setProfileRoiValue(const std::string& name, const ProfileROI& roi);
  ErrorStatus getRoiArrayValue(const std::string& name, std::vector<ROI>& rois) const;

  // The name of the device's selected user set.
  ErrorStatus getName(std::string& name) const;
  // Renames the selected user set (leading blanks are dropped; 1 to 32 bytes, else -7).
  ErrorStatus rename(const std::string& name);
  // Resets the selected user set to the device's defaults.
  ErrorStatus resetAllParametersToDefaultValues();
  // Stores the current settings permanently on the device.
  ErrorStatus saveAllParametersToDevice() const;

 private:
  explicit UserSet(const std::shared_ptr<ZmqClientImpl>& client);
  friend class UserSetFactory;

  std::shared_ptr<SettingImpl> impl_;
};

}  // namespace orbisk
}  // namespace vantrel
