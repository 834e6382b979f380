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
#include <vector>

#include "emulator/ParameterStore.h"

namespace orbisk_emulator {

// One user set of the device: its name and the values that differ from the catalogue's.
struct CatalogueUserSet {
  std::string name;
  Json::Value changes;  // device key -> value
};

// The parameter store of the camera, every key at its default value. width and height are the
// size of the 2D image and the depth map (the largest ROI).
ParameterStore cameraCatalogue(int width, int height);

// The user sets the camera starts with, the first one selected: "Default" (the catalogue's
// values), "Bright" (longer exposures, high projector power) and "Fast" (one short exposure,
// fast fringe coding, no smoothing).
std::vector<CatalogueUserSet> cameraUserSets();

// One line per group of emulated settings, for the program's help text.
std::string describeCameraCatalogue();

}  // namespace orbisk_emulator
