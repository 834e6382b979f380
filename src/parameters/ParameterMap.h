#pragma once

// The parameters of one user set (a device's or a virtual one), keyed by name in byte-wise
// order, with the steps both kinds of set share: filling the map from an information document
// and the lookup and class test of the typed operations by name.
//
// Thread safety: none of its own; the owning set states its contract.

#include <json/value.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "link/StatusMessages.h"
#include "orbisk/Common.h"
#include "orbisk/Parameter.h"

namespace vantrel {
class ZmqClientImpl;

namespace orbisk {

using ParameterMap = std::map<std::string, std::unique_ptr<Parameter>>;

// For each name in `names`, in order: skipped when its entry in `info` has no "Type" (absent,
// null, or an empty array or object) or the name is not a registered parameter; otherwise the
// parameter of its registered class is created on `client` and `info` and inserted.
void addListedParameters(ParameterMap& parameters, const std::vector<std::string>& names,
                         const std::shared_ptr<ZmqClientImpl>& client,
                         const std::shared_ptr<Json::Value>& info,
                         const std::function<bool(const std::string&)>& hasDynamicLimits,
                         bool isVirtual);

// The member names of an information document (none for anything but an object).
std::vector<std::string> memberNames(const Json::Value& info);

Parameter* lookupParameter(const ParameterMap& parameters, const std::string& name);
std::vector<std::string> parameterNames(const ParameterMap& parameters);
std::vector<Parameter*> parameterPointers(const ParameterMap& parameters);

// The lookup and class test of a typed operation by name, then `operation` on the parameter:
// -5 with the not-found text for an unknown name, -5 with the called-method text for a
// parameter of another class than T.
template <typename T, typename Operation>
ErrorStatus withTypedParameter(const ParameterMap& parameters, const std::string& name,
                               Operation operation) {
  Parameter* parameter = lookupParameter(parameters, name);
  if (!parameter) {
    return ErrorStatus(ErrorStatus::STATUS_PARAMETER_ERROR, parameterNotFoundMessage());
  }
  T* typed = dynamic_cast<T*>(parameter);
  if (!typed) {
    return ErrorStatus(ErrorStatus::STATUS_PARAMETER_ERROR, parameterTypeMismatchMessage(name));
  }
  return operation(*typed);
}

}  // namespace orbisk
}  // namespace vantrel
