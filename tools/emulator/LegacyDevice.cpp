/*
 * Keeps the state of an emulated camera or laser profiler and registers the request handlers that
 * read and change it. The configuration is one JSON document of named groups plus the index of the
 * selected one, and a value arriving by request is checked against the starting values before it
 * is stored. Handlers and public accessors share one non-recursive lock, so the private helpers
 * expect their caller to hold it. The constructor fills the state before it registers the handlers
 * that use it.
 */
#include "emulator/LegacyDevice.h"

#include <cmath>

#include "emulator/LegacyConfiguration.h"
#include "emulator/ParameterStore.h"
#include "emulator/StructuredValueChecks.h"
#include "emulator/UserSetStore.h"
#include "link/ModelTable.h"
#include "link/ProtocolVocabulary.h"

namespace orbisk_emulator {

namespace vocab = vantrel::orbisk::vocab;

namespace {

constexpr char kLoopback[] = "127.0.0.1";
constexpr char kCmdGetEncoderPulseCount[] = "GetEncoderPulseCount";
constexpr char kDepthLineNum[] = "DepthLineNum";
constexpr char kScan2DROI[] = "Scan2DROI";
constexpr char kScan3DROI[] = "Scan3DROI";
constexpr char kScan2DHdrSequence[] = "Scan2DHDRExposureSequence";

// Handlers see requests that are JSON objects: a request without a text cmd goes elsewhere.
using Request = const Json::Value&;

// A member of the request that is a text; "" when it is missing or not a text.
std::string textMember(Request request, const char* name) {
  // The request is const, so operator[] gives a null value for a missing member instead of adding
  // one.
  const Json::Value& value = request[name];
  return value.isString() ? value.asString() : std::string();
}

Json::Value numbers(std::initializer_list<double> values) {
  Json::Value array(Json::arrayValue);
  for (double v : values) array.append(v);
  return array;
}

Json::Value lens(double fx, double fy, double cx, double cy) {
  Json::Value document(Json::objectValue);
  document[vocab::kIntrinsic] = numbers({fx, fy, cx, cy});
  document[vocab::kDistCoefficients] = numbers({0.01, -0.02, 0.001, 0.002, 0.0});
  return document;
}

Json::Value sizes(int width, int height) {
  Json::Value array(Json::arrayValue);
  array.append(width);
  array.append(height);
  return array;
}

// The batch size a profiler can send.
bool isAcceptedLineCount(const Json::Value& lines) {
  // The type test comes first because asInt() throws on a text. 1 and 2000 pass; 0 and 2001 do
  // not.
  return lines.isInt() && lines.asInt() >= 1 && lines.asInt() <= kLegacyMaxLinesPerBatch;
}

}  // namespace

// Other members keep their defaults. The model code matters most, as the constructor chooses the
// starting values by it.
LegacyDeviceProfile LegacyDeviceProfile::profiler() {
  LegacyDeviceProfile profile;
  profile.modelCode = 16;
  profile.serial = "ZRV0000001";
  return profile;
}

// Members are initialised in the order the class declares them, so profile is already filled when
// startingValues reads its model code. Moving profile below startingValues in the class would
// break that.
LegacyDevice::LegacyDevice(DeviceEmulator& device, LegacyDeviceProfile deviceProfile)
    : profile(std::move(deviceProfile)),
      emulator(&device),
      intrinsics(defaultIntrinsics()),
      startingValues(vantrel::orbisk::isProfilerModel(profile.modelCode)
                         ? legacyProfilerValues()
                         : legacyCameraValues(profile.modelCode, 1920, 1200, 1920, 1200)),
      handEyeDevice(device) {
  // The same sizes as the regions in a camera's starting values, so those regions cover exactly
  // these images.
  imageFormat[vocab::kImageSize2D] = sizes(1920, 1200);
  imageFormat[vocab::kImageSize3D] = sizes(1920, 1200);
  // Copies the starting values into the first group, so it has to run after they are set; index 0
  // selects that group.
  setGroups({"Default"}, 0);
  installDescription(device);
  installParameters(device);
  installUserSets(device);
  installProfiler(device);
}

// The emulator is declared before the device and so is built first, which the device needs in
// order to register its handlers on it.
LegacyDevice::Started::Started(LegacyDeviceProfile profile)
    : emulator(kLoopback, 0), device(emulator, std::move(profile)) {}

std::unique_ptr<LegacyDevice::Started> LegacyDevice::startOnFreePort(LegacyDeviceProfile profile) {
  auto started = std::make_unique<Started>(std::move(profile));
  // The handlers were registered while Started was built, so the first request already finds them.
  // On failure the unique_ptr destroys the emulator and the device together.
  if (!started->emulator.start()) return nullptr;
  return started;
}

Json::Value LegacyDevice::defaultIntrinsics() {
  Json::Value groups(Json::objectValue);
  // The focal lengths and centres differ between the two cameras, so a client that mixes them up
  // reads different numbers. The distortion is the same for both.
  groups[vocab::kIntrinsic3dCamera] = lens(1200.0, 1201.0, 960.0, 600.0);
  groups[vocab::kIntrinsic2dCamera] = lens(1100.0, 1101.0, 950.0, 590.0);
  // Translation in metres, then the quaternion w, x, y, z.
  groups[vocab::kIntrinsicCam3dInCam2d] = numbers({0.05, 0.0, 0.001, 1.0, 0.0, 0.0, 0.0});
  return groups;
}

// Skips the checks a request goes through, so a test can store a value that SetCameraParams would
// refuse. Does nothing when no group is selected.
void LegacyDevice::setValue(const std::string& key, const Json::Value& value) {
  std::lock_guard<std::mutex> lock(mutex);
  if (Json::Value* current = currentConfigGroup(config)) (*current)[key] = value;
}

void LegacyDevice::removeValue(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex);
  if (Json::Value* current = currentConfigGroup(config)) current->removeMember(key);
}

