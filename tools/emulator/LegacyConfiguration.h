#pragma once

// The values a legacy device starts with in each of its user sets: for a camera every property
// the per-setting interface reads (the common ones and those of the camera's model family:
// projector settings, ZUL modes or laser settings), for a laser profiler every configuration
// key (also "ProfileOutputFormat", which the interface's capture start writes). Each value lies
// inside the range and among the options the interface accepts, so that reading a setting and
// writing it back is always accepted; a whole-number setting starts as a JSON integer and takes
// only whole numbers of 32 bits.
//
//   Json::Value values = orbisk_emulator::legacyCameraValues(13, 1920, 1200, 1920, 1200);
//   values["Scan2DExposureTime"].asDouble();   // 20.0 ms
//
// Thread safety: pure functions.

#include <json/value.h>

namespace orbisk_emulator {

// The most profile lines a legacy profiler sends in one batch ("DepthLineNum" from 1 to this).
inline constexpr int kLegacyMaxLinesPerBatch = 2000;

// A camera's "Scan2DHDRExposureSequence": from 1 to this many times, each from the least to the
// most exposure time in ms.
inline constexpr int kLegacyMaxHdrExposures = 5;
inline constexpr double kLegacyMinExposureMs = 0.1;
inline constexpr double kLegacyMaxExposureMs = 999;

// A camera of this model code; its regions cover the whole 2D and 3D images.
Json::Value legacyCameraValues(int modelCode, int width2D, int height2D, int width3D, int height3D);

// A laser profiler: batches of 200 lines, 0.02 mm between the points of a line.
Json::Value legacyProfilerValues();

// The "Scan2DROI" or "Scan3DROI" value of a whole image.
Json::Value legacyWholeImageRegion(int width, int height);

}  // namespace orbisk_emulator
