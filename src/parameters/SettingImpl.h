#pragma once

// The implementation behind UserSet: the parameters of the device's selected user set, built by
// loadParameters from the device's parameter information plus the entries the library composes
// itself, and the user-set operations on the device.
//
// Thread safety: no lock of its own; the client serialises requests. loadParameters replaces
// every Parameter of the set and must not run while another thread uses the set or holds one of
// its Parameter* (the connect of a camera or profiler is its only caller besides construction).

#include <json/value.h>

#include <memory>
#include <string>

#include "orbisk/Common.h"
#include "parameters/ParameterMap.h"

namespace vantrel {
class ZmqClientImpl;

namespace orbisk {

class SettingImpl {
 public:
  // Loads the parameters at once; a failure (for example a client not yet connected) leaves
  // the set empty until the next load.
  explicit SettingImpl(std::shared_ptr<ZmqClientImpl> client);

  // Destroys every parameter, then rebuilds them from GetCameraParamsInfo and the device model.
  // The set stays empty unless both requests succeed.
  ErrorStatus loadParameters();

  // -1 with the invalid-device text unless the client is connected.
  ErrorStatus checkConnected() const;

  // Connection check, then the lookup and class test, then `operation` on the parameter.
  template <typename T, typename Operation>
  ErrorStatus withConnectedParameter(const std::string& name, Operation operation) const {
    ErrorStatus status = checkConnected();
    if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
    return withTypedParameter<T>(parameters, name, operation);
  }

  ErrorStatus getName(std::string& name) const;
  ErrorStatus rename(const std::string& name) const;
  ErrorStatus resetAllParametersToDefaultValues() const;
  ErrorStatus saveAllParametersToDevice() const;

  ParameterMap parameters;
  const std::shared_ptr<ZmqClientImpl> client;

 private:
  ErrorStatus loadParametersOrThrow();
};

}  // namespace orbisk
}  // namespace vantrel