Json::Value LegacyDevice::value(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex);
  Json::Value document = config;  // currentConfigGroup reads through the mutable operator[]
  const Json::Value* current = currentConfigGroup(document);
  // Both branches yield a value of its own, so the result does not point into the local copy,
  // which ends here.
  return current && current->isMember(key) ? (*current)[key] : Json::Value();
}

void LegacyDevice::setGroups(const std::vector<std::string>& names, int current) {
  std::lock_guard<std::mutex> lock(mutex);
  // Starts from an empty document, so groups and values set earlier are lost. Sizes given to
  // setImageFormat survive, because they are also written to the starting values.
  config = Json::Value(Json::objectValue);
  config[vocab::kConfigs] = Json::Value(Json::arrayValue);
  for (const std::string& name : names) config[vocab::kConfigs].append(group(name));
  config[vocab::kCurrentIdx] = current;
}

// Expects the lock to be held.
Json::Value LegacyDevice::group(const std::string& name) const {
  // The name goes into the copy only. startingValues therefore has no name member, and
  // refusalOfValue would treat the name as an unknown property; its callers deal with the name
  // beforehand.
  Json::Value values = startingValues;
  values[vocab::kObjectName] = name;
  return values;
}

Json::Value LegacyDevice::cameraConfig() const {
  std::lock_guard<std::mutex> lock(mutex);
  return config;
}

void LegacyDevice::setCameraConfigDocument(const Json::Value& document) {
  std::lock_guard<std::mutex> lock(mutex);
  // Stored without the checks of setCameraConfig, so a test can make the device send a document it
  // would not accept itself.
  config = document;
}

std::vector<std::string> LegacyDevice::groupNames() const {
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<std::string> names;
  for (const Json::Value& group : config[vocab::kConfigs]) {
    names.push_back(group[vocab::kObjectName].asString());
  }
  return names;
}

int LegacyDevice::currentIndex() const {
  std::lock_guard<std::mutex> lock(mutex);
  // A document without an index gives 0, as JsonCpp converts null to 0.
  return config[vocab::kCurrentIdx].asInt();
}

