#pragma once

// The parameter side of the emulated device: an information entry per key (what
// GetCameraParamsInfo lists), live overrides (so that a live "Min", "Max" or "IsAvailable"
// differs from the cached one), and the value store behind GetCameraParams / SetCameraParams.
//
// Typical use in a test:
//   orbisk_emulator::ParameterStore store = orbisk_emulator::ParameterStore::sampleDevice();
//   store.install(device);                        // registers the four commands
//   store.setLive("ExposureTime", "Max", 500);    // the device's limit has moved on
//   ... parameters built on store.infoDocument() ...
//   EXPECT_EQ(store.value("ExposureTime"), 120);
//
// Thread safety: every member may be called from any thread; the handlers it installs run on
// the emulator's thread and share the store's state through a lock. The store must outlive the
// device it is installed on (or be uninstalled by replacing the handlers).

#include <json/value.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "emulator/DeviceEmulator.h"
#include "orbisk/Common.h"

namespace orbisk_emulator {

// An information entry {"Type": type, "AccessMode": access}.
Json::Value parameterEntry(const char* type, const char* access);
// A read-write number entry with its limits, unit and initial "Value".
Json::Value numberParameterEntry(const char* type, double min, double max, double inc,
                                 const char* unit, const Json::Value& value);
// A read-write "Int" entry: its limits, increment 1, unit and initial "Value".
Json::Value intParameterEntry(int min, int max, const char* unit, int value);
// A read-write entry of this type with its initial "Value".
Json::Value valueParameterEntry(const char* type, const Json::Value& value);
// A read-write "Enum" entry whose options (in order) have the values 0, 1, 2, ...
Json::Value enumParameterEntry(const std::vector<const char*>& options, int value);
// A ROIArray value: one {"X", "Y", "Width", "Height"} object per area, in order.
Json::Value roiListValue(const std::vector<vantrel::orbisk::ROI>& areas);
// Whether a value may replace another as a device keeps it: both numbers (whole or not), or both
// of the same other JSON type.
bool isSameKind(const Json::Value& held, const Json::Value& value);

class ParameterStore {
 public:
  ParameterStore();

  // A device with a few parameters of every kind, and the device keys behind the composite
  // parameters (see the .cpp for the exact entries and values).
  static ParameterStore sampleDevice();

  // The information entry of `key` (replaces any earlier one; its "Value" member, if present,
  // seeds the value store and is kept out of the listed entry).
  void setInfo(const std::string& key, const Json::Value& entry);
  // A member of the live entry that differs from the listed one.
  void setLive(const std::string& key, const std::string& member, const Json::Value& value);
  // The value store.
  void setValue(const std::string& key, const Json::Value& value);
  Json::Value value(const std::string& key) const;

  // What GetCameraParamsInfo lists: key -> entry (no live overrides).
  Json::Value infoDocument() const;
  // Why the device would refuse these values (key -> value, as a user set holds them), "" when
  // it takes them all: the checks of SetCameraParams, with enumerations given by option value;
  // a read-only parameter's value passes when it is the one the store holds (a user set holds
  // every value). The values are one state of the device, as writing them one by one leaves it:
  // with a write hook, what it keeps in step with a value given must agree with the values given
  // for those keys (within the client's tolerance of 1e-6), and what it sets of keys not given
  // must pass their own checks. So a set whose "ROI" says one width and "XAxisWidth" another is
  // refused, and so is an "XAxisCenterPosition" that puts the region it derives off the sensor.
  std::string refusalOfValues(const Json::Value& values) const;
  // Makes these values the device's, with what the write hook keeps in step with them; values
  // that refusalOfValues refuses (a set that was checked against other values) are laid over
  // the store's as they are.
  void applyValues(const Json::Value& values);

  // Called for every value that SetCameraParams takes, with the key written and a copy of the
  // whole value store that holds the new value, so that a device can keep values that depend on
  // each other in step. What the hook sets besides the key must pass its own entry's checks, or
  // the request is refused and nothing is kept; a hook that throws leaves the store as it was
  // too. It runs under the store's lock and must not call back into the store.
  using WriteHook = std::function<void(const std::string& key, Json::Value& values)>;
  void setWriteHook(WriteHook hook);

  // Registers GetCameraParamsInfo, GetCameraParamInfo, GetCameraParams and SetCameraParams.
  // GetCameraParamInfo answers for any name: keys without an entry get an empty entry.
  // SetCameraParams refuses, and changes nothing for, a key without an entry, a read-only one
  // ("AccessMode" "RO"), a value of another kind than the entry's type says (a whole number for
  // "Int", a number for "Float", a boolean for "Bool", ...), a whole number beyond the live
  // limits, a real number more than the client's tolerance (1e-6) beyond them, an
  // option an enumeration does not have (it accepts an option value or an option name and
  // stores the value), a region, list of regions or list of exposure times that
  // StructuredValueChecks.h refuses (with the entry's "Max", "Min" and "MaxSize"), and a value
  // whose write hook would set another key to a value that key's entry refuses.
  void install(DeviceEmulator& device);

 private:
  struct State {
    std::mutex mutex;
    Json::Value info{Json::objectValue};
    Json::Value live{Json::objectValue};
    Json::Value values{Json::objectValue};
    WriteHook afterWrite;
  };

  static Reply getParamsInfo(State& state);
  static Reply getParamInfo(State& state, const Json::Value& request);
  static Reply getParams(State& state, const Json::Value& request);
  static Reply setParams(State& state, const Json::Value& request);
  // The store's values with `values` laid over them and what the write hook derives from them,
  // into `next`; why the device refuses that state ("" when it takes it). Expects the lock held.
  static std::string stateOfValues(State& state, const Json::Value& values, Json::Value& next);

  std::shared_ptr<State> state;
};

// "CoordinateTransformation" and the six rotation and translation parameters behind it, each
// from -1000 to 1000 in steps of 0.001, initially 0.
void addCoordinateTransformationEntries(ParameterStore& store);

}  // namespace orbisk_emulator
