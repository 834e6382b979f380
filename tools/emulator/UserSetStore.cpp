#include "emulator/UserSetStore.h"

#include <utility>

#include "link/ProtocolVocabulary.h"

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

}  // namespace

int findConfigGroup(Json::Value& config, const std::string& name) {
  const Json::Value& configs = config[vocab::kConfigs];
  for (Json::ArrayIndex i = 0; i < configs.size(); ++i) {
    if (configs[i][vocab::kObjectName].asString() == name) return static_cast<int>(i);
  }
  return -1;
}

Json::Value* currentConfigGroup(Json::Value& config) {
  const int index = config[vocab::kCurrentIdx].asInt();
  Json::Value& configs = config[vocab::kConfigs];
  if (index < 0 || static_cast<Json::ArrayIndex>(index) >= configs.size()) return nullptr;
  return &configs[static_cast<Json::ArrayIndex>(index)];
}

Reply configGroupReply(Json::Value& config) {
  Json::Value members(Json::objectValue);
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
  if (index == current) return Reply::error("The selected config group cannot be deleted.", 1);
  Json::Value removed;
  config[vocab::kConfigs].removeIndex(static_cast<Json::ArrayIndex>(index), &removed);
  if (index < current) config[vocab::kCurrentIdx] = current - 1;
  return Reply::ok();
}

UserSetStore::UserSetStore() : UserSetStore({"Default"}, 0) {}

UserSetStore::UserSetStore(const std::vector<std::string>& names, int current)
    : state(std::make_shared<State>()) {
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
  state->servesPropertyInfo = true;
}

void UserSetStore::setGroupValues(size_t index, const Json::Value& values) {
  std::lock_guard<std::mutex> lock(state->mutex);
  Json::Value& configs = state->config[vocab::kConfigs];
  if (index >= configs.size()) return;
  configs[static_cast<Json::ArrayIndex>(index)][kGroupValues] = values;
  if (static_cast<int>(index) == state->config[vocab::kCurrentIdx].asInt()) state->applyCurrent();
}

void UserSetStore::setDefaultValues(const Json::Value& values) {
  std::lock_guard<std::mutex> lock(state->mutex);
  state->defaults = values;
}

void UserSetStore::setValueBridge(CaptureValues capture, ApplyValues apply) {
  std::lock_guard<std::mutex> lock(state->mutex);
  state->capture = std::move(capture);
  state->apply = std::move(apply);
}

void UserSetStore::setConfigMember(const std::string& member, const Json::Value& value) {
  std::lock_guard<std::mutex> lock(state->mutex);
  state->config[member] = value;
}

Json::Value UserSetStore::cameraConfig() const {
  std::lock_guard<std::mutex> lock(state->mutex);
  state->captureIntoCurrent();
  return state->config;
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

void UserSetStore::State::captureIntoCurrent() {
  if (!capture) return;
  if (Json::Value* current = currentConfigGroup(config)) (*current)[kGroupValues] = capture();
}

void UserSetStore::State::applyCurrent() {
  if (!apply) return;
  if (const Json::Value* current = currentConfigGroup(config)) apply((*current)[kGroupValues]);
}

Reply UserSetStore::getConfigGroup(State& state) { return configGroupReply(state.config); }

Reply UserSetStore::addConfigGroup(State& state, const Json::Value& request) {
  const std::string name = request[vocab::kConfigName].asString();
  if (findConfigGroup(state.config, name) >= 0)
    return Reply::error("Config group already exists: " + name, 1);
  Json::Value added = group(name);
  added[kGroupValues] = state.defaults;
  state.config[vocab::kConfigs].append(added);
  return Reply::ok();
}

Reply UserSetStore::deleteConfigGroup(State& state, const Json::Value& request) {
  return deleteConfigGroupFrom(state.config, request[vocab::kConfigName].asString());
}

Reply UserSetStore::setConfigGroup(State& state, const Json::Value& request) {
  const int index = findConfigGroup(state.config, request[vocab::kConfigName].asString());
  if (index < 0) return Reply::error("No such config group.", 1);
  state.captureIntoCurrent();
  state.config[vocab::kCurrentIdx] = index;
  state.applyCurrent();
  return Reply::ok();
}

Reply UserSetStore::renameConfigGroup(State& state, const Json::Value& request) {
  const std::string name = request[vocab::kConfigName].asString();
  const int current = state.config[vocab::kCurrentIdx].asInt();
  const int existing = findConfigGroup(state.config, name);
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
  if (!selected) return Reply::error("No config group is selected.", 1);
  (*selected)[kGroupValues] = state.defaults;
  state.applyCurrent();
  return Reply::ok();
}

Reply UserSetStore::getCameraConfig(State& state) {
  state.captureIntoCurrent();
  Json::Value members(Json::objectValue);
  members[vocab::kCameraConfig] = state.config;
  return Reply::ok(members);
}

Reply UserSetStore::setCameraConfig(State& state, const Json::Value& request) {
  const Json::Value& document = request[vocab::kCameraConfig];
  if (document.isNull()) {
    // Store the current settings permanently.
    if (!request[vocab::kPersistent].asBool()) return Reply::error("Nothing to set.", 1);
    state.captureIntoCurrent();
    ++state.persistentSaves;
    return Reply::ok();
  }
  if (!document.isObject()) return Reply::error("Invalid camera configuration.", 1);
  const Json::Value& index = document[vocab::kCurrentIdx];
  const Json::Value& configs = document[vocab::kConfigs];
  if (!index.isInt() || !configs.isArray() || index.asInt() < 0 ||
      static_cast<Json::ArrayIndex>(index.asInt()) >= configs.size()) {
    return Reply::error("Invalid camera configuration.", 1);
  }
  state.config = document;
  state.applyCurrent();
  return Reply::ok();
}

void UserSetStore::install(DeviceEmulator& device) {
  const std::shared_ptr<State> shared = state;
  const std::string address = device.address();
  using Request = const Json::Value&;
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
  device.setHandler(vocab::kCmdSetCameraConfig, locked(&UserSetStore::setCameraConfig));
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
  const Json::Value defaults = allValues();
  store.setValueBridge(allValues, [values](const Json::Value& selected) mutable {
    for (const std::string& key : selected.getMemberNames()) values.setValue(key, selected[key]);
  });
  store.setDefaultValues(defaults);
  for (size_t i = 0; i < sets.size(); ++i) {
    Json::Value groupValues = defaults;
    for (const std::string& key : sets[i].changes.getMemberNames()) {
      groupValues[key] = sets[i].changes[key];
    }
    store.setGroupValues(i, groupValues);
  }
  return store;
}

}  // namespace orbisk_emulator
