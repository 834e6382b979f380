#pragma once

// The settings of the emulated structured-light camera (a projector model, "Orbisk MARDO M",
// model code 13) as the device describes them: one information entry per device key with its
// kind, limits, step, unit and enumeration options, the value of each key, and the device's
// user sets, which differ in a few of those values.
//
// The device lists the keys behind the library's composite parameters (DepthLowerLimit and
// DepthUpperLimit, Scan3DExposureCount and Scan3DExposureTime to Scan3DExposureTime3, the six
// GenicamScan3dTransformValue keys), not the composite names.
//
// Thread safety: plain functions returning new values.

#include <json/value.h>

#include <string>
#include <utility>
#include <vector>

#include "emulator/ParameterStore.h"
#include "emulator/UserSetStore.h"

namespace orbisk_emulator {

// The parameter store of the camera, every key at its default value. width and height are the
// size of the 2D image and the depth map (the largest ROI).
ParameterStore cameraCatalogue(int width, int height);

// The user sets the camera starts with, the first one selected: "Default" (the catalogue's
// values), "Bright" (longer exposures, high projector power) and "Fast" (one short exposure,
// fast fringe coding, no smoothing).
std::vector<CatalogueUserSet> cameraUserSets();

// One line per group of emulated settings, for the program's help text.
std::string describeCameraCatalogue();

// The six GenicamScan3dTransformValue keys behind "CoordinateTransformation" with their entries
// as a device lists them: rotations about X, Y and Z (-180 to 180 deg), then translations along
// X, Y and Z (-5000 to 5000 mm), each 0.
std::vector<std::pair<std::string, Json::Value>> transformationKeyEntries();

// (group, key) pairs in catalogue order as help text: each group on a line of its own, "  group:
// key key ...", wrapped before 100 columns.
std::string describeKeysByGroup(const std::vector<std::pair<std::string, std::string>>& keys);

}  // namespace orbisk_emulator
