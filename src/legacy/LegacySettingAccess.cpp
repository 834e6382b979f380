/*
 * Reads and writes single device properties by key and refuses unsuitable values and models on the
 * host. Each typed reader hands a small conversion to readProperty, which fetches the JSON value
 * and runs the conversion under convertReply, so a failed exchange and an unconvertible value both
 * end as an ErrorStatus. The ranged writers compare first and call setCameraParam only for an
 * accepted value. The gate checks look at the model name held in deviceInfo and ask the device
 * nothing.
 */
#include "legacy/LegacySettingAccess.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

#include "legacy/LegacyReplyReading.h"
#include "link/ModelTable.h"

namespace vantrel {
namespace api {

namespace {

// "%f" without the application's numeric locale: the texts always use a decimal point.
std::string fixedText(double value) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  // Six decimals are written even for whole numbers: 0.1 gives "0.100000" and 999.0 gives
  // "999.000000".
  text << std::fixed << std::setprecision(6) << value;
  return text.str();
}

template <typename Convert>
ErrorStatus readProperty(OrbiskDeviceImpl& device, const std::string& key, Convert convert) {
  Json::Value value;
  const ErrorStatus status = device.getCameraParam(key, value);
  if (!succeeded(status)) return status;
  const Json::Value& constValue = value;
  // The conversion can throw on a value of the wrong JSON type, so it runs inside convertReply;
  // its failure is reported separately from a failed exchange.
  if (!convertReply([&]() { convert(constValue); })) return readFailed();
  return status;
}

}  // namespace

std::string formatRangeError(const std::string& name, int minimum, int maximum) {
  return "The valid " + name + " parameter range is from " + std::to_string(minimum) + " to " +
         std::to_string(maximum) + ".Please check the input value.";
}

// For Scan2DExposureTime with bounds 0.1 and 999.0 the range reads "from 0.100000 to 999.000000";
// the int overload would print 1 and 100 without decimals.
std::string formatRangeError(const std::string& name, double minimum, double maximum) {
  return "The valid " + name + " parameter range is from " + fixedText(minimum) + " to " +
         fixedText(maximum) + ".Please check the input value.";
}

ErrorStatus rangeRefusal(const std::string& name, int minimum, int maximum) {
  return writeFailed(formatRangeError(name, minimum, maximum));
}

ErrorStatus rangeRefusal(const std::string& name, double minimum, double maximum) {
  return writeFailed(formatRangeError(name, minimum, maximum));
}

ErrorStatus readIntProperty(OrbiskDeviceImpl& device, const std::string& key, int& value) {
  int read = 0;
  const ErrorStatus status =
      readProperty(device, key, [&](const Json::Value& v) { read = v.asInt(); });
  // The output is assigned on both paths, so a failed read leaves 0 and not the caller's earlier
  // number.
  value = succeeded(status) ? read : 0;
  return status;
}

ErrorStatus readDoubleProperty(OrbiskDeviceImpl& device, const std::string& key, double& value) {
  double read = 0;
  const ErrorStatus status =
      readProperty(device, key, [&](const Json::Value& v) { read = v.asDouble(); });
  value = succeeded(status) ? read : 0.0;
  return status;
}

ErrorStatus readBoolProperty(OrbiskDeviceImpl& device, const std::string& key, bool& value) {
  bool read = false;
  const ErrorStatus status =
      readProperty(device, key, [&](const Json::Value& v) { read = v.asBool(); });
  value = succeeded(status) && read;
  return status;
}

ErrorStatus readStringProperty(OrbiskDeviceImpl& device, const std::string& key,
                               std::string& value) {
  std::string read;
  // JsonCpp's asString also accepts numbers and booleans, but throws for arrays and objects, which
  // makes the read fail.
  const ErrorStatus status =
      readProperty(device, key, [&](const Json::Value& v) { read = v.asString(); });
  value = succeeded(status) ? read : std::string();
  return status;
}

ErrorStatus writeIntInRange(OrbiskDeviceImpl& device, const std::string& key, int value,
                            int minimum, int maximum) {
  // Both bounds are allowed: with 1 to 100, the values 1 and 100 are sent while 0 and 101 are
  // refused.
  if (value < minimum || value > maximum) return rangeRefusal(key, minimum, maximum);
  return device.setCameraParam(key, Json::Value(value));
}

ErrorStatus writeDoubleInRange(OrbiskDeviceImpl& device, const std::string& key, double value,
                               double minimum, double maximum) {
  // A NaN passes both comparisons and would reach the device as null.
  if (std::isnan(value) || value < minimum || value > maximum) {
    return rangeRefusal(key, minimum, maximum);
  }
  return device.setCameraParam(key, Json::Value(value));
}

// The extern declarations in the header give these constants external linkage; a namespace-level
// const would otherwise be private to its source file.
const ModelGate kKrantelFamilyGate = {
    orbisk::isKrantelFamilyModel,
    "This API only support with Orbisk Krantel Industrial 3D Camera."};
const ModelGate kNimraMardoGate = {
    orbisk::isNimraMardoModel,
    "This API only support with Orbisk NIMRA and MARDO series Industrial 3D Cameras."};
// Has the same refusal text as kNimraMardoGate but a different predicate, so the message alone
// does not show which gate refused.
const ModelGate kNimraMardoXsGate = {
    orbisk::isNimraMardoXsModel,
    "This API only support with Orbisk NIMRA and MARDO series Industrial 3D Cameras."};
const ModelGate kNimraVeltMardoGate = {
    orbisk::isNimraVeltMardoModel,
    "This API only support with Orbisk NIMRA, VELT and MARDO series Industrial 3D Cameras."};
const ModelGate kZulGate = {orbisk::isZulModel,
                            "This API only support with Orbisk ZUL Industrial 3D Camera."};

ErrorStatus checkGetterGate(const OrbiskDeviceImpl& device, const ModelGate& gate) {
  if (gate.accepts(device.deviceInfo.model)) return ErrorStatus();
  return ErrorStatus(ErrorStatus::STATUS_MODEL_NOT_SUPPORTED, gate.refusal);
}

// Differs from checkGetterGate only in the code, because a refused setter counts as a failed
// write.
ErrorStatus checkSetterGate(const OrbiskDeviceImpl& device, const ModelGate& gate) {
  if (gate.accepts(device.deviceInfo.model)) return ErrorStatus();
  return writeFailed(gate.refusal);
}

}  // namespace api
}  // namespace vantrel
