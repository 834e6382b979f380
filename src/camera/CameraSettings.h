#pragma once

// The camera's view of its current user set: the reload that ends every connect, and the reads
// of the settings that captures and the coordinate transformation depend on. It reads the
// parameter information of the current group once per connect and each value live from the
// device.
//
// Thread safety: reload() must not run while another thread reads; reads may run concurrently
// (requests are serialised by the client).

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "link/ZmqClientImpl.h"
#include "orbisk/Common.h"

namespace vantrel {
namespace orbisk {

class CameraSettings {
 public:
  explicit CameraSettings(std::shared_ptr<ZmqClientImpl> client);

  // Fetches the parameter information of the current user set.
  ErrorStatus reload();
  // -1 when not connected, -5 for a parameter the device does not list, else the device read.
  ErrorStatus getEnumValue(const std::string& name, int& value);
  // A float-array parameter, assembled from the device keys it is stored under.
  ErrorStatus getFloatArrayValue(const std::string& name, std::vector<double>& values);

 private:
  ErrorStatus checkAvailable(const std::string& name);
  ErrorStatus readValue(const std::string& key, Json::Value& value);

  std::shared_ptr<ZmqClientImpl> client;
  std::shared_ptr<const Json::Value> info;
};

}  // namespace orbisk
}  // namespace vantrel