int LegacyDevice::persistentSaves() const {
  std::lock_guard<std::mutex> lock(mutex);
  return saves;
}

void LegacyDevice::setCameraInfoMember(const std::string& member, const Json::Value& value) {
  std::lock_guard<std::mutex> lock(mutex);
  infoOverrides[member] = value;
}

// Takes the lock itself, so it must not be called with the lock held.
Json::Value LegacyDevice::cameraInfo() const {
  std::lock_guard<std::mutex> lock(mutex);
  Json::Value info(Json::objectValue);
  info[vocab::kModel] = profile.modelCode;
  info[vocab::kModelName] = profile.modelName;
  info[vocab::kOrbiskId] = profile.serial;
  info[vocab::kCamVersion] = profile.hardware;
  info[vocab::kVersion] = profile.firmware;
  info[vocab::kIpAddress] = profile.ipAddress == "-" ? emulator->address() : profile.ipAddress;
  info[vocab::kPort] = emulator->port();
  info[vocab::kIsVirtual] = false;
  info[vocab::kTemperature] = profile.cpuTemperature;
  // Applied last, so an override replaces the profile's value and can also add a member. An
  // override of null is sent as null; it does not remove the member.
  for (const std::string& member : infoOverrides.getMemberNames()) {
    info[member] = infoOverrides[member];
  }
  return info;
}

void LegacyDevice::setIntrinsics(const Json::Value& cameraIntri) {
  std::lock_guard<std::mutex> lock(mutex);
  intrinsics = cameraIntri;
}

void LegacyDevice::setImageFormat(int width2D, int height2D, int width3D, int height3D) {
  std::lock_guard<std::mutex> lock(mutex);
  imageFormat[vocab::kImageSize2D] = sizes(width2D, height2D);
  imageFormat[vocab::kImageSize3D] = sizes(width3D, height3D);
  if (!startingValues.isMember(kScan2DROI)) return;  // a profiler has no regions
  auto wholeImages = [&](Json::Value& values) {
    values[kScan2DROI] = legacyWholeImageRegion(width2D, height2D);
    values[kScan3DROI] = legacyWholeImageRegion(width3D, height3D);
  };
  // The starting values change along with the existing groups. Otherwise, after a switch to 640 x
  // 480, AddConfigGroup would still hand out regions of 1920 x 1200.
  wholeImages(startingValues);
  for (Json::Value& each : config[vocab::kConfigs]) wholeImages(each);
}

std::vector<std::pair<int, int>> LegacyDevice::lightIndicatorUpdates() const {
  std::lock_guard<std::mutex> lock(mutex);
  // Copied under the lock, since a handler may add a record while the caller goes through the
  // result.
  return std::vector<std::pair<int, int>>(indicator.records().begin(), indicator.records().end());
}

bool LegacyDevice::scanning() const {
  std::lock_guard<std::mutex> lock(mutex);
  return isScanning;
}

