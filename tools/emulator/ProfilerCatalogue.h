#pragma once

// The settings of the emulated laser profiler (model "ZERV-4180", code 16) as the device
// describes them: one information entry per device key with its kind, limits, step, unit and
// enumeration options, the value of each key, and the device's user sets, which differ in a few
// of those values. The model has every laser-profiler parameter the library names except
// "AnalogGainFor4130" (a setting of the 4130 sensor only), plus the six
// GenicamScan3dTransformValue keys behind "CoordinateTransformation" and "ProfileOutputFormat",
// which the software trigger writes. The settings of the host-side post-processing carry the
// device's own "Description", which is what the library shows for them.
//
// The keys that belong together stay in step: writing "ROI" sets "XAxisCenterPosition",
// "XAxisWidth" and "ZAxisHeight", and writing one of those sets "ROI" (profilerWriteHook); a
// write that would put any of them beyond its limits is refused whole. "MaxScanRate" and
// "XAxisResolution" are read-only.
//
// Thread safety: plain functions returning new values.

#include <json/value.h>

#include <string>
#include <vector>

#include "emulator/CameraCatalogue.h"
#include "emulator/ParameterStore.h"
#include "emulator/ProfilerDevice.h"

namespace orbisk_emulator {

// The parameter store of the profiler, every key at its default value (the profile's initial
// values where it has one).
ParameterStore profilerCatalogue(const ProfilerProfile& profile);

// Keeps "ROI" and its three component keys in step with the key written (for
// ParameterStore::setWriteHook, which checks the values it sets).
void profilerWriteHook(const std::string& key, Json::Value& values);

// The user sets the profiler starts with, the first one selected: "Default" (the catalogue's
// values), "Fast" (short exposure, twice the line rate, half the Z range) and "Fine" (long
// exposure, median filter, fine blind-spot filtering).
std::vector<CatalogueUserSet> profilerUserSets(const ProfilerProfile& profile);

// One line per group of emulated settings, for the program's help text.
std::string describeProfilerCatalogue();

}  // namespace orbisk_emulator
