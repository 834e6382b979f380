#include "emulator/ParameterStore.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "emulator/StructuredValueChecks.h"
#include "link/ProtocolVocabulary.h"
#include "parameters/JsonConversions.h"
#include "parameters/ValueChecks.h"

namespace orbisk_emulator {

namespace vocab = vantrel::orbisk::vocab;

namespace {

Json::Value roiValue(int x, int y, int width, int height) {
  Json::Value v(Json::objectValue);
  v[vocab::kX] = x;
  v[vocab::kY] = y;
  v[vocab::kWidth] = width;
  v[vocab::kHeight] = height;
  return v;
}

constexpr char kReadOnly[] = "Parameter is read only";
constexpr char kContradiction[] = "Values that contradict each other";
// The tolerance of the client's checks of real numbers.
constexpr double kDerivedTolerance = 1e-6;

Json::Value errorReply(const std::string& message) {
  Json::Value reply(Json::objectValue);
  reply[vocab::kErrCode] = 1;
  reply[vocab::kErrMsg] = message;
  return reply;
}

// Whether a value can be of a parameter of this type. Types the device leaves open (a "Range",
// whose value its parts hold) take any value.
bool isOfKind(const std::string& type, const Json::Value& value) {
  if (type == "Int" || type == "Enum") return value.isIntegral();
  if (type == "Float") return value.isNumeric();
  if (type == "Bool") return value.isBool();
  if (type == "String") return value.isString();
  if (type == "ROI" || type == "ProfilerROI") return value.isObject();
  if (type == "ROIArray") return value.isArray();
  // Sent as numbers, or as one text ("5ms,10ms").
  if (type == "FloatArray") return value.isArray() || value.isString();
  return true;
}

// A limit of a real number or of a list of exposure times: the entry's member when it is a
// number, else `none`.
double numberLimit(const Json::Value& entry, const char* name, double none) {
  const Json::Value& limit = vantrel::orbisk::jsonMember(entry, name);
  return limit.isNumeric() ? limit.asDouble() : none;
}

// Why the device refuses `value` for a parameter of this (live) entry that now holds `held`
// (null when it holds nothing), "" when it takes it: the whole value, every member of a region
// and every entry of a list, against the entry's limits. An enumeration's value is an option's
// value.
std::string refusalOf(const Json::Value& entry, const Json::Value& value, const Json::Value& held) {
  const std::string type = entry[vocab::kType].asString();
  if (!isOfKind(type, value)) return kWrongType;
  // A list stays in the form in which the device exchanges it: a text, or numbers.
  if (type == "FloatArray" && !held.isNull() && held.type() != value.type()) return kWrongType;
  if (type == "Enum") {
    for (const Json::Value& option : entry[vocab::kEnumValueList]) {
      if (option == value) return "";
    }
    return "Invalid option";
  }
  if (type == "Int" &&
      ((entry.isMember(vocab::kMin) && value.asDouble() < entry[vocab::kMin].asDouble()) ||
       (entry.isMember(vocab::kMax) && value.asDouble() > entry[vocab::kMax].asDouble()))) {
    return kOutOfRange;
  }
  // A real number gets the tolerance of the client's own check: a value it lets through, a
  // hair beyond a limit that it rounds differently, is one the device takes.
  if (type == "Float") {
    const double infinity = std::numeric_limits<double>::infinity();
    const double min = numberLimit(entry, vocab::kMin, -infinity);
    const double max = numberLimit(entry, vocab::kMax, infinity);
    if (vantrel::orbisk::checkFloatValueRange(value.asDouble(), min, max).code !=
        vantrel::orbisk::ErrorStatus::STATUS_SUCCESS) {
      return kOutOfRange;
    }
  }
  if (type == "ROI") return refusalOfImageRegion(value, entry[vocab::kMax]);
  if (type == "ProfilerROI") {
    return refusalOfProfileRegion(value, entry[vocab::kMax], entry[vocab::kMin]);
  }
  if (type == "ROIArray") return refusalOfRegionList(value);
  if (type == "FloatArray") {
    const double infinity = std::numeric_limits<double>::infinity();
    const double longest = std::numeric_limits<int>::max();
    const double maxSize = std::clamp(numberLimit(entry, vocab::kMaxSize, longest), 0.0, longest);
    return refusalOfExposureList(value, static_cast<int>(maxSize),
                                 numberLimit(entry, vocab::kMin, -infinity),
                                 numberLimit(entry, vocab::kMax, infinity));
  }
  return "";
}

bool isReadOnly(const Json::Value& entry) { return entry[vocab::kAccessMode].asString() == "RO"; }

// Whether a user set's value of a read-only parameter is the one the device has: numbers
// compare by value, whatever their JSON kind.
bool isHeldValue(const Json::Value& held, const Json::Value& value) {
  if (held.isNumeric() && value.isNumeric()) return held.asDouble() == value.asDouble();
  return held == value;
}

// Whether a value the write hook derived says the same as the one given: numbers within the
// client's tolerance (the hook computes in doubles, which round), objects member by member.
bool agrees(const Json::Value& derived, const Json::Value& given) {
  if (derived.isNumeric() && given.isNumeric()) {
    return std::fabs(derived.asDouble() - given.asDouble()) <= kDerivedTolerance;
  }
  if (derived.isObject() && given.isObject()) {
    if (derived.size() != given.size()) return false;
    for (auto it = given.begin(); it != given.end(); ++it) {
      if (!derived.isMember(it.name()) || !agrees(derived[it.name()], *it)) return false;
    }
    return true;
  }
  return derived == given;
}

// Whether two members of objects have the same name (without copying either name).
bool sameName(const Json::Value::const_iterator& a, const Json::Value::const_iterator& b) {
  const char* aEnd = nullptr;
  const char* bEnd = nullptr;
  const char* aName = a.memberName(&aEnd);
  const char* bName = b.memberName(&bEnd);
  return aEnd - aName == bEnd - bName && std::equal(aName, aEnd, bName);
}

// The members of `after` (but `except`) that `before` lacks or holds otherwise. Both objects
// mostly have the same members, in the same (sorted) order: they are compared side by side.
std::vector<std::string> changedMembers(const Json::Value& before, const Json::Value& after,
                                        const std::string& except) {
  std::vector<std::string> changed;
  bool sameMembers = before.size() == after.size();
  for (auto a = after.begin(), b = before.begin(); sameMembers && a != after.end(); ++a, ++b) {
    if (!sameName(a, b)) {
      sameMembers = false;
    } else if (!(*a == *b) && a.name() != except) {
      changed.push_back(a.name());
    }
  }
  if (sameMembers) return changed;
  changed.clear();
  for (auto a = after.begin(); a != after.end(); ++a) {
    const std::string name = a.name();
    if (name != except && !(before.isMember(name) && before[name] == *a)) changed.push_back(name);
  }
  return changed;
}

// The property_name of a request; "" (no key) when it is not a text.
std::string propertyName(const Json::Value& request) {
  const Json::Value& name = request[vocab::kPropertyName];
  return name.isString() ? name.asString() : std::string();
}

// The live entry: the listed one with the live overrides laid over it.
Json::Value liveEntry(const Json::Value& info, const Json::Value& live, const std::string& key) {
  Json::Value result = info.isMember(key) ? info[key] : Json::Value(Json::objectValue);
  if (live.isMember(key)) {
    for (const std::string& member : live[key].getMemberNames()) {
      result[member] = live[key][member];
    }
  }
  return result;
}

}  // namespace

Json::Value parameterEntry(const char* type, const char* access) {
  Json::Value e(Json::objectValue);
  e[vocab::kType] = type;
  e[vocab::kAccessMode] = access;
  return e;
}

Json::Value numberParameterEntry(const char* type, double min, double max, double inc,
                                 const char* unit, const Json::Value& value) {
  Json::Value e = parameterEntry(type, "RW");
  e[vocab::kMin] = min;
  e[vocab::kMax] = max;
  e[vocab::kInc] = inc;
  e[vocab::kUnit] = unit;
  e[vocab::kValue] = value;
  return e;
}

Json::Value intParameterEntry(int min, int max, const char* unit, int value) {
  Json::Value e = parameterEntry("Int", "RW");
  e[vocab::kMin] = min;
  e[vocab::kMax] = max;
  e[vocab::kInc] = 1;
  e[vocab::kUnit] = unit;
  e[vocab::kValue] = value;
  return e;
}

Json::Value valueParameterEntry(const char* type, const Json::Value& value) {
  Json::Value e = parameterEntry(type, "RW");
  e[vocab::kValue] = value;
  return e;
}

Json::Value enumParameterEntry(const std::vector<const char*>& options, int value) {
  Json::Value e = valueParameterEntry("Enum", value);
  int next = 0;
  for (const char* option : options) e[vocab::kEnumValueList][option] = next++;
  return e;
}

Json::Value roiListValue(const std::vector<vantrel::orbisk::ROI>& areas) {
  Json::Value list(Json::arrayValue);
  for (const vantrel::orbisk::ROI& area : areas) {
    Json::Value v(Json::objectValue);
    v[vocab::kX] = area.x;
    v[vocab::kY] = area.y;
    v[vocab::kWidth] = static_cast<Json::UInt64>(area.width);
    v[vocab::kHeight] = static_cast<Json::UInt64>(area.height);
    list.append(v);
  }
  return list;
}

bool isSameKind(const Json::Value& held, const Json::Value& value) {
  if (held.isNumeric() || value.isNumeric()) return held.isNumeric() && value.isNumeric();
  return held.type() == value.type();
}

void addCoordinateTransformationEntries(ParameterStore& store) {
  store.setInfo("CoordinateTransformation", parameterEntry("FloatArray", "RW"));
  for (const char* key :
       {"GenicamScan3dTransformValueRotationX", "GenicamScan3dTransformValueRotationY",
        "GenicamScan3dTransformValueRotationZ", "GenicamScan3dTransformValueTranslationX",
        "GenicamScan3dTransformValueTranslationY", "GenicamScan3dTransformValueTranslationZ"}) {
    store.setInfo(key, numberParameterEntry("Float", -1000, 1000, 0.001, "", 0.0));
  }
}

ParameterStore::ParameterStore() : state(std::make_shared<State>()) {}

ParameterStore ParameterStore::sampleDevice() {
  ParameterStore store;
  // Plain parameters of every kind.
  store.setInfo("ExposureTime", intParameterEntry(10, 1000, "us", 100));
  store.setInfo("Scan2DExposureTime", numberParameterEntry("Float", 0.1, 999, 0.1, "ms", 20.0));
  Json::Value toneMapping = parameterEntry("Bool", "RW");
  toneMapping[vocab::kValue] = false;
  store.setInfo("Scan2DToneMappingEnable", toneMapping);
  Json::Value smoothing = parameterEntry("Enum", "RW");
  smoothing[vocab::kEnumValueList]["Off"] = 0;
  smoothing[vocab::kEnumValueList]["Weak"] = 1;
  smoothing[vocab::kEnumValueList]["Normal"] = 2;
  smoothing[vocab::kEnumValueList]["Strong"] = 3;
  smoothing[vocab::kValue] = 2;
  store.setInfo("PointCloudSurfaceSmoothing", smoothing);
  Json::Value roi2d = parameterEntry("ROI", "RW");
  roi2d[vocab::kMax].append(1920);
  roi2d[vocab::kMax].append(1200);
  roi2d[vocab::kUnit] = "";
  roi2d[vocab::kValue] = roiValue(0, 0, 1920, 1200);
  store.setInfo("Scan2DROI", roi2d);
  Json::Value profileRoi = parameterEntry("ProfilerROI", "RW");
  profileRoi[vocab::kMax][vocab::kMaxWidth] = 100.0;
  profileRoi[vocab::kMax][vocab::kMaxHeight] = 50.0;
  profileRoi[vocab::kMin][vocab::kMinWidth] = 5.0;
  profileRoi[vocab::kMin][vocab::kMinHeight] = 10.0;
  profileRoi[vocab::kUnit] = "";
  Json::Value profileRoiValue(Json::objectValue);
  profileRoiValue[vocab::kX] = 25.0;
  profileRoiValue[vocab::kWidth] = 50.0;
  profileRoiValue[vocab::kHeight] = 30.0;
  profileRoi[vocab::kValue] = profileRoiValue;
  store.setInfo("ROI", profileRoi);
  Json::Value roiList = parameterEntry("ROIArray", "RO");
  roiList[vocab::kValue].append(roiValue(10, 20, 640, 480));
  roiList[vocab::kValue].append(roiValue(0, 0, 5, 5));
  store.setInfo("ZAxisAlignROIList", roiList);
  Json::Value maxScanRate = numberParameterEntry("Float", 0, 100000, 0.01, "Hz", 5000.0);
  maxScanRate[vocab::kAccessMode] = "RO";
  store.setInfo("MaxScanRate", maxScanRate);
  Json::Value partitions = intParameterEntry(1, 16, "", 4);
  partitions[vocab::kIsAvailable] = false;
  store.setInfo("LaserFramePartitionCount", partitions);

  // The device keys behind the composite parameters, and the entries a user-set loader
  // composes for those parameters.
  store.setInfo("LaserFrameAmplitude", intParameterEntry(1, 100, "", 100));
  store.setInfo("LaserFrameOffset", intParameterEntry(-50, 50, "", 0));
  Json::Value frameRange = parameterEntry("Range", "RW");
  frameRange[vocab::kMin] = 0;
  frameRange[vocab::kMax] = 100;
  frameRange[vocab::kInc] = 1;
  frameRange[vocab::kUnit] = "";
  frameRange[vocab::kMinRange] = 1;
  store.setInfo("LaserFrameRange", frameRange);
  store.setInfo("DepthLowerLimit", intParameterEntry(1, 3000, "mm", 100));
  store.setInfo("DepthUpperLimit", intParameterEntry(1, 3000, "mm", 2000));
  Json::Value depthRange = parameterEntry("Range", "RW");
  depthRange[vocab::kMin] = 1;
  depthRange[vocab::kMax] = 3000;
  depthRange[vocab::kInc] = 1;
  depthRange[vocab::kUnit] = "mm";
  depthRange[vocab::kMinRange] = 1;
  store.setInfo("DepthRange", depthRange);
  store.setInfo("Scan3DExposureCount", intParameterEntry(1, 3, "", 2));
  store.setInfo("Scan3DExposureTime", numberParameterEntry("Float", 0.1, 99, 0.1, "ms", 8.0));
  store.setInfo("Scan3DExposureTime2", numberParameterEntry("Float", 0.1, 99, 0.1, "ms", 16.0));
  store.setInfo("Scan3DExposureTime3", numberParameterEntry("Float", 0.1, 99, 0.1, "ms", 32.0));
  Json::Value sequence3d = numberParameterEntry("FloatArray", 0.1, 99, 0.1, "ms", Json::Value());
  sequence3d.removeMember(vocab::kValue);
  sequence3d[vocab::kMaxSize] = 3;
  store.setInfo("Scan3DExposureSequence", sequence3d);
  Json::Value sequence2d = numberParameterEntry("FloatArray", 0.1, 999, 0.1, "ms", "5ms,10ms");
  sequence2d[vocab::kMaxSize] = 5;
  store.setInfo("Scan2DHDRExposureSequence", sequence2d);
  addCoordinateTransformationEntries(store);
  return store;
}

void ParameterStore::setInfo(const std::string& key, const Json::Value& entryValue) {
  std::lock_guard<std::mutex> lock(state->mutex);
  Json::Value listed = entryValue;
  if (listed.isMember(vocab::kValue)) {
    state->values[key] = listed[vocab::kValue];
    listed.removeMember(vocab::kValue);
  }
  state->info[key] = listed;
}

void ParameterStore::setLive(const std::string& key, const std::string& member,
                             const Json::Value& value) {
  std::lock_guard<std::mutex> lock(state->mutex);
  state->live[key][member] = value;
}

void ParameterStore::setValue(const std::string& key, const Json::Value& value) {
  std::lock_guard<std::mutex> lock(state->mutex);
  state->values[key] = value;
}

Json::Value ParameterStore::value(const std::string& key) const {
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->values.isMember(key) ? state->values[key] : Json::Value();
}

Json::Value ParameterStore::infoDocument() const {
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->info;
}

std::string ParameterStore::refusalOfValues(const Json::Value& values) const {
  if (!values.isObject()) return "Parameter values must be an object";
  std::lock_guard<std::mutex> lock(state->mutex);
  for (auto it = values.begin(); it != values.end(); ++it) {
    const std::string key = it.name();
    if (!state->info.isMember(key)) return "Unknown parameter " + key;
    // Most keys have no live overrides: their listed entry is read where it is.
    const bool overridden = state->live.isMember(key);
    const Json::Value live = overridden ? liveEntry(state->info, state->live, key) : Json::Value();
    const Json::Value& entry = overridden ? live : state->info[key];
    // A user set holds every value, those the device reports too: they pass as long as they
    // are what the device has.
    const Json::Value& held = static_cast<const Json::Value&>(state->values)[key];
    if (isReadOnly(entry)) {
      if (!isHeldValue(held, *it)) return kReadOnly + (": " + key);
      continue;
    }
    const std::string refusal = refusalOf(entry, *it, held);
    if (!refusal.empty()) return refusal + ": " + key;
  }
  Json::Value whole;
  return stateOfValues(*state, values, whole);
}

void ParameterStore::applyValues(const Json::Value& values) {
  std::lock_guard<std::mutex> lock(state->mutex);
  Json::Value next;
  if (stateOfValues(*state, values, next).empty()) {
    state->values.swap(next);
    return;
  }
  for (auto it = values.begin(); it != values.end(); ++it) state->values[it.name()] = *it;
}

// Expects the lock to be held.
std::string ParameterStore::stateOfValues(State& state, const Json::Value& values,
                                          Json::Value& next) {
  next = state.values;
  for (auto it = values.begin(); it != values.end(); ++it) next[it.name()] = *it;
  if (!state.afterWrite) return "";
  // What the hook keeps in step with each value given, as a write of that value would set it.
  // A value given that the hook would change contradicts another one; a value derived must pass
  // its own entry's check, as it must when the device derives it on a write.
  // One copy serves every key (a user-set document holds a hundred sets of every value): what
  // the hook changed in it is put back before the next key.
  Json::Value derived(Json::objectValue);
  Json::Value written = next;
  for (auto it = values.begin(); it != values.end(); ++it) {
    state.afterWrite(it.name(), written);
    const std::vector<std::string> changed = changedMembers(next, written, it.name());
    for (const std::string& other : changed) {
      if (values.isMember(other)) {
        if (!agrees(written[other], values[other])) {
          return std::string(kContradiction) + ": " + it.name() + ", " + other;
        }
      } else {
        if (!state.info.isMember(other)) return "Unknown parameter " + other;
        const std::string refusal = refusalOf(liveEntry(state.info, state.live, other),
                                              written[other], state.values[other]);
        if (!refusal.empty()) return refusal + ": " + other;
        derived[other] = written[other];
      }
      if (next.isMember(other)) {
        written[other] = next[other];
      } else {
        written.removeMember(other);
      }
    }
    written[it.name()] = next[it.name()];
  }
  for (auto it = derived.begin(); it != derived.end(); ++it) next[it.name()] = *it;
  return "";
}

void ParameterStore::setWriteHook(WriteHook hook) {
  std::lock_guard<std::mutex> lock(state->mutex);
  state->afterWrite = std::move(hook);
}

void ParameterStore::install(DeviceEmulator& device) {
  std::shared_ptr<State> shared = state;
  device.setHandler(
      vocab::kCmdGetCameraParamsInfo,
      [shared](const Json::Value&, const std::string&) { return getParamsInfo(*shared); });
  device.setHandler(vocab::kCmdGetCameraParamInfo,
                    [shared](const Json::Value& request, const std::string&) {
                      return getParamInfo(*shared, request);
                    });
  device.setHandler(vocab::kCmdGetCameraParams,
                    [shared](const Json::Value& request, const std::string&) {
                      return getParams(*shared, request);
                    });
  device.setHandler(vocab::kCmdSetCameraParams,
                    [shared](const Json::Value& request, const std::string&) {
                      return setParams(*shared, request);
                    });
}

Reply ParameterStore::getParamsInfo(State& state) {
  std::lock_guard<std::mutex> lock(state.mutex);
  // As a device does, every listed entry carries its current value (a virtual device replays
  // the values from this document).
  Json::Value info = state.info;
  for (const std::string& key : info.getMemberNames()) {
    if (state.values.isMember(key)) info[key][vocab::kValue] = state.values[key];
  }
  Json::Value members(Json::objectValue);
  members[vocab::kPropertyInfo] = info;
  return Reply::ok(members);
}

Reply ParameterStore::getParamInfo(State& state, const Json::Value& request) {
  const Json::Value& name = request[vocab::kPropertyName];
  if (!name.isString()) return Reply::json(errorReply("Invalid parameter name"));
  const std::string key = name.asString();
  std::lock_guard<std::mutex> lock(state.mutex);
  Json::Value members(Json::objectValue);
  members[vocab::kPropertyInfo][key] = liveEntry(state.info, state.live, key);
  return Reply::ok(members);
}

Reply ParameterStore::getParams(State& state, const Json::Value& request) {
  const std::string key = propertyName(request);
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.values.isMember(key)) return Reply::json(errorReply("Unknown parameter " + key));
  Json::Value members(Json::objectValue);
  members[vocab::kPropertyValue] = state.values[key];
  return Reply::ok(members);
}