// Expects the lock to be held. A null configuration with persistent true stores the settings;
// a whole document (with configs) replaces the configuration; anything else is a partial
// configuration whose members overwrite those of the current group.
Reply LegacyDevice::setCameraConfig(const Json::Value& request) {
  const Json::Value& document = request[vocab::kCameraConfig];
  const Json::Value& persistentFlag = request[vocab::kPersistent];
  if (!persistentFlag.isNull() && !persistentFlag.isBool()) {
    return Reply::error("Invalid persistent flag.", 1);
  }
  // An absent flag is null, which passes the test above and converts to false.
  const bool persistent = persistentFlag.asBool();
  if (document.isNull()) {
    if (!persistent) return Reply::error("Nothing to set.", 1);
    // Only the counter changes; the configuration is already in memory and nothing is written
    // elsewhere.
    ++saves;
    return Reply::ok();
  }
  if (!document.isObject()) return Reply::error("Invalid camera configuration.", 1);
  // Checked whole before anything changes: every group's name and every value.
  if (document.isMember(vocab::kConfigs)) {
    // The shape is checked first and the loops run only while there is no refusal, so they can
    // rely on the groups being well formed. An unknown key Foo in the second group gives "Invalid
    // camera configuration: config group 1: No such property: Foo".
    std::string refusal = refusalOfConfigDocument(document, isAcceptedLegacyConfigName);
    const Json::Value& groups = document[vocab::kConfigs];
    for (Json::ArrayIndex i = 0; refusal.empty() && i < groups.size(); ++i) {
      for (auto it = groups[i].begin(); refusal.empty() && it != groups[i].end(); ++it) {
        if (it.name() == vocab::kObjectName) continue;
        const std::string value = refusalOfValue(it.name(), *it);
        if (!value.empty()) {
          refusal =
              "Invalid camera configuration: config group " + std::to_string(i) + ": " + value;
        }
      }
    }
    if (!refusal.empty()) return Reply::error(refusal, 1);
    // A replacement, not a merge: a key left out of a group is gone from it and GetCameraParams
    // refuses it. SetCameraParams can still bring it back, because refusalOfValue looks at the
    // starting values and not at the group.
    config = document;
    return Reply::ok();
  }
  Json::Value* selected = currentConfigGroup(config);
  if (!selected) return Reply::error("No config group is selected.", 1);
  Json::Value& current = *selected;
  // One pass checks and a second one writes, so a refusal leaves the group untouched: with a good
  // DepthLineNum and an unknown key in one request, the line count keeps its old value.
  for (auto it = document.begin(); it != document.end(); ++it) {
    if (it.name() == vocab::kObjectName) {
      return Reply::error("A configuration cannot rename the group.", 1);
    }
    const std::string refusal = refusalOfValue(it.name(), *it);
    if (!refusal.empty()) return Reply::error(refusal, 1);
  }
  for (auto it = document.begin(); it != document.end(); ++it) current[it.name()] = *it;
  if (persistent) ++saves;
  return Reply::ok();
}

// Expects the lock to be held.
std::string LegacyDevice::refusalOfValue(const std::string& key, const Json::Value& value) const {
  if (!startingValues.isMember(key)) return "No such property: " + key;
  if (!isSameKind(startingValues[key], value)) return "Value of the wrong type: " + key;
  // Comes before the general whole-number test, so a count of 50.5 that passes the kind check is
  // answered with the allowed range.
  if (key == kDepthLineNum && !isAcceptedLineCount(value)) {
    return std::string(kDepthLineNum) + " must be a whole number from 1 to " +
           std::to_string(kLegacyMaxLinesPerBatch) + ".";
  }
  // The starting value decides the kind, not the value now stored. FringeContrastThreshold starts
  // as the integer 10 and takes only whole numbers, while Scan2DExposureTime starts as 20.0 and
  // takes fractions.
  const Json::ValueType kind = startingValues[key].type();
  if (kind == Json::intValue || kind == Json::uintValue) {
    // The client reads a whole-number setting into an int: a fraction, or a number beyond 32
    // bits, is one no getter could read back.
    const double number = value.asDouble();
    // 12.5 truncates to 12 and is refused as a wrong type; 12.0 passes both tests, as isInt()
    // accepts a double with a whole value. 3000000000 is whole but does not fit an int, so it is
    // out of range. The fraction test goes first because isInt() is false for fractions too.
    if (std::trunc(number) != number) return std::string(kWrongType) + ": " + key;
    if (!value.isInt()) return std::string(kOutOfRange) + ": " + key;
  }
  std::string refusal;
  // Regions are measured against the current image format, so the same region can be accepted
  // before setImageFormat and refused after it.
  if (key == kScan2DROI) refusal = refusalOfImageRegion(value, imageFormat[vocab::kImageSize2D]);
  if (key == kScan3DROI) refusal = refusalOfImageRegion(value, imageFormat[vocab::kImageSize3D]);
  if (key == kScan2DHdrSequence) {
    refusal = refusalOfExposureList(value, kLegacyMaxHdrExposures, kLegacyMinExposureMs,
                                    kLegacyMaxExposureMs);
  }
  // An empty text means accepted, so the key is appended only to a real refusal; appending it
  // regardless would turn every value into a refused one.
  return refusal.empty() ? refusal : refusal + ": " + key;
}

