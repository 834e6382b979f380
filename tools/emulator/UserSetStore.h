#pragma once

// The user-set side of the emulated device: an ordered list of groups (each an object with its
// "objectName" and its parameter values), the index of the selected group, the config-group
// commands, the whole camera_config document, and the replies a user-set loader asks for
// besides the parameter information (the device model, the image format, the profile measure
// size).
//
// Typical use in a test:
//   orbisk_emulator::UserSetStore sets({"Default", "Bright"}, 0);
//   sets.setModel(13);                          // a camera; a profiler model code for profilers
//   sets.install(device);
//   ... manager.selectUserSet("Bright") ...
//   EXPECT_EQ(sets.currentIndex(), 1);
//
// Parameter values: with a value bridge (setValueBridge) the store moves values between the
// groups and whatever serves GetCameraParams (for example a ParameterStore): selecting a group
// first captures the live values into the group being left and then applies the values of the
// selected group. Without a bridge the groups keep the values they were given.
//
// Like a device, the store refuses a request it cannot apply and then stays exactly as it was:
// a config group name that is no text or that isAcceptedConfigName refuses (when adding or
// renaming), a group beyond kMaxConfigGroups, a camera_config document of another shape (see
// refusalOfConfigDocument) or, with a value check, whose groups hold values the device would not
// take.
//
// Thread safety: every member may be called from any thread; the handlers it installs run on
// the emulator's thread and share the store's state through one lock, under which the bridge
// is called (the bridge must not call back into this store). Copies share the state.

#include <json/value.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "emulator/DeviceEmulator.h"
#include "emulator/ParameterStore.h"

namespace orbisk_emulator {

// The config-group side of a camera_config document ({"configs": [groups], "current_idx": n,
// ...}), shared by every emulated device that keeps one. They read the document through the
// mutable operator[], as the devices always have.

// The index of the group of this name, -1 when there is none.
int findConfigGroup(Json::Value& config, const std::string& name);
// The selected group, null when current_idx is out of range.
Json::Value* currentConfigGroup(Json::Value& config);
// The GetConfigGroup reply: every group's name and the selected one's.
Reply configGroupReply(Json::Value& config);
// DeleteConfigGroup: removes the named group unless it is missing or selected.
Reply deleteConfigGroupFrom(Json::Value& config, const std::string& name);
// The most config groups (user sets) a device holds, as its memory is finite: AddConfigGroup
// refuses another one ("No room for another config group."), and SetCameraConfig a document
// of more.
inline constexpr size_t kMaxConfigGroups = 100;

// Whether a group may bear this name: valid UTF-8 (so that no two names are listed alike) that
// the client's own name check takes as it is (validateUserSetName: not empty, at most 32 bytes,
// no leading white space), so that the client can select, rename and delete every group the
// device holds.
bool isAcceptedConfigName(const std::string& name);
// The same for a device of the older interface, whose client checks less: valid UTF-8, not
// empty, at most 32 bytes (leading white space is a part of the name).
bool isAcceptedLegacyConfigName(const std::string& name);
using ConfigNameRule = bool (*)(const std::string& name);

// Why a device refuses this camera_config document, "" when it takes it: an object whose
// "configs" is an array of at most kMaxConfigGroups groups, each an object named
// ("objectName") by a text that `accepts` takes and no other group has, and whose
// "current_idx" selects one of them. Other members are the device's own and pass.
std::string refusalOfConfigDocument(const Json::Value& document,
                                    ConfigNameRule accepts = isAcceptedConfigName);
// The "config_name" of a request into `name`; false when it is not a text.
bool configNameOf(const Json::Value& request, std::string& name);
// The device's reply to a config group name that is no text, or one it does not accept.
Reply invalidConfigName();
// AddConfigGroup's refusal of a group beyond kMaxConfigGroups.
Reply noRoomForConfigGroup();

class UserSetStore {
 public:
  using CaptureValues = std::function<Json::Value()>;
  using ApplyValues = std::function<void(const Json::Value& values)>;
  // Why the device would refuse a group's values, "" when it takes them.
  using CheckValues = std::function<std::string(const Json::Value& values)>;

  // One group "Default", selected, a camera model (13), a 1920x1200 image format and a
  // profile measure size.
  UserSetStore();
  // Groups of these names (empty values), `current` selected.
  UserSetStore(const std::vector<std::string>& names, int current);

