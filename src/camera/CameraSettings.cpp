/*
 * Reads settings of the current user set over the shared client. reload() stores the device's
 * parameter information, which serves only to tell whether a name exists; the values themselves
 * are requested from the device at each read. Both getters therefore run checkAvailable() first
 * and then readValue(), and find no parameter until a reload has succeeded.
 */
#include "camera/CameraSettings.h"

#include <mutex>
#include <utility>

#include "link/CommandPath.h"
#include "link/ProtocolVocabulary.h"
#include "link/StatusMessages.h"
#include "parameters/CompositeParameters.h"

namespace vantrel {
namespace orbisk {

// Starts with a null JSON document rather than a null pointer, so checkAvailable() can dereference
// info before the first reload.
CameraSettings::CameraSettings(std::shared_ptr<ZmqClientImpl> sharedClient)
    : client(std::move(sharedClient)), info(std::make_shared<const Json::Value>()) {}

ErrorStatus CameraSettings::reload() {
  Json::Value request(Json::objectValue);
  request[vocab::kCmd] = vocab::kCmdGetCameraParamsInfo;
  Json::Value reply;
  const ErrorStatus status = executeCommand(client, request, reply, "");
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  // A new document replaces the old one as a whole, and only after a successful command. If the
  // reply lacks the member, the stored document is null and later lookups report the parameter as
  // not found.
  info = std::make_shared<const Json::Value>(reply[vocab::kPropertyInfo]);
  return ErrorStatus();
}

ErrorStatus CameraSettings::checkAvailable(const std::string& name) {
  {
    // The lock covers only the state test and is released before the lookup and any request.
    std::lock_guard<std::mutex> lock(client->stateMutex);
    if (client->state != ZmqClientImpl::kConnected) {
      return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE,
                         invalidDeviceMessage(kDeviceKindDevice));
    }
  }
  const std::shared_ptr<const Json::Value> document = info;
  // The kind is tested first because isMember() may be called only on an object or null.
  if (!document->isObject() || !document->isMember(name)) {
    return ErrorStatus(ErrorStatus::STATUS_PARAMETER_ERROR, parameterNotFoundMessage());
  }
  return ErrorStatus();
}

ErrorStatus CameraSettings::readValue(const std::string& key, Json::Value& value) {
  Json::Value request(Json::objectValue);
  request[vocab::kCmd] = vocab::kCmdGetCameraParams;
  request[vocab::kPropertyName] = key;
  Json::Value reply;
  const ErrorStatus status = executeCommand(client, request, reply, "");
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  value = reply[vocab::kPropertyValue];
  return ErrorStatus();
}

ErrorStatus CameraSettings::getEnumValue(const std::string& name, int& value) {
  ErrorStatus status = checkAvailable(name);
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  Json::Value raw;
  status = readValue(name, raw);
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  // isInt() also accepts a real number without a fraction, so 3.0 reads as 3, while 3.5 or a
  // string is an error.
  if (!raw.isInt()) {
    return ErrorStatus(ErrorStatus::STATUS_PARAMETER_ERROR, getValueFailedMessage(name));
  }
  value = raw.asInt();
  return ErrorStatus();
}

ErrorStatus CameraSettings::getFloatArrayValue(const std::string& name,
                                               std::vector<double>& values) {
  ErrorStatus status = checkAvailable(name);
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  const FloatArrayComposite composite = findFloatArrayComposite(name);
  std::vector<double> deviceValues;
  // One request per device key, in the order of deviceNames. A value that is not a number becomes
  // 0.0 instead of being skipped, so later values keep their positions for fromDevice().
  for (const std::string& key : composite.deviceNames) {
    Json::Value raw;
    status = readValue(key, raw);
    if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
    deviceValues.push_back(raw.isNumeric() ? raw.asDouble() : 0.0);
  }
  values = composite.fromDevice(deviceValues);
  return ErrorStatus();
}

}  // namespace orbisk
}  // namespace vantrel