void LegacyDevice::installDescription(DeviceEmulator& device) {
  // No lock here: cameraInfo() takes it, and locking a std::mutex twice on one thread is undefined
  // behaviour, typically a deadlock.
  device.setHandler(vocab::kCmdGetCameraInfo, [this](Request, const std::string&) {
    Json::Value members(Json::objectValue);
    members[vocab::kCameraInfo] = cameraInfo();
    return Reply::ok(members);
  });
  device.setHandler(vocab::kCmdGetGroupIntri, [this](Request, const std::string&) {
    std::lock_guard<std::mutex> lock(mutex);
    Json::Value members(Json::objectValue);
    members[vocab::kCameraIntri] = intrinsics;
    return Reply::ok(members);
  });
  device.setHandler(vocab::kCmdGetImageFormat, [this](Request, const std::string&) {
    std::lock_guard<std::mutex> lock(mutex);
    Json::Value members(Json::objectValue);
    members[vocab::kImageFormat] = imageFormat;
    return Reply::ok(members);
  });
  device.setHandler(vocab::kCmdGetLaserTemperature, [this](Request, const std::string&) {
    std::lock_guard<std::mutex> lock(mutex);
    Json::Value members(Json::objectValue);
    // The laser temperature sits in an object of its own, whereas the DLP temperature below is a
    // bare number. The non-const operator[] creates the inner object.
    members[vocab::kLaserTemperature][vocab::kCurTemp] = profile.laserTemperature;
    return Reply::ok(members);
  });
  device.setHandler(vocab::kCmdGetDLPTemperature, [this](Request, const std::string&) {
    std::lock_guard<std::mutex> lock(mutex);
    Json::Value members(Json::objectValue);
    members[vocab::kDlpTemperature] = profile.dlpTemperature;
    return Reply::ok(members);
  });
}

void LegacyDevice::installParameters(DeviceEmulator& device) {
  device.setHandler(vocab::kCmdGetCameraParams, [this](Request request, const std::string&) {
    const std::string key = textMember(request, vocab::kPropertyName);
    std::lock_guard<std::mutex> lock(mutex);
    const Json::Value* current = currentConfigGroup(config);
    // Looks in the selected group itself, so a key taken out with removeValue is refused. The
    // group's name is stored among the values but is not offered as a property.
    if (!current || key == vocab::kObjectName || !current->isMember(key))
      return Reply::error("No such property: " + key, 1);
    Json::Value members(Json::objectValue);
    members[vocab::kPropertyValue] = (*current)[key];
    return Reply::ok(members);
  });
  device.setHandler(vocab::kCmdSetCameraParams, [this](Request request, const std::string&) {
    const std::string key = textMember(request, vocab::kPropertyName);
    // textMember gives "" for a name that is missing or not a text, so this one test covers both.
    if (key.empty()) return Reply::error("No property name.", 1);
    if (key == vocab::kObjectName) return Reply::error("No such property: " + key, 1);
    const Json::Value& value = request[vocab::kPropertyValue];
    std::lock_guard<std::mutex> lock(mutex);
    Json::Value* current = currentConfigGroup(config);
    if (!current) return Reply::error("No config group is selected.", 1);
    // Nothing is stored until the check has passed, so a refused value leaves the old one in
    // place.
    const std::string refusal = refusalOfValue(key, value);
    if (!refusal.empty()) return Reply::error(refusal, 1);
    (*current)[key] = value;
    return Reply::ok();
  });
}

