/*
 * Fills a name-keyed parameter map from a JSON information document and answers lookups over it. A
 * name must pass two filters, its document entry and the registered catalogue, before the factory
 * is asked for an object. The map owns the objects, so the raw pointers handed out dangle once an
 * entry is replaced or the map is cleared.
 */
#include "parameters/ParameterMap.h"

#include "link/ProtocolVocabulary.h"
#include "parameters/ParameterFactory.h"
#include "parameters/ParameterRegistry.h"

namespace vantrel {
namespace orbisk {

void addListedParameters(ParameterMap& parameters, const std::vector<std::string>& names,
                         const std::shared_ptr<ZmqClientImpl>& client,
                         const std::shared_ptr<Json::Value>& info,
                         const std::function<bool(const std::string&)>& hasDynamicLimits,
                         bool isVirtual) {
  const Json::Value& document = *info;
  for (const std::string& name : names) {
    // Through the const reference, operator[] yields null for an absent name instead of inserting
    // one.
    const Json::Value& entry = document[name];
    // empty(): null, or an array or object without elements.
    if (!entry.isObject() || entry[vocab::kType].empty()) continue;
    if (!findParameter(name)) continue;
    std::unique_ptr<Parameter> parameter =
        ParameterFactory::create(name, client, info, hasDynamicLimits(name), isVirtual);
    // A null from the factory is dropped, so no null pointer enters the map here; a repeated name
    // replaces and destroys the earlier parameter.
    if (parameter) parameters[name] = std::move(parameter);
  }
}

std::vector<std::string> memberNames(const Json::Value& info) {
  return info.isObject() ? info.getMemberNames() : std::vector<std::string>();
}

Parameter* lookupParameter(const ParameterMap& parameters, const std::string& name) {
  const auto found = parameters.find(name);
  return found == parameters.end() ? nullptr : found->second.get();
}

std::vector<std::string> parameterNames(const ParameterMap& parameters) {
  std::vector<std::string> names;
  names.reserve(parameters.size());
  for (const auto& entry : parameters) names.push_back(entry.first);
  return names;
}

std::vector<Parameter*> parameterPointers(const ParameterMap& parameters) {
  std::vector<Parameter*> pointers;
  pointers.reserve(parameters.size());
  for (const auto& entry : parameters) pointers.push_back(entry.second.get());
  return pointers;
}

}  // namespace orbisk
}  // namespace vantrel