Reply ParameterStore::setParams(State& state, const Json::Value& request) {
  const std::string key = propertyName(request);
  Json::Value value = request[vocab::kPropertyValue];
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.info.isMember(key)) return Reply::json(errorReply("Unknown parameter " + key));
  const Json::Value entry = liveEntry(state.info, state.live, key);
  if (isReadOnly(entry)) return Reply::json(errorReply(kReadOnly));
  // An enumeration's option may be named: the device keeps its value.
  if (entry[vocab::kType].asString() == "Enum" && value.isString()) {
    const Json::Value& options = entry[vocab::kEnumValueList];
    if (!options.isMember(value.asString())) return Reply::json(errorReply("Invalid option"));
    value = options[value.asString()];
  }
  const Json::Value& kept = state.values;
  const std::string refusal = refusalOf(entry, value, kept[key]);
  if (!refusal.empty()) return Reply::json(errorReply(refusal));
  if (!state.afterWrite) {
    state.values[key] = value;
    return Reply::ok();
  }
  // The values the hook keeps in step are checked against their own entries before any value
  // is kept: the device takes all of them or none.
  Json::Value next = state.values;
  next[key] = value;
  state.afterWrite(key, next);
  for (const std::string& other : next.getMemberNames()) {
    if (other == key || (kept.isMember(other) && kept[other] == next[other])) continue;
    if (!state.info.isMember(other)) return Reply::json(errorReply("Unknown parameter " + other));
    const std::string derived =
        refusalOf(liveEntry(state.info, state.live, other), next[other], kept[other]);
    if (!derived.empty()) return Reply::json(errorReply(derived + ": " + other));
  }
  state.values.swap(next);
  return Reply::ok();
}

}  // namespace orbisk_emulator