void LegacyDevice::installUserSets(DeviceEmulator& device) {
  device.setHandler(vocab::kCmdGetCameraConfig, [this](Request, const std::string&) {
    std::lock_guard<std::mutex> lock(mutex);
    Json::Value members(Json::objectValue);
    members[vocab::kCameraConfig] = config;
    return Reply::ok(std::move(members));
  });
  device.setHandler(vocab::kCmdSetCameraConfig, [this](Request request, const std::string&) {
    // setCameraConfig does not lock, so the lock is taken here and held across both its checks and
    // its writes.
    std::lock_guard<std::mutex> lock(mutex);
    return setCameraConfig(request);
  });
  device.setHandler(vocab::kCmdGetConfigGroup, [this](Request, const std::string&) {
    std::lock_guard<std::mutex> lock(mutex);
    return configGroupReply(config);
  });
  device.setHandler(vocab::kCmdAddConfigGroup, [this](Request request, const std::string&) {
    std::string name;
    // The name is checked before locking because this needs none of the shared state.
    if (!configNameOf(request, name) || !isAcceptedLegacyConfigName(name)) {
      return invalidConfigName();
    }
    std::lock_guard<std::mutex> lock(mutex);
    // The search and the append happen under one lock, so two groups cannot get the same name
    // through this request. With a full list, a duplicate is still reported as a duplicate.
    if (findConfigGroup(config, name) >= 0)
      return Reply::error("Config group already exists: " + name, 1);
    if (config[vocab::kConfigs].size() >= kMaxConfigGroups) return noRoomForConfigGroup();
    // The new group goes to the end and is not selected, so the current index keeps pointing at
    // the same group.
    config[vocab::kConfigs].append(group(name));
    return Reply::ok();
  });
  device.setHandler(vocab::kCmdSetConfigGroup, [this](Request request, const std::string&) {
    std::string name;
    if (!configNameOf(request, name)) return invalidConfigName();
    std::lock_guard<std::mutex> lock(mutex);
    const int index = findConfigGroup(config, name);
    if (index < 0) return Reply::error("No such config group.", 1);
    // Selecting only moves the index. Each group keeps its own values, and later reads and writes
    // go to the newly selected one.
    config[vocab::kCurrentIdx] = index;
    return Reply::ok();
  });
  device.setHandler(vocab::kCmdDeleteConfigGroup, [this](Request request, const std::string&) {
    std::string name;
    if (!configNameOf(request, name)) return invalidConfigName();
    std::lock_guard<std::mutex> lock(mutex);
    return deleteConfigGroupFrom(config, name);
  });
}

// Registered for every model, so a camera answers these requests as well.
void LegacyDevice::installProfiler(DeviceEmulator& device) {
  device.setHandler(kCmdGetEncoderPulseCount, [this](Request, const std::string&) {
    std::lock_guard<std::mutex> lock(mutex);
    Json::Value members(Json::objectValue);
    members["encoder_pulse_count"]["encoderPulseCount"] = profile.encoderPulseCount;
    return Reply::ok(members);
  });
  device.setHandler(vocab::kCmdUpdateLightIndicator, [this](Request request, const std::string&) {
    const Json::Value& status = request[vocab::kLightIndicatorStatus];
    const Json::Value& type = request[vocab::kLightIndicatorType];
    // Both members are tested before asInt(), which would throw on a text; a missing one is null
    // and is refused here too.
    if (!status.isInt() || !type.isInt()) return Reply::error("Invalid light indicator.", 1);
    std::lock_guard<std::mutex> lock(mutex);
    indicator.add({status.asInt(), type.asInt()});
    return Reply::ok();
  });
  device.setHandler(vocab::kCmdStartCaptureImage, [this](Request, const std::string&) {
    std::lock_guard<std::mutex> lock(mutex);
    // The flag only records the request for scanning(). Starting twice or stopping while idle is
    // answered with ok, and LegacyCaptureDevice serves line batches whatever its state.
    isScanning = true;
    return Reply::ok();
  });
  device.setHandler(vocab::kCmdStopCaptureImage, [this](Request, const std::string&) {
    std::lock_guard<std::mutex> lock(mutex);
    isScanning = false;
    return Reply::ok();
  });
}

}  // namespace orbisk_emulator
