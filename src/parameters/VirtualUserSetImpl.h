#pragma once

// The implementation behind VirtualUserSet: the parameters of a recorded property-information
// document, all virtual (their values are the document's "Value" members), and the name of the
// user set that was selected when the data were recorded.
//
// Thread safety: loadParameters and setting `name` happen once, before the set is shared;
// afterwards the set and its document are only read, from any threads.

#include <json/value.h>

#include <memory>
#include <string>

#include "orbisk/Common.h"
#include "parameters/ParameterMap.h"

namespace vantrel {
namespace orbisk {

class VirtualUserSetImpl {
 public:
  // Replaces the parameters with those that `info` lists (and the registry knows); no entries
  // are added. Parameters of a profiler model in the dynamic-limit list are marked so.
  void loadParameters(int modelCode, const std::shared_ptr<Json::Value>& info);

  // Lookup and class test, then `operation` on the parameter (no connection is needed).
  template <typename T, typename Operation>
  ErrorStatus withParameter(const std::string& parameterName, Operation operation) const {
    return withTypedParameter<T>(parameters, parameterName, operation);
  }

  ErrorStatus getProfileRoiValue(const std::string& parameterName, ProfileROI& roi) const;

  ParameterMap parameters;
  std::string name;
};

}  // namespace orbisk
}  // namespace vantrel
