#pragma once

// Creates the Parameter object of a registered device key: the subclass that the key's
// registered kind names, on the given client and information document. Used by the user-set
// loaders; not part of the exported interface.
//
// Thread safety: stateless; any thread may call it.

#include <json/value.h>

#include <memory>
#include <string>

#include "orbisk/Parameter.h"

namespace vantrel {
class ZmqClientImpl;

namespace orbisk {

class ParameterFactory {
 public:
  // nullptr when the key is not registered or its kind names no subclass.
  static std::unique_ptr<Parameter> create(const std::string& name,
                                           const std::shared_ptr<ZmqClientImpl>& client,
                                           const std::shared_ptr<Json::Value>& info,
                                           bool dynamicLimits, bool isVirtual);

 private:
  template <typename T>
  static std::unique_ptr<Parameter> make(const std::string& name,
                                         const std::shared_ptr<ZmqClientImpl>& client,
                                         const std::shared_ptr<Json::Value>& info,
                                         bool dynamicLimits, bool isVirtual);
};

}  // namespace orbisk
}  // namespace vantrel
