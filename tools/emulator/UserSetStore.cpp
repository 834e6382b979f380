/*
 * Keeps the config groups of an emulated device and answers the commands that list, add, delete,
 * select, rename, reset, read and replace them. The handlers that install() registers and the
 * store itself share one State, and each handler holds its mutex while it uses it. Live parameter
 * values stay outside the store: the value bridge captures them into the selected group before a
 * selection change or a read of the configuration, and applies a group's values after it is
 * selected, reset or replaced. Install the store after setPropertyInfo if it is to serve property
 * information.
 */
#include "emulator/UserSetStore.h"

#include <cstdint>
#include <set>
#include <utility>

#include "link/ProtocolVocabulary.h"
#include "parameters/UserSetName.h"

namespace orbisk_emulator {

namespace vocab = vantrel::orbisk::vocab;

namespace {

// Where a group keeps its parameter values.
constexpr char kGroupValues[] = "values";

Json::Value group(const std::string& name) {
  Json::Value g(Json::objectValue);
  g[vocab::kObjectName] = name;
  g[kGroupValues] = Json::Value(Json::objectValue);
  return g;
}

Json::Value size(int width, int height) {
  Json::Value s(Json::arrayValue);
  s.append(width);
  s.append(height);
  return s;
}

// Whether the bytes are UTF-8 as a JSON writer can list them: each character in its shortest
// form, no UTF-16 surrogate halves, nothing beyond U+10FFFF. A writer shows the bytes of a
// broken sequence as one replacement character, so two such names would be listed alike.
bool isValidUtf8(const std::string& text) {
  // Decodes one character per round. The bytes E2 82 AC give 2, then 2 * 64 + 2 = 130, then 130 *
  // 64 + 44 = 8364, which is U+20AC and a valid three-byte character. A continuation byte in the
  // lead position matches none of the patterns and is refused.
  size_t i = 0;
  while (i < text.size()) {
    const auto byte = [&text](size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    uint32_t point = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      point = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      point = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      point = lead & 0x07u;
    } else {
      return false;
    }
    // A character cut off by the end of the text is refused here, before the loop would read past
    // it.
    if (text.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return false;
      point = (point << 6) | (byte(i + k) & 0x3Fu);
    }
    // Indexed by length: the smallest code point that needs that many bytes. C0 80 decodes to 0,
    // below 0x80, and is refused as an overlong form.
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

int findConfigGroup(Json::Value& config, const std::string& name) {
  const Json::Value& configs = config[vocab::kConfigs];
  for (Json::ArrayIndex i = 0; i < configs.size(); ++i) {
    if (configs[i][vocab::kObjectName].asString() == name) return static_cast<int>(i);
  }
  return -1;
}

// Returns a pointer into config, so it must not be used after the groups are replaced or removed.
// With no groups it returns nullptr even for index 0, so callers have to test it.
Json::Value* currentConfigGroup(Json::Value& config) {
  const int index = config[vocab::kCurrentIdx].asInt();
  Json::Value& configs = config[vocab::kConfigs];
  if (index < 0 || static_cast<Json::ArrayIndex>(index) >= configs.size()) return nullptr;
  return &configs[static_cast<Json::ArrayIndex>(index)];
}

Reply configGroupReply(Json::Value& config) {
  Json::Value members(Json::objectValue);
  // Set up front so that a device without groups answers with an empty array instead of leaving
  // the member out.
  members[vocab::kAvailableConfigNames] = Json::Value(Json::arrayValue);
  for (const Json::Value& g : config[vocab::kConfigs]) {
    members[vocab::kAvailableConfigNames].append(g[vocab::kObjectName]);
  }
  if (const Json::Value* current = currentConfigGroup(config)) {
    members[vocab::kCurrentConfig] = (*current)[vocab::kObjectName];
  }
  return Reply::ok(members);
}

Reply deleteConfigGroupFrom(Json::Value& config, const std::string& name) {
  const int index = findConfigGroup(config, name);
  if (index < 0) return Reply::error("No such config group.", 1);
  const int current = config[vocab::kCurrentIdx].asInt();
  // Refusing the selected group keeps the index on an existing group and means that a delete never
  // has to choose a new selection.
  if (index == current) return Reply::error("The selected config group cannot be deleted.", 1);
  Json::Value removed;
  config[vocab::kConfigs].removeIndex(static_cast<Json::ArrayIndex>(index), &removed);
  // Groups behind the removed one move down by one. With index 2 selected, deleting group 0 moves
  // the selected group to 1, and the index has to follow.
  if (index < current) config[vocab::kCurrentIdx] = current - 1;
  return Reply::ok();
}

std::string refusalOfConfigDocument(const Json::Value& document, ConfigNameRule accepts) {
  const std::string invalid = "Invalid camera configuration";
  if (!document.isObject()) return invalid + ".";
  const Json::Value& index = document[vocab::kCurrentIdx];
  const Json::Value& configs = document[vocab::kConfigs];
  // The index must be known to be an int before asInt() reads it. An empty array is refused too,
  // since index 0 is not below size 0, so an accepted document has at least one group and a valid
  // selection.
  if (!configs.isArray() || !index.isInt() || index.asInt() < 0 ||
      static_cast<Json::ArrayIndex>(index.asInt()) >= configs.size()) {
    return invalid +
           ": configs must be an array of config groups and current_idx the index of one.";
  }
  if (configs.size() > kMaxConfigGroups) {
    return invalid + ": the device holds at most " + std::to_string(kMaxConfigGroups) +
           " config groups.";
  }
  std::set<std::string> names;
  for (Json::ArrayIndex i = 0; i < configs.size(); ++i) {
    const Json::Value& g = configs[i];
    // Only an object may be indexed by name; any other entry is treated as a group with no name.
    const Json::Value& name = g.isObject() ? g[vocab::kObjectName] : Json::Value::nullSingleton();
    if (!name.isString() || name.asString().empty()) {
      return invalid + ": config group " + std::to_string(i) + " has no name.";
    }
    if (!accepts(name.asString())) {
      return invalid + ": config group " + std::to_string(i) + " has an invalid name.";
    }
    if (!names.insert(name.asString()).second) {
      return invalid + ": two config groups are named " + name.asString() + ".";
    }
  }
  return "";
}

bool configNameOf(const Json::Value& request, std::string& name) {
  const Json::Value& value = request[vocab::kConfigName];
  if (!value.isString()) return false;
  name = value.asString();
  return true;
}

bool isAcceptedConfigName(const std::string& name) {
  std::string normalized;
  // Comparing with the normalized form refuses a name that validation would change, so a group is
  // never stored under a name other than the one the client sent.
  return isValidUtf8(name) &&
         vantrel::orbisk::validateUserSetName(name, normalized).code ==
             vantrel::orbisk::ErrorStatus::STATUS_SUCCESS &&
         normalized == name;
}

bool isAcceptedLegacyConfigName(const std::string& name) {
  // The limit counts bytes, not characters, so a name with multi-byte characters may hold fewer of
  // them.
  return !name.empty() && name.size() <= vantrel::orbisk::kMaxUserSetNameBytes && isValidUtf8(name);
}

Reply invalidConfigName() { return Reply::error("Invalid config group name.", 1); }

Reply noRoomForConfigGroup() {
  return Reply::error("No room for another config group: the device holds at most " +
                          std::to_string(kMaxConfigGroups) + ".",
                      1);
}

UserSetStore::UserSetStore() : UserSetStore({"Default"}, 0) {}

UserSetStore::UserSetStore(const std::vector<std::string>& names, int current)
    : state(std::make_shared<State>()) {
  // No lock is needed while the state is being built, as nothing else shares it yet. Groups start
  // with empty values, and `current` is taken as given.
  state->config[vocab::kCurrentIdx] = current;
  state->config[vocab::kConfigs] = Json::Value(Json::arrayValue);
  for (const std::string& name : names) state->config[vocab::kConfigs].append(group(name));
  state->cameraInfo[vocab::kModel] = 13;
  state->imageFormat[vocab::kImageSize2D] = size(1920, 1200);
  state->imageFormat[vocab::kImageSize3D] = size(1920, 1200);
  state->profileMeasureSize[vocab::kMinWidth] = 5.0;
  state->profileMeasureSize[vocab::kMaxWidth] = 100.0;
  state->profileMeasureSize[vocab::kMinHeight] = 10.0;
  state->profileMeasureSize[vocab::kMaxHeight] = 50.0;
}

void UserSetStore::setModel(int modelCode) { setCameraInfoMember(vocab::kModel, modelCode); }

void UserSetStore::setCameraInfoMember(const std::string& member, const Json::Value& value) {
  std::lock_guard<std::mutex> lock(state->mutex);
  state->cameraInfo[member] = value;
}

void UserSetStore::setImageFormat(const Json::Value& imageFormat) {
  std::lock_guard<std::mutex> lock(state->mutex);
  state->imageFormat = imageFormat;
}

void UserSetStore::setProfileMeasureSize(const Json::Value& sizes) {
  std::lock_guard<std::mutex> lock(state->mutex);
  state->profileMeasureSize = sizes;
}

void UserSetStore::setPropertyInfo(const Json::Value& info) {
  std::lock_guard<std::mutex> lock(state->mutex);
  state->propertyInfo = info;
  // install() reads this flag once. Called after install(), this changes the served information
  // only if the handler was already registered.
  state->servesPropertyInfo = true;
}

void UserSetStore::setGroupValues(size_t index, const Json::Value& values) {
  std::lock_guard<std::mutex> lock(state->mutex);
  Json::Value& configs = state->config[vocab::kConfigs];
  if (index >= configs.size()) return;
  configs[static_cast<Json::ArrayIndex>(index)][kGroupValues] = values;
  // The selected group's values must go live at once; otherwise the next captureIntoCurrent()
  // would overwrite them with the old live values.
  if (static_cast<int>(index) == state->config[vocab::kCurrentIdx].asInt()) state->applyCurrent();
}

void UserSetStore::setDefaultValues(const Json::Value& values) {
  std::lock_guard<std::mutex> lock(state->mutex);
  // Used by later adds and resets; groups that exist already keep their values.
  state->defaults = values;
}

// The three functions are called while the state's mutex is held, so they must not call back into
// this store: std::mutex is not recursive. Setting the bridge neither captures nor applies
// anything by itself.
void UserSetStore::setValueBridge(CaptureValues capture, ApplyValues apply, CheckValues check) {
  std::lock_guard<std::mutex> lock(state->mutex);
  state->capture = std::move(capture);
  state->apply = std::move(apply);
  state->check = std::move(check);
}

void UserSetStore::setConfigMember(const std::string& member, const Json::Value& value) {
  std::lock_guard<std::mutex> lock(state->mutex);
  // The member appears in the reported configuration, ahead of one of the same name in the applied
  // document, until setCameraConfig rebuilds config.
  state->config[member] = value;
}

Json::Value UserSetStore::cameraConfig() const {
  std::lock_guard<std::mutex> lock(state->mutex);
  // Although the method is const, this updates the selected group, so that the result shows the
  // live values and not those of the last selection.
  state->captureIntoCurrent();
  return state->wholeConfig();
}

std::vector<std::string> UserSetStore::groupNames() const {
  std::lock_guard<std::mutex> lock(state->mutex);
  std::vector<std::string> names;
  for (const Json::Value& g : state->config[vocab::kConfigs]) {
    names.push_back(g[vocab::kObjectName].asString());
  }
  return names;
}

int UserSetStore::currentIndex() const {
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->config[vocab::kCurrentIdx].asInt();
}

int UserSetStore::persistentSaves() const {
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->persistentSaves;
}

// The caller must hold the mutex. Without a bridge the stored values stay as they are; with one
// they are replaced as a whole.
void UserSetStore::State::captureIntoCurrent() {
  if (!capture) return;
  if (Json::Value* current = currentConfigGroup(config)) (*current)[kGroupValues] = capture();
}

void UserSetStore::State::applyCurrent() {
  if (!apply) return;
  if (const Json::Value* current = currentConfigGroup(config)) apply((*current)[kGroupValues]);
}

Json::Value UserSetStore::State::wholeConfig() const {
  // Starts from a copy of the last applied document, which brings back members the store does not
  // manage, and lays the store's own members over it. A group selected or renamed since then is
  // therefore reported as it is now.
  Json::Value whole = applied ? (*applied)[vocab::kCameraConfig] : Json::Value(Json::objectValue);
  for (auto it = config.begin(); it != config.end(); ++it) whole[it.name()] = *it;
  return whole;
}

Reply UserSetStore::getConfigGroup(State& state) { return configGroupReply(state.config); }

Reply UserSetStore::addConfigGroup(State& state, const Json::Value& request) {
  std::string name;
  if (!configNameOf(request, name) || !isAcceptedConfigName(name)) return invalidConfigName();
  // Tested before the room check, so a duplicate name is reported as such even when the store is
  // full.
  if (findConfigGroup(state.config, name) >= 0)
    return Reply::error("Config group already exists: " + name, 1);
  if (state.config[vocab::kConfigs].size() >= kMaxConfigGroups) return noRoomForConfigGroup();
  Json::Value added = group(name);
  // The new group takes the defaults, not the live values, and the selection does not change.
  added[kGroupValues] = state.defaults;
  state.config[vocab::kConfigs].append(added);
  return Reply::ok();
}

Reply UserSetStore::deleteConfigGroup(State& state, const Json::Value& request) {
  std::string name;
  // Being a string is enough here, as a name that no group has fails in the lookup.
  if (!configNameOf(request, name)) return invalidConfigName();
  return deleteConfigGroupFrom(state.config, name);
}

Reply UserSetStore::setConfigGroup(State& state, const Json::Value& request) {
  std::string name;
  if (!configNameOf(request, name)) return invalidConfigName();
  const int index = findConfigGroup(state.config, name);
  if (index < 0) return Reply::error("No such config group.", 1);
  // The order matters: live edits must be captured while the old group is still selected. After
  // the index changes they would be written into the new group and replace its stored values.
  state.captureIntoCurrent();
  state.config[vocab::kCurrentIdx] = index;
  state.applyCurrent();
  return Reply::ok();
}

Reply UserSetStore::renameConfigGroup(State& state, const Json::Value& request) {
  std::string name;
  if (!configNameOf(request, name) || !isAcceptedConfigName(name)) return invalidConfigName();
  const int current = state.config[vocab::kCurrentIdx].asInt();
  const int existing = findConfigGroup(state.config, name);
  // Renaming the selected group to the name it already has is allowed; only another group's name
  // is a conflict.
  if (existing >= 0 && existing != current) {
    return Reply::error("Config group already exists: " + name, 1);
  }
  Json::Value* selected = currentConfigGroup(state.config);
  if (!selected) return Reply::error("No config group is selected.", 1);
  (*selected)[vocab::kObjectName] = name;
  return Reply::ok();
}

Reply UserSetStore::resetCurrentConfig(State& state) {
  Json::Value* selected = currentConfigGroup(state.config);
  // No capture is needed first, since the live values of this group are about to be replaced by
  // the defaults.
  if (!selected) return Reply::error("No config group is selected.", 1);
  (*selected)[kGroupValues] = state.defaults;
  state.applyCurrent();
  return Reply::ok();
}

Reply UserSetStore::getCameraConfig(State& state) {
  state.captureIntoCurrent();
  Json::Value members(Json::objectValue);
  members[vocab::kCameraConfig] = state.wholeConfig();
  return Reply::ok(std::move(members));
}

Reply UserSetStore::setCameraConfig(State& state,
                                    const std::shared_ptr<const Json::Value>& request) {
  const Json::Value& document = (*request)[vocab::kCameraConfig];
  const Json::Value& persistent = (*request)[vocab::kPersistent];
  // A missing flag reads as null and later counts as false.
  if (!persistent.isNull() && !persistent.isBool()) {
    return Reply::error("Invalid persistent flag.", 1);
  }
  if (document.isNull()) {
    // Store the current settings permanently.
    if (!persistent.asBool()) return Reply::error("Nothing to set.", 1);
    state.captureIntoCurrent();
    // Permanent storage is represented by this count alone, which persistentSaves() reports.
    ++state.persistentSaves;
    return Reply::ok();
  }
  // Every check runs before the state is touched, so a refused document leaves the groups, the
  // selection and the live values as they were.
  const std::string refusal = refusalOfConfigDocument(document);
  if (!refusal.empty()) return Reply::error(refusal, 1);
  const Json::Value& configs = document[vocab::kConfigs];
  // Without a check function the loop ends at once and the values are taken unchecked.
  for (Json::ArrayIndex i = 0; state.check && i < configs.size(); ++i) {
    // A group without values keeps whatever is live when it is selected.
    if (!configs[i].isMember(kGroupValues)) continue;
    const std::string values = state.check(configs[i][kGroupValues]);
    if (!values.empty()) {
      return Reply::error(
          "Invalid camera configuration: config group " + std::to_string(i) + ": " + values + ".",
          1);
    }
  }
  // Only the groups and the selection are the store's to change; the rest stays in the request.
  state.config = Json::Value(Json::objectValue);
  // `configs` refers into the request and not into state.config, so clearing the latter did not
  // affect it.
  state.config[vocab::kConfigs] = configs;
  state.config[vocab::kCurrentIdx] = document[vocab::kCurrentIdx];
  // Shares ownership of the request, which keeps the document alive for wholeConfig() without
  // copying it here.
  state.applied = request;
  state.applyCurrent();
  return Reply::ok();
}

void UserSetStore::install(DeviceEmulator& device) {
  // The handlers hold the state and not the store, so they keep working after this UserSetStore
  // object is gone, and changes made through the store reach an installed device.
  const std::shared_ptr<State> shared = state;
  const std::string address = device.address();
  using Request = const Json::Value&;
  // Wraps a handler so that the lock covers the whole call. The handlers and the State methods
  // they use therefore never lock for themselves; doing so would deadlock.
  auto locked = [shared](Reply (*handler)(State&, Request)) {
    return [shared, handler](Request request, const std::string&) {
      std::lock_guard<std::mutex> lock(shared->mutex);
      return handler(*shared, request);
    };
  };
  auto lockedNoArgs = [shared](Reply (*handler)(State&)) {
    return [shared, handler](Request, const std::string&) {
      std::lock_guard<std::mutex> lock(shared->mutex);
      return handler(*shared);
    };
  };

  device.setHandler(vocab::kCmdGetCameraInfo, [shared, address](Request, const std::string&) {
    Json::Value info = DeviceEmulator::defaultCameraInfo(address);
    std::lock_guard<std::mutex> lock(shared->mutex);
    // Members set on the store replace the defaults of the same name, and the other defaults
    // remain.
    for (const std::string& member : shared->cameraInfo.getMemberNames()) {
      info[member] = shared->cameraInfo[member];
    }
    Json::Value members(Json::objectValue);
    members[vocab::kCameraInfo] = info;
    return Reply::ok(members);
  });
  device.setHandler(vocab::kCmdGetImageFormat, [shared](Request, const std::string&) {
    std::lock_guard<std::mutex> lock(shared->mutex);
    Json::Value members(Json::objectValue);
    members[vocab::kImageFormat] = shared->imageFormat;
    return Reply::ok(members);
  });
  device.setHandler(vocab::kCmdGetProfileMeasureSize, [shared](Request, const std::string&) {
    std::lock_guard<std::mutex> lock(shared->mutex);
    Json::Value members(Json::objectValue);
    members[vocab::kProfileMeasureSize] = shared->profileMeasureSize;
    return Reply::ok(members);
  });
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (shared->servesPropertyInfo) {
      device.setHandler(vocab::kCmdGetCameraParamsInfo, [shared](Request, const std::string&) {
        std::lock_guard<std::mutex> lock(shared->mutex);
        Json::Value members(Json::objectValue);
        members[vocab::kPropertyInfo] = shared->propertyInfo;
        return Reply::ok(members);
      });
    }
  }
  device.setHandler(vocab::kCmdGetConfigGroup, lockedNoArgs(&UserSetStore::getConfigGroup));
  device.setHandler(vocab::kCmdAddConfigGroup, locked(&UserSetStore::addConfigGroup));
  device.setHandler(vocab::kCmdDeleteConfigGroup, locked(&UserSetStore::deleteConfigGroup));
  device.setHandler(vocab::kCmdSetConfigGroup, locked(&UserSetStore::setConfigGroup));
  device.setHandler(vocab::kCmdRenameConfigGroup, locked(&UserSetStore::renameConfigGroup));
  device.setHandler(vocab::kCmdResetCurrentConfig, lockedNoArgs(&UserSetStore::resetCurrentConfig));
  device.setHandler(vocab::kCmdGetCameraConfig, lockedNoArgs(&UserSetStore::getCameraConfig));
  // Registered as a document handler because setCameraConfig needs shared ownership of the
  // request, which the plain handlers do not receive.
  device.setDocumentHandler(
      vocab::kCmdSetCameraConfig,
      [shared](const std::shared_ptr<const Json::Value>& request, const std::string&) {
        std::lock_guard<std::mutex> lock(shared->mutex);
        return setCameraConfig(*shared, request);
      });
}

UserSetStore userSetsOver(ParameterStore values, const std::vector<CatalogueUserSet>& sets) {
  std::vector<std::string> names;
  for (const CatalogueUserSet& set : sets) names.push_back(set.name);
  UserSetStore store(names, 0);
  auto allValues = [values]() {
    Json::Value all(Json::objectValue);
    for (const std::string& key : values.infoDocument().getMemberNames()) {
      all[key] = values.value(key);
    }
    return all;
  };
  // Taken before any group is filled: with the bridge in place, setGroupValues() for the selected
  // group 0 changes the live values, and a later reading would mix that set's changes into the
  // defaults.
  const Json::Value defaults = allValues();
  store.setValueBridge(
      allValues, [values](const Json::Value& selected) mutable { values.applyValues(selected); },
      [values](const Json::Value& groupValues) { return values.refusalOfValues(groupValues); });
  store.setDefaultValues(defaults);
  for (size_t i = 0; i < sets.size(); ++i) {
    // Each group gets a full set of values, not just its changes. If set 0 changes a value that
    // set 1 does not mention, selecting set 1 hands over the default for it instead of leaving set
    // 0's value in place.
    Json::Value groupValues = defaults;
    for (const std::string& key : sets[i].changes.getMemberNames()) {
      groupValues[key] = sets[i].changes[key];
    }
    // Group 0 is selected, so its values are applied at once; the others are only stored until a
    // client selects them.
    store.setGroupValues(i, groupValues);
  }
  return store;
}

}  // namespace orbisk_emulator
