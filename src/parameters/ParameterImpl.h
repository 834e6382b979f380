#pragma once

// The implementation behind every Parameter handle: one device setting known by name, the
// request client of its device and the information document of the user set that created it.
// It answers questions about the setting (limits, step, unit, options, access) from that
// document or, for a few properties, live from the device, and moves the value between the
// application and the device with the checks that guard every write.
//
// Thread safety: no lock of its own and no mutable state; any thread may call any operation.
// Requests are serialised by the client; a write made of several requests is not atomic. The
// information document is only ever read.

#include <json/value.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orbisk/Common.h"

namespace vantrel {
class ZmqClientImpl;

namespace orbisk {

class ParameterImpl {
 public:
  ParameterImpl(std::string name, std::shared_ptr<ZmqClientImpl> client,
                std::shared_ptr<const Json::Value> info, bool dynamicLimits, bool isVirtual);

  const std::string name;
  const std::shared_ptr<ZmqClientImpl> client;
  const std::shared_ptr<const Json::Value> info;
  const bool dynamicLimits;
  const bool isVirtual;

  // --- Information ---------------------------------------------------------------------------
  // The property `key` of this parameter, from the cached document or live from the device
  // ("IsAvailable" always, "Min"/"Max" with dynamic limits; never on a virtual device). A missing
  // property reads as null. On failure `value` is unchanged.
  ErrorStatus getInfoProperty(const std::string& key, Json::Value& value) const;
  // GetCameraParamInfo for `parameterName`; on success `infoObject` is the reply's property_info.
  ErrorStatus fetchLiveParameterInfo(const std::string& parameterName,
                                     Json::Value& infoObject) const;

  ErrorStatus getMin(int& value) const;
  ErrorStatus getMin(double& value) const;
  ErrorStatus getMax(int& value) const;
  ErrorStatus getMax(double& value) const;
  ErrorStatus getStep(int& value) const;
  ErrorStatus getStep(double& value) const;
  ErrorStatus getUnit(std::string& unit) const;
  // The cached "MaxSize" when keyName is empty, otherwise the live "Max" of the device key.
  ErrorStatus getMaxArraySize(const std::string& keyName, int& maxSize) const;
  ErrorStatus getMaxRoiSize(Size& maxSize) const;
  ErrorStatus getMaxRoiSize(SizeF& maxSize) const;
  ErrorStatus getMinRoiSize(SizeF& minSize) const;
  ErrorStatus getMinRange(int& minRange) const;
  // Option name -> value; the output is cleared first.
  ErrorStatus getValues(std::map<std::string, int>& options) const;

  bool isAvailable() const;
  bool isReadable() const;
  bool hasWriteAccess() const;
  bool isWritable() const;
  std::string description() const;
  int32_t type() const;

  // -1 unless the parameter is virtual or its client is connected.
  ErrorStatus checkConnection() const;
  // Virtual (-3), not connected (-1), no write access (-5), not available (-5), in this order.
  ErrorStatus checkWritePreconditions() const;

  // --- Raw reads and writes of one device key ------------------------------------------------
  // The output is written only on success. On a virtual device the stored "Value" of this
  // parameter is read whatever the key.
  ErrorStatus readValue(const std::string& key, int& value) const;
  ErrorStatus readValue(const std::string& key, double& value) const;
  ErrorStatus readValue(const std::string& key, bool& value) const;
  ErrorStatus readValue(const std::string& key, std::string& value) const;
  ErrorStatus readValue(const std::string& key, ROI& value) const;
  ErrorStatus readValue(const std::string& key, ProfileROI& value) const;
  ErrorStatus readValue(const std::string& key, std::vector<ROI>& value) const;

  ErrorStatus writeValue(const std::string& key, int value) const;
  ErrorStatus writeValue(const std::string& key, double value) const;
  ErrorStatus writeValue(const std::string& key, bool value) const;
  ErrorStatus writeValue(const std::string& key, const std::string& value) const;
  ErrorStatus writeValue(const std::string& key, const ROI& value) const;
  ErrorStatus writeValue(const std::string& key, const ProfileROI& value) const;

  // --- Guarded getters and setters -------------------------------------------------------------
  ErrorStatus getValue(int& value) const;
  ErrorStatus getValue(double& value) const;
  ErrorStatus getValue(bool& value) const;
  ErrorStatus getValue(std::string& enumName) const;
  ErrorStatus getValue(ROI& value) const;
  ErrorStatus getValue(ProfileROI& value) const;
  ErrorStatus getValue(std::vector<ROI>& value) const;
  ErrorStatus getValue(Range<int>& value) const;
  ErrorStatus getValue(std::vector<double>& values) const;

  ErrorStatus setValue(int value) const;
  ErrorStatus setValue(double value) const;
  ErrorStatus setValue(bool value) const;
  ErrorStatus setValue(const std::string& enumName) const;
  ErrorStatus setValue(const ROI& value) const;
  ErrorStatus setValue(const ProfileROI& value) const;
  ErrorStatus setValue(const Range<int>& value) const;
  ErrorStatus setValue(const std::vector<double>& values) const;

  // Enumeration by number: the same read as getValue(int&), a write checked against the options.
  ErrorStatus setEnumValue(int value) const;

 private:
  // The JSON value of one device key: the stored "Value" on a virtual device, otherwise the
  // reply's property_value of GetCameraParams (failures carry the get-failure text).
  ErrorStatus readJson(const std::string& key, Json::Value& value) const;
  // SetCameraParams of `value`; `valueText` is what the set-failure text shows.
  ErrorStatus writeJson(const std::string& key, const Json::Value& value,
                        const std::string& valueText) const;
  // The stored "Value" of this parameter (virtual devices).
  const Json::Value& storedValue() const;
  // The composite read of one device key: on a virtual device whose stored "Value" is an array,
  // element `index`; otherwise readValue(key).
  ErrorStatus readCompositeElement(const std::string& key, size_t index, int& value) const;
  ErrorStatus readCompositeElement(const std::string& key, size_t index, double& value) const;
};

}  // namespace orbisk
}  // namespace vantrel
