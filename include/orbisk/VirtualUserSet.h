#pragma once

// The settings recorded with a virtual device: the same Parameter objects and typed getters as
// a device's UserSet, read-only and without any device; every value is the one stored when the
// data were recorded. Copies of the handle share the set.
//
// Thread safety: the set never changes after it is loaded, so any threads may read it at the
// same time. Writes through a Parameter* of the set return -3.

#include <memory>
#include <string>
#include <vector>

#include "orbisk/Common.h"
#include "orbisk/Export.h"
#include "orbisk/Parameter.h"

namespace vantrel {
namespace orbisk {
class VirtualUserSetImpl;
class UserSetFactory;

class ORBISK_API VirtualUserSet {
 public:
  VirtualUserSet(const VirtualUserSet& other);
  VirtualUserSet& operator=(const VirtualUserSet& other);
  virtual ~VirtualUserSet();

  // The parameter of that name, or nullptr.
  Parameter* getParameter(const std::string& name) const;
  Parameter* operator[](const std::string& name) const;
  // All parameter names in byte-wise order; always succeeds.
  ErrorStatus getAvailableParameterNames(std::vector<std::string>& names) const;
  std::vector<Parameter*> getAvailableParameters() const;
  // The name of the user set that was selected at recording time; always succeeds.
  ErrorStatus getName(std::string& name) const;

  // Typed reads by name: -5 when no parameter has the name or it is of another class.
  ErrorStatus getBoolValue(const std::string& name, bool& value) const;
  ErrorStatus getIntValue(const std::string& name, int& value) const;
  ErrorStatus getFloatValue(const std::string& name, double& value) const;
  ErrorStatus getEnumValue(const std::string& name, int& value) const;
  ErrorStatus getEnumValue(const std::string& name, std::string& valueName) const;
  ErrorStatus getFloatArrayValue(const std::string& name, std::vector<double>& values) const;
  ErrorStatus getRangeValue(const std::string& name, Range<int>& range) const;
  ErrorStatus getRoiValue(const std::string& name, ROI& roi) const;
  // Only for the name "ROI": composed from "XAxisWidth", "XAxisCenterPosition" and
  // "ZAxisHeight" of this set.
  ErrorStatus getProfileRoiValue(const std::string& name, ProfileROI& roi) const;

 private:
  VirtualUserSet();
  friend class UserSetFactory;

  std::shared_ptr<VirtualUserSetImpl> impl_;
};

}  // namespace orbisk
}  // namespace vantrel
