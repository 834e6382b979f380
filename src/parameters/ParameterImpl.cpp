/*
 * Reads, checks and writes one device setting, turning typed values into JSON requests and back.
 * Questions about limits, options and access pass through getInfoProperty, which chooses between
 * the shared document and a live query. On a connected device a getValue call checks the
 * connection and reaches readJson; a setValue call runs checkWritePreconditions, checks the value
 * against limits or options where it has them, and ends in writeJson. A virtual device is answered
 * from the document and refuses writes. Settings spread over several device keys are split and
 * joined through composite lookups, and failures travel back as ErrorStatus values.
 */
#include "parameters/ParameterImpl.h"

#include <json/writer.h>

#include <mutex>
#include <utility>

#include "link/CommandPath.h"
#include "link/ProtocolVocabulary.h"
#include "link/StatusMessages.h"
#include "link/ZmqClientImpl.h"
#include "parameters/CompositeParameters.h"
#include "parameters/ExposureListText.h"
#include "parameters/JsonConversions.h"
#include "parameters/ParameterRegistry.h"
#include "parameters/ValueChecks.h"

namespace vantrel {
namespace orbisk {

namespace {

constexpr int kSuccess = ErrorStatus::STATUS_SUCCESS;

// Any code other than the success code counts as a failure, whatever its sign.
bool failed(const ErrorStatus& status) { return status.code != kSuccess; }

ErrorStatus parameterError(const std::string& message) {
  return ErrorStatus(ErrorStatus::STATUS_PARAMETER_ERROR, message);
}

// These texts go to readInfo as `missingText`. They cover both an absent property and one of the
// wrong JSON kind, so a caller cannot tell the two apart from the message.
const char kMinMissing[] = "The minimum value can not be obtained from the device.";
const char kMaxMissing[] = "The maximum value can not be obtained from the device.";
const char kStepMissing[] = "The step can not be obtained from the device.";
const char kUnitMissing[] = "The unit can not be obtained from the device.";
const char kMaxArraySizeMissing[] =
    "The maximum size of array can not be obtained from the device.";
const char kMaxRoiMissing[] = "The maximum size of ROI can not be obtained from the device.";
const char kMinRoiMissing[] = "The minimum size of ROI can not be obtained from the device.";
const char kMinRangeMissing[] = "The minimum range width can not be obtained from the device.";
const char kEnumListMissing[] =
    "The value list of enumeration can not be obtained from the device.";
const char kCompositeMissing[] =
    "The information of parameter can not be obtained from the device.";

// Absent, null, an empty array or an empty object.
bool isMissing(const Json::Value& value) {
  // Scalars are present whatever their value: 0, false and an empty text all pass, while null, []
  // and {} do not.
  return value.isNull() || ((value.isArray() || value.isObject()) && value.empty());
}

std::string compactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  // An empty indentation keeps the output on one line, for example {"x":1}, so it fits inside an
  // error message.
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// A device value whose JSON kind the requested conversion cannot take.
ErrorStatus unexpectedValue(const std::string& key) {
  return ErrorStatus(ErrorStatus::STATUS_MESSAGE_PARSE_ERROR,
                     getValueFailedMessage(key) + "\n" + kMessageParseErrorPrefix +
                         "the value has an unexpected type.");
}

bool jsonToRoi(const Json::Value& json, ROI& roi) {
  // A null value is accepted as a default region and reported as success; only a value of another
  // non-object kind is refused.
  if (json.isNull()) {
    roi = ROI();
    return true;
  }
  if (!json.isObject()) return false;
  int x = 0, y = 0, width = 0, height = 0;
  // All four members are converted into locals before `roi` is touched, so a region is never left
  // half filled.
  if (!jsonToInt(jsonMember(json, vocab::kX), x) || !jsonToInt(jsonMember(json, vocab::kY), y) ||
      !jsonToInt(jsonMember(json, vocab::kWidth), width) ||
      !jsonToInt(jsonMember(json, vocab::kHeight), height)) {
    return false;
  }
  roi.x = static_cast<uint32_t>(x);
  roi.y = static_cast<uint32_t>(y);
  roi.width = static_cast<uint64_t>(static_cast<int64_t>(width));
  roi.height = static_cast<uint64_t>(static_cast<int64_t>(height));
  return true;
}

// The JSON form holds the left edge in x, while ProfileROI holds the centre. The ProfileROI
// overload of writeValue does the reverse step, and the two must change together.
bool jsonToProfileRoi(const Json::Value& json, ProfileROI& roi) {
  if (json.isNull()) {
    roi = ProfileROI();
    return true;
  }
  if (!json.isObject()) return false;
  double x = 0, width = 0, height = 0;
  if (!jsonToDouble(jsonMember(json, vocab::kX), x) ||
      !jsonToDouble(jsonMember(json, vocab::kWidth), width) ||
      !jsonToDouble(jsonMember(json, vocab::kHeight), height)) {
    return false;
  }
  // Left edge to centre: x = -10 with width = 20 gives -10 + 20 * 0.5 = 0.
  roi = ProfileROI(x + width * 0.5, width, height);
  return true;
}

bool jsonToRoiList(const Json::Value& json, std::vector<ROI>& rois) {
  if (json.isNull()) {
    rois.clear();
    return true;
  }
  if (!json.isArray()) return false;
  // Built aside and moved in at the end, so one element that does not convert fails the whole list
  // and leaves `rois` as it was. A null element does convert, to a default region, and keeps its
  // place in the list.
  std::vector<ROI> result(json.size());
  for (Json::ArrayIndex i = 0; i < json.size(); ++i) {
    if (!jsonToRoi(json[i], result[i])) return false;
  }
  rois = std::move(result);
  return true;
}

// The connection rule, then one information property through `convert`; a missing property
// gives -5 `missingText`, and so does one whose JSON kind does not convert.
template <typename T, typename Convert>
ErrorStatus readInfo(const ParameterImpl& parameter, const char* key, const char* missingText,
                     T& out, Convert convert) {
  ErrorStatus status = parameter.checkConnection();
  if (failed(status)) return status;
  Json::Value property;
  status = parameter.getInfoProperty(key, property);
  if (failed(status)) return status;
  T value{};
  // The missing test runs first, so a null never reaches the converter. The result is built in a
  // local, which leaves `out` untouched on failure; the range and array setters ignore the status
  // of some limits and depend on this to see their initial 0.
  if (isMissing(property) || !convert(property, value)) return parameterError(missingText);
  out = std::move(value);
  return ErrorStatus();
}

// The first failure of a series of steps that all run.
void keepFirstFailure(ErrorStatus& first, const ErrorStatus& next) {
  // With the results success, error A, success, error B, `first` ends as error A. `next` is
  // evaluated by the caller beforehand, so a step passed in as an argument runs even after an
  // earlier failure.
  if (!failed(first) && failed(next)) first = next;
}

}  // namespace

// Constructor arguments and members share their names; inside the parentheses the name means the
// argument. A null `info` is replaced by a null JSON value, so the other methods can dereference
// the pointer without testing it, and lookups then find nothing.
ParameterImpl::ParameterImpl(std::string name, std::shared_ptr<ZmqClientImpl> client,
                             std::shared_ptr<const Json::Value> info, bool dynamicLimits,
                             bool isVirtual)
    : name(std::move(name)),
      client(std::move(client)),
      info(info ? std::move(info) : std::make_shared<const Json::Value>()),
      dynamicLimits(dynamicLimits),
      isVirtual(isVirtual) {}

// --- Information -------------------------------------------------------------------------------

ErrorStatus ParameterImpl::fetchLiveParameterInfo(const std::string& parameterName,
                                                  Json::Value& infoObject) const {
  // The parameter name is an argument rather than the member because getMaxArraySize asks about a
  // device key that may differ from this setting. The callers look that same name up again inside
  // the returned object.
  Json::Value request;
  request[vocab::kCmd] = vocab::kCmdGetCameraParamInfo;
  request[vocab::kPropertyName] = parameterName;
  Json::Value reply;
  ErrorStatus status = executeCommand(client, request, reply, "");
  if (failed(status)) return status;
  infoObject = jsonMember(reply, vocab::kPropertyInfo);
  return ErrorStatus();
}

// The single place that decides between the document and the device. Each live property costs one
// query of its own: with dynamic limits, setValue(int) issues four commands (availability,
// minimum, maximum, write), and with cached limits two.
ErrorStatus ParameterImpl::getInfoProperty(const std::string& key, Json::Value& value) const {
  // Without dynamic limits only the availability is live. Step, unit, access mode and option list
  // come from the document in every case, so reading them sends nothing.
  const bool live = !isVirtual && (key == vocab::kIsAvailable ||
                                   (dynamicLimits && (key == vocab::kMax || key == vocab::kMin)));
  if (!live) {
    // Both the document and the live reply are nested the same way: parameter name first, property
    // second.
    value = jsonMember(jsonMember(*info, name), key);
    return ErrorStatus();
  }
  Json::Value liveInfo;
  ErrorStatus status = fetchLiveParameterInfo(name, liveInfo);
  if (failed(status)) return status;
  value = jsonMember(jsonMember(liveInfo, name), key);
  return ErrorStatus();
}

ErrorStatus ParameterImpl::checkConnection() const {
  // A virtual device passes although it needs no client, which lets the getters work from the
  // document. Setters therefore have to refuse virtual devices separately. On a real device a null
  // client counts as not connected.
  if (isVirtual) return ErrorStatus();
  if (client && client->isConnected()) return ErrorStatus();
  return ErrorStatus(ErrorStatus::STATUS_INVALID_DEVICE, invalidDeviceMessage(kDeviceKindDevice));
}

ErrorStatus ParameterImpl::getMin(int& value) const {
  return readInfo(*this, vocab::kMin, kMinMissing, value, jsonToInt);
}

ErrorStatus ParameterImpl::getMin(double& value) const {
  return readInfo(*this, vocab::kMin, kMinMissing, value, jsonToDouble);
}

ErrorStatus ParameterImpl::getMax(int& value) const {
  return readInfo(*this, vocab::kMax, kMaxMissing, value, jsonToInt);
}

ErrorStatus ParameterImpl::getMax(double& value) const {
  return readInfo(*this, vocab::kMax, kMaxMissing, value, jsonToDouble);
}

ErrorStatus ParameterImpl::getStep(int& value) const {
  return readInfo(*this, vocab::kInc, kStepMissing, value, jsonToInt);
}

ErrorStatus ParameterImpl::getStep(double& value) const {
  return readInfo(*this, vocab::kInc, kStepMissing, value, jsonToDouble);
}

ErrorStatus ParameterImpl::getUnit(std::string& unit) const {
  // The empty text is a present unit ("no unit"); only an absent or null one is missing.
  return readInfo(*this, vocab::kUnit, kUnitMissing, unit, jsonToString);
}

// Serves setValue for arrays. With a device key the limit is asked from the device even when
// dynamicLimits is false, because this path goes round getInfoProperty.
ErrorStatus ParameterImpl::getMaxArraySize(const std::string& keyName, int& maxSize) const {
  ErrorStatus status = checkConnection();
  if (failed(status)) return status;
  if (keyName.empty()) {
    return readInfo(*this, vocab::kMaxSize, kMaxArraySizeMissing, maxSize, jsonToInt);
  }
  Json::Value liveInfo;
  status = fetchLiveParameterInfo(keyName, liveInfo);
  if (failed(status)) return status;
  const Json::Value& property = jsonMember(jsonMember(liveInfo, keyName), vocab::kMax);
  int value = 0;
  // `maxSize` is assigned only after this test, so a failed call leaves the caller's starting
  // value in place.
  if (isMissing(property) || !jsonToInt(property, value)) {
    return parameterError(kMaxArraySizeMissing);
  }
  maxSize = value;
  return ErrorStatus();
}

// The two getMaxRoiSize overloads read the same "Max" property in different shapes: an array of
// two integers here, an object with named members for SizeF. The type of the output argument picks
// the shape.
ErrorStatus ParameterImpl::getMaxRoiSize(Size& maxSize) const {
  return readInfo(
      *this, vocab::kMax, kMaxRoiMissing, maxSize, [](const Json::Value& json, Size& size) {
        // [width, height]; a short array reads its missing elements as 0.
        int width = 0, height = 0;
        // The array test must stay in front, since jsoncpp does not allow indexing a number, text
        // or object by position.
        if (!json.isArray() || !jsonToInt(json[0], width) || !jsonToInt(json[1], height)) {
          return false;
        }
        size.width = static_cast<uint64_t>(static_cast<int64_t>(width));
        size.height = static_cast<uint64_t>(static_cast<int64_t>(height));
        return true;
      });
}

namespace {

// The member names are arguments because the maximum and minimum objects name their members
// differently. `size` is set only once both numbers have converted.
bool jsonToSizeF(const Json::Value& json, const char* widthKey, const char* heightKey,
                 SizeF& size) {
  double width = 0, height = 0;
  if (!json.isObject() || !jsonToDouble(jsonMember(json, widthKey), width) ||
      !jsonToDouble(jsonMember(json, heightKey), height)) {
    return false;
  }
  size = SizeF(width, height);
  return true;
}

}  // namespace

ErrorStatus ParameterImpl::getMaxRoiSize(SizeF& maxSize) const {
  return readInfo(*this, vocab::kMax, kMaxRoiMissing, maxSize,
                  [](const Json::Value& json, SizeF& size) {
                    return jsonToSizeF(json, vocab::kMaxWidth, vocab::kMaxHeight, size);
                  });
}

ErrorStatus ParameterImpl::getMinRoiSize(SizeF& minSize) const {
  return readInfo(*this, vocab::kMin, kMinRoiMissing, minSize,
                  [](const Json::Value& json, SizeF& size) {
                    return jsonToSizeF(json, vocab::kMinWidth, vocab::kMinHeight, size);
                  });
}

ErrorStatus ParameterImpl::getMinRange(int& minRange) const {
  return readInfo(*this, vocab::kMinRange, kMinRangeMissing, minRange, jsonToInt);
}

ErrorStatus ParameterImpl::getValues(std::map<std::string, int>& options) const {
  ErrorStatus status = checkConnection();
  if (failed(status)) return status;
  // Cleared only after the connection check: a disconnected call leaves the caller's map alone,
  // while a later failure leaves it empty.
  options.clear();
  return readInfo(*this, vocab::kEnumValueList, kEnumListMissing, options,
                  [](const Json::Value& json, std::map<std::string, int>& list) {
                    if (!json.isObject()) return false;
                    for (auto it = json.begin(); it != json.end(); ++it) {
                      int value = 0;
                      // One option whose value is not an integer rejects the whole list, so
                      // callers never work with a partial set of options.
                      if (!jsonToInt(*it, value)) return false;
                      list.emplace(it.name(), value);
                    }
                    return true;
                  });
}

// Answers true whenever the device gives no usable answer: a failed query, a missing property or a
// value that is not a boolean. Only an explicit false makes the setting unavailable, so a lost
// connection shows up in checkConnection and not here.
bool ParameterImpl::isAvailable() const {
  Json::Value property;
  if (failed(getInfoProperty(vocab::kIsAvailable, property))) return true;
  bool available = true;
  // The null test is separate, so a missing property counts as available whatever the converter
  // makes of null.
  if (!jsonToBool(property, available) || property.isNull()) return true;
  return available;
}

namespace {

// The cached "AccessMode" text, or "" when it is missing or not a text.
std::string accessMode(const ParameterImpl& parameter) {
  Json::Value mode;
  if (failed(parameter.getInfoProperty(vocab::kAccessMode, mode)) || !mode.isString()) return "";
  return mode.asString();
}

}  // namespace

bool ParameterImpl::isReadable() const {
  const std::string mode = accessMode(*this);
  return mode == "RO" || mode == "RW";
}

// Tells what the setting permits in principle, from the document alone; isWritable adds the
// present state of the device.
bool ParameterImpl::hasWriteAccess() const {
  if (isVirtual) return false;
  const std::string mode = accessMode(*this);
  return mode == "WO" || mode == "RW";
}

// The order matters for traffic: without write access the live availability query is not sent.
bool ParameterImpl::isWritable() const { return hasWriteAccess() && isAvailable(); }

// The registry text wins; the text in the document is used only when the key is not registered or
// its registered text is empty. Without either the result is empty.
std::string ParameterImpl::description() const {
  const ParameterWrapperBase* entry = findParameter(name);
  std::string text = entry ? entry->describe().description : std::string();
  if (!text.empty()) return text;
  Json::Value stored;
  getInfoProperty(vocab::kDescription, stored);  // cached: cannot fail
  std::string deviceText;
  return jsonToString(stored, deviceText) ? deviceText : std::string();
}

// Gives the registry's type number, or 0 for an unregistered name.
int32_t ParameterImpl::type() const {
  const ParameterWrapperBase* entry = findParameter(name);
  return entry ? entry->describe().type : 0;
}

// Run by every public setter before it looks at the value. The virtual test has to come first
// because checkConnection accepts virtual devices, and the access test comes before the
// availability test because only the latter needs a request.
ErrorStatus ParameterImpl::checkWritePreconditions() const {
  if (isVirtual) return ErrorStatus(ErrorStatus::STATUS_NOT_SUPPORTED, virtualDeviceMessage());
  ErrorStatus status = checkConnection();
  if (failed(status)) return status;
  if (!hasWriteAccess()) return parameterError(parameterReadOnlyMessage(name));
  if (!isAvailable()) return parameterError(parameterUnavailableMessage(name));
  return ErrorStatus();
}

// --- Raw reads and writes ------------------------------------------------------------------------

const Json::Value& ParameterImpl::storedValue() const {
  return jsonMember(jsonMember(*info, name), vocab::kValue);
}

// Every typed readValue ends here. On a virtual device `key` is ignored, which is why settings
// made of several keys go through readCompositeElement instead.
ErrorStatus ParameterImpl::readJson(const std::string& key, Json::Value& value) const {
  if (isVirtual) {
    value = storedValue();
    return ErrorStatus();
  }
  Json::Value request;
  request[vocab::kCmd] = vocab::kCmdGetCameraParams;
  request[vocab::kPropertyName] = key;
  Json::Value reply;
  ErrorStatus status = executeCommand(client, request, reply, "");
  if (failed(status)) {
    // The status code of the command is kept and only the text is extended, so callers can still
    // branch on the code.
    return ErrorStatus(status.code, getValueFailedMessage(key) + "\n" + status.message);
  }
  value = jsonMember(reply, vocab::kPropertyValue);
  return ErrorStatus();
}

namespace {

// Reads the JSON of `key` through `read` and converts it; the output changes only on success.
template <typename T, typename Read, typename Convert>
ErrorStatus readConverted(const std::string& key, T& out, Read read, Convert convert) {
  // `read` is a callable because this free function has no access to the private readJson; the
  // lambda made inside the member function does.
  Json::Value json;
  ErrorStatus status = read(json);
  if (failed(status)) return status;
  T value{};
  if (!convert(json, value)) return unexpectedValue(key);
  out = std::move(value);
  return ErrorStatus();
}

}  // namespace

// Defines one readValue overload per value type, all alike but for the converter. A new type needs
// a line below and a declaration in the class.
#define ORBISK_READ_VALUE(ValueType, convert)                                            \
  ErrorStatus ParameterImpl::readValue(const std::string& key, ValueType& value) const { \
    return readConverted(                                                                \
        key, value, [&](Json::Value& json) { return readJson(key, json); }, convert);    \
  }

ORBISK_READ_VALUE(int, jsonToInt)
ORBISK_READ_VALUE(double, jsonToDouble)
ORBISK_READ_VALUE(bool, jsonToBool)
ORBISK_READ_VALUE(std::string, jsonToString)
ORBISK_READ_VALUE(ROI, jsonToRoi)
ORBISK_READ_VALUE(ProfileROI, jsonToProfileRoi)
ORBISK_READ_VALUE(std::vector<ROI>, jsonToRoiList)

#undef ORBISK_READ_VALUE

ErrorStatus ParameterImpl::writeJson(const std::string& key, const Json::Value& value,
                                     const std::string& valueText) const {
  // Repeats the virtual test of checkWritePreconditions because the writeValue overloads are
  // public and can be called without the setters. Access, availability and limits are not checked
  // on that route.
  if (isVirtual) return ErrorStatus(ErrorStatus::STATUS_NOT_SUPPORTED, virtualDeviceMessage());
  Json::Value request;
  request[vocab::kCmd] = vocab::kCmdSetCameraParams;
  request[vocab::kPropertyName] = key;
  request[vocab::kPropertyValue] = value;
  ErrorStatus status = executeCommand(client, request, "");
  if (failed(status)) {
    return ErrorStatus(status.code, setValueFailedMessage(valueText, key) + "\n" + status.message);
  }
  return ErrorStatus();
}

ErrorStatus ParameterImpl::writeValue(const std::string& key, int value) const {
  return writeJson(key, Json::Value(value), std::to_string(value));
}

ErrorStatus ParameterImpl::writeValue(const std::string& key, double value) const {
  const Json::Value json(value);
  // The error text uses jsoncpp's own number format. std::to_string would print six decimals and
  // show 0.0000001 as 0.000000.
  return writeJson(key, json, json.asString());
}

ErrorStatus ParameterImpl::writeValue(const std::string& key, bool value) const {
  return writeJson(key, Json::Value(value), value ? "true" : "false");
}

// Pass a real std::string: a bare text literal would select the bool overload, because C++ prefers
// the built-in pointer-to-bool conversion over constructing a string.
ErrorStatus ParameterImpl::writeValue(const std::string& key, const std::string& value) const {
  return writeJson(key, Json::Value(value), value);
}

ErrorStatus ParameterImpl::writeValue(const std::string& key, const ROI& value) const {
  Json::Value json(Json::objectValue);
  json[vocab::kX] = Json::UInt(value.x);
  json[vocab::kY] = Json::UInt(value.y);
  json[vocab::kWidth] = Json::UInt64(value.width);
  json[vocab::kHeight] = Json::UInt64(value.height);
  return writeJson(key, json, compactJson(json));
}

ErrorStatus ParameterImpl::writeValue(const std::string& key, const ProfileROI& value) const {
  Json::Value json(Json::objectValue);
  // Centre back to left edge, the reverse of jsonToProfileRoi: centre 0 with width 20 is sent as x
  // = -10.
  json[vocab::kX] = value.xAxisCenter - value.width * 0.5;
  json[vocab::kWidth] = value.width;
  json[vocab::kHeight] = value.height;
  return writeJson(key, json, compactJson(json));
}

// --- Guarded getters -----------------------------------------------------------------------------

#define ORBISK_GUARDED_READ(ValueType)                          \
  ErrorStatus ParameterImpl::getValue(ValueType& value) const { \
    ErrorStatus status = checkConnection();                     \
    if (failed(status)) return status;                          \
    return readValue(name, value);                              \
  }

// These types need no more than the connection check and one read of the setting's own key. The
// enumeration name, the profile region and the composite types have their own versions below.
ORBISK_GUARDED_READ(int)
ORBISK_GUARDED_READ(double)
ORBISK_GUARDED_READ(bool)
ORBISK_GUARDED_READ(ROI)
ORBISK_GUARDED_READ(std::vector<ROI>)

#undef ORBISK_GUARDED_READ

ErrorStatus ParameterImpl::getValue(std::string& enumName) const {
  ErrorStatus status = checkConnection();
  if (failed(status)) return status;
  int value = 0;
  status = readValue(name, value);
  if (failed(status)) return status;
  std::map<std::string, int> options;
  status = getValues(options);
  if (failed(status)) return status;
  for (const auto& option : options) {
    if (option.second == value) {
      enumName = option.first;
      break;
    }
  }
  return ErrorStatus();
}

ErrorStatus ParameterImpl::getValue(ProfileROI& value) const {
  ErrorStatus status = checkConnection();
  if (failed(status)) return status;
  if (!isVirtual) return readValue(name, value);
  // A recorded profiler keeps the region as its three separate settings.
  const auto stored = [this](const char* key, double& out) {
    // Looks up other settings of the same document by their own names, not members of this one.
    // The centre is stored as such, so no shift by half the width is applied here.
    return jsonToDouble(jsonMember(jsonMember(*info, key), vocab::kValue), out);
  };
  double centre = 0, width = 0, height = 0;
  if (!stored(vocab::kXAxisCenterPosition, centre) || !stored(vocab::kXAxisWidth, width) ||
      !stored(vocab::kZAxisHeight, height)) {
    return unexpectedValue(name);
  }
  value = ProfileROI(centre, width, height);
  return ErrorStatus();
}

ErrorStatus ParameterImpl::readCompositeElement(const std::string& key, size_t index,
                                                int& value) const {
  const Json::Value& stored = storedValue();
  // On a virtual device the stored array stands for all the keys, so the index selects the
  // element: with [5, 60] stored, index 1 gives 60. If the stored value is no array, readValue
  // returns that same value for every key.
  if (!isVirtual || !stored.isArray()) return readValue(key, value);
  if (!jsonToInt(stored[static_cast<Json::ArrayIndex>(index)], value)) return unexpectedValue(key);
  return ErrorStatus();
}

ErrorStatus ParameterImpl::readCompositeElement(const std::string& key, size_t index,
                                                double& value) const {
  const Json::Value& stored = storedValue();
  if (!isVirtual || !stored.isArray()) return readValue(key, value);
  if (!jsonToDouble(stored[static_cast<Json::ArrayIndex>(index)], value)) {
    return unexpectedValue(key);
  }
  return ErrorStatus();
}

// Both halves are read even if the first fails. A failed half counts as 0, and `value` is assigned
// either way, so unlike in the plain getters the output changes on failure and the status must be
// checked.
ErrorStatus ParameterImpl::getValue(Range<int>& value) const {
  ErrorStatus status = checkConnection();
  if (failed(status)) return status;
  const RangeComposite composite = findRangeComposite(name);
  // Guards the two fixed indexes below; a name without a two-key composite ends here.
  if (composite.deviceNames.size() != 2) return parameterError(kCompositeMissing);
  Range<int> device;
  ErrorStatus result = readCompositeElement(composite.deviceNames[0], 0, device.min);
  if (failed(result)) device.min = 0;
  status = readCompositeElement(composite.deviceNames[1], 1, device.max);
  if (failed(status)) device.max = 0;
  keepFirstFailure(result, status);
  // The conversion takes both device numbers together, so it runs only after both reads.
  value = composite.fromDevice(device);
  return result;
}

ErrorStatus ParameterImpl::getValue(std::vector<double>& values) const {
  ErrorStatus status = checkConnection();
  if (failed(status)) return status;
  const FloatArrayComposite composite = findFloatArrayComposite(name);
  ErrorStatus result;
  std::vector<double> read;
  if (composite.deviceNames.size() == 1) {
    // The device exchanges this list as one text.
    std::string text;
    result = readValue(composite.deviceNames[0], text);
    read = parseMsList(text);
  } else {
    std::vector<double> device;
    for (size_t i = 0; i < composite.deviceNames.size(); ++i) {
      double element = 0.0;
      status = readCompositeElement(composite.deviceNames[i], i, element);
      if (failed(status)) element = 0.0;
      // Reading continues after a failure, with 0 in the failed place, so each element keeps the
      // index its device key has. `values` is replaced even when the returned status is a failure.
      keepFirstFailure(result, status);
      device.push_back(element);
    }
    read = composite.fromDevice(device);
  }
  values = std::move(read);
  return result;
}

// --- Guarded setters -----------------------------------------------------------------------------

ErrorStatus ParameterImpl::setValue(int value) const {
  ErrorStatus status = checkWritePreconditions();
  if (failed(status)) return status;
  int min = 0, max = 0;
  // The limits are read on every call, so with dynamic limits the check uses what the device
  // reports now. Unlike in the range setter, an unreadable limit ends the call with its own error.
  if (failed(status = getMin(min)) || failed(status = getMax(max))) return status;
  if (failed(status = checkValueRange(value, min, max))) return status;
  return writeValue(name, value);
}

ErrorStatus ParameterImpl::setValue(double value) const {
  ErrorStatus status = checkWritePreconditions();
  if (failed(status)) return status;
  double min = 0, max = 0;
  if (failed(status = getMin(min)) || failed(status = getMax(max))) return status;
  if (failed(status = checkFloatValueRange(value, min, max))) return status;
  return writeValue(name, value);
}

ErrorStatus ParameterImpl::setValue(bool value) const {
  ErrorStatus status = checkWritePreconditions();
  if (failed(status)) return status;
  return writeValue(name, value);
}

// Has its own name because setValue(int) checks against minimum and maximum, while an enumeration
// number has to be checked against the option list.
ErrorStatus ParameterImpl::setEnumValue(int value) const {
  ErrorStatus status = checkWritePreconditions();
  if (failed(status)) return status;
  std::map<std::string, int> options;
  if (failed(status = getValues(options))) return status;
  if (failed(status = checkEnumValue(value, options))) return status;
  return writeValue(name, value);
}

ErrorStatus ParameterImpl::setValue(const std::string& enumName) const {
  ErrorStatus status = checkWritePreconditions();
  if (failed(status)) return status;
  std::map<std::string, int> options;
  if (failed(status = getValues(options))) return status;
  if (failed(status = checkEnumName(enumName, options))) return status;
  // Sends the option's name as text, whereas setEnumValue sends its number and the getters read a
  // number.
  return writeValue(name, enumName);
}

ErrorStatus ParameterImpl::setValue(const ROI& value) const {
  ErrorStatus status = checkWritePreconditions();
  if (failed(status)) return status;
  Size maxSize;
  if (failed(status = getMaxRoiSize(maxSize))) return status;
  if (failed(status = checkRoi(value, maxSize))) return status;
  return writeValue(name, value);
}

// The profile region is checked against an upper and a lower size, the pixel region above only
// against an upper one. Both limits must be readable before anything is sent.
ErrorStatus ParameterImpl::setValue(const ProfileROI& value) const {
  ErrorStatus status = checkWritePreconditions();
  if (failed(status)) return status;
  SizeF maxSize, minSize;
  if (failed(status = getMaxRoiSize(maxSize)) || failed(status = getMinRoiSize(minSize))) {
    return status;
  }
  if (failed(status = checkProfileRoi(value, maxSize, minSize))) return status;
  return writeValue(name, value);
}

ErrorStatus ParameterImpl::setValue(const Range<int>& value) const {
  ErrorStatus status = checkWritePreconditions();
  if (failed(status)) return status;
  // Limits that cannot be read count as 0 and let the range check refuse the value.
  int min = 0, max = 0, minRange = 0;
  getMin(min);
  getMax(max);
  getMinRange(minRange);
  if (failed(status = checkRangeInput(value, min, max, minRange))) return status;
  const RangeComposite composite = findRangeComposite(name);
  if (composite.deviceNames.size() != 2) return parameterError(kCompositeMissing);
  // The device passes through the full span first, so that neither device key is refused for
  // lying outside the range that the other still describes. Nothing is rolled back.
  for (const Range<int>& step : {composite.toDevice({min, max}), composite.toDevice(value)}) {
    // Assuming a conversion that changes nothing, limits 0 to 100 and a new range of 30 to 40 are
    // written as 0, 100, 30, 40. Writing 30 directly over a present range of 10 to 20 would put
    // the minimum above the maximum for a moment. If a write fails, the device keeps what was
    // written so far, possibly the full span.
    if (failed(status = writeValue(composite.deviceNames[0], step.min))) return status;
    if (failed(status = writeValue(composite.deviceNames[1], step.max))) return status;
  }
  return ErrorStatus();
}

ErrorStatus ParameterImpl::setValue(const std::vector<double>& values) const {
  ErrorStatus status = checkWritePreconditions();
  if (failed(status)) return status;
  // Limits that cannot be read count as 0; an unknown size refuses every array.
  double min = 0, max = 0;
  getMin(min);
  getMax(max);
  const FloatArrayComposite composite = findFloatArrayComposite(name);
  int maxSize = 0;
  // Names in this set take their maximum size live from their first device key; the others use the
  // "MaxSize" property of the setting itself. The empty test protects the index. If either call
  // fails, maxSize stays 0.
  if (liveArraySizeNames().count(name) != 0 && !composite.deviceNames.empty()) {
    getMaxArraySize(composite.deviceNames[0], maxSize);
  } else {
    getMaxArraySize("", maxSize);
  }
  if (failed(status = checkArraySize(values, 1, maxSize, min, max))) return status;
  // A single key takes the whole list as one text, the counterpart of the text read in getValue,
  // and skips the composite conversion.
  if (composite.deviceNames.size() == 1) {
    return writeValue(composite.deviceNames[0], formatMsList(values));
  }
  // Every key is written even after a refusal, like the reads; the first failure is reported.
  const std::vector<double> converted = composite.toDevice(values);
  ErrorStatus result;
  // Bounded by both lengths: two converted values for three device keys write the first two keys
  // and leave the third as it is.
  for (size_t i = 0; i < converted.size() && i < composite.deviceNames.size(); ++i) {
    keepFirstFailure(result, writeValue(composite.deviceNames[i], converted[i]));
  }
  return result;
}

}  // namespace orbisk
}  // namespace vantrel
