#pragma once

// The synthetic scene of the emulated laser profiler: a conveyor belt carrying a box and a
// cylinder through the laser line, one object after the other, repeating every 160 mm of travel.
// Profile line n is the cut through the scene at n x yStep millimetres of travel, sampled at
// `width` points xResolution apart and centred on the belt. It renders what a profiler sends:
// raw 16-bit fixed-point depths (the depth format's scale; no measurement in the shadow behind
// the box's far edge and at a few scattered points) and 8-bit intensities.
//
// Thread safety: pure functions.

#include <cstdint>

namespace orbisk_emulator {

struct ProfilerSceneSettings {
  int width = 1280;           // points per profile
  double xResolution = 0.08;  // mm between two points
  double yStep = 0.2;         // mm of travel between two lines
  int depthFormat = 16;       // fixed-point format of the raw depth values
};

// 2^k of a depth format: the raw units per millimetre.
double depthUnitsPerMillimetre(int depthFormat);

// Line n of the scene into width raw depths and width intensities.
void renderProfileLine(const ProfilerSceneSettings& settings, uint64_t line, int16_t* depth,
                       uint8_t* intensity);

}  // namespace orbisk_emulator