  void setModel(int modelCode);
  // One member of the camera_info reply (beside "model").
  void setCameraInfoMember(const std::string& member, const Json::Value& value);
  // The image_format reply member ({"imageSize2D": [w, h], "imageSize3D": [w, h]}).
  void setImageFormat(const Json::Value& imageFormat);
  // The profile_measure_size reply member.
  void setProfileMeasureSize(const Json::Value& sizes);
  // The property_info reply of GetCameraParamsInfo. Only when this is called before install()
  // does the store serve that command; otherwise it is left to whoever else serves it (a
  // ParameterStore installed on the same device). Later calls change the reply.
  void setPropertyInfo(const Json::Value& info);

  // The values of group `index` (kept under the group's member "values").
  void setGroupValues(size_t index, const Json::Value& values);
  // What a group gets on AddConfigGroup and ResetCurrentConfig.
  void setDefaultValues(const Json::Value& values);
  // With `check`, SetCameraConfig refuses a document with a group whose values it refuses.
  void setValueBridge(CaptureValues capture, ApplyValues apply, CheckValues check = nullptr);

  // A member of the camera_config document that the library does not interpret.
  void setConfigMember(const std::string& member, const Json::Value& value);
  // The whole camera_config document as GetCameraConfig sends it (live values captured).
  Json::Value cameraConfig() const;
  std::vector<std::string> groupNames() const;
  int currentIndex() const;
  // How many SetCameraConfig requests asked for the settings to be stored permanently.
  int persistentSaves() const;

  // Registers GetCameraInfo, GetImageFormat, GetProfileMeasureSize, GetConfigGroup,
  // AddConfigGroup, DeleteConfigGroup, SetConfigGroup, RenameConfigGroup, ResetCurrentConfig,
  // GetCameraConfig, SetCameraConfig (and GetCameraParamsInfo, see setPropertyInfo).
  void install(DeviceEmulator& device);

 private:
  struct State {
    mutable std::mutex mutex;
    Json::Value config{Json::objectValue};  // current_idx, configs, members set here
    // The SetCameraConfig request whose camera_config document was last applied, shared with
    // the emulator's log rather than copied (a user-set file may hold megabytes): the members of
    // its document other than config's are the device's own and pass through.
    std::shared_ptr<const Json::Value> applied;
    Json::Value cameraInfo{Json::objectValue};
    Json::Value imageFormat{Json::objectValue};
    Json::Value profileMeasureSize{Json::objectValue};
    Json::Value propertyInfo;
    bool servesPropertyInfo = false;
    Json::Value defaults{Json::objectValue};
    CaptureValues capture;
    ApplyValues apply;
    CheckValues check;
    int persistentSaves = 0;

    // The following expect the lock to be held.
    void captureIntoCurrent();
    void applyCurrent();
    // The camera_config document: the applied one with config's members laid over it.
    Json::Value wholeConfig() const;
  };

  static Reply getConfigGroup(State& state);
  static Reply addConfigGroup(State& state, const Json::Value& request);
  static Reply deleteConfigGroup(State& state, const Json::Value& request);
  static Reply setConfigGroup(State& state, const Json::Value& request);
  static Reply renameConfigGroup(State& state, const Json::Value& request);
  static Reply resetCurrentConfig(State& state);
  static Reply getCameraConfig(State& state);
  static Reply setCameraConfig(State& state, const std::shared_ptr<const Json::Value>& request);

  std::shared_ptr<State> state;
};

// One user set of a device's catalogue: its name and the values that differ from the defaults.
struct CatalogueUserSet {
  std::string name;
  Json::Value changes;  // device key -> value
};

// The user sets of a device whose parameter values `values` serves, the first selected: every
// set holds a value for every key that `values` lists (its values now are the defaults, which
// adding or resetting a set gives it), with the set's changes laid over them, and the values
// follow the selected set (a value bridge over `values`, capturing every key listed at the time,
// so keys a test adds later move with the sets too). A group's values in a camera_config
// document pass the checks of SetCameraParams, or the document is refused.
UserSetStore userSetsOver(ParameterStore values, const std::vector<CatalogueUserSet>& sets);

}  // namespace orbisk_emulator
