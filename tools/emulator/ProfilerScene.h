#pragma once

// The synthetic scene of the emulated laser profiler: a conveyor belt, 92 mm wide between two
// lower rails of its frame, carrying a box and a cylinder through the laser line, one object
// after the other, repeating every 160 mm of travel. Profile line n is the cut through the scene
// at n x yStep millimetres of travel, sampled at `width` points xResolution apart and centred on
// the belt. It renders what a profiler sends: raw 16-bit fixed-point depths (the depth format's
// scale) and 8-bit intensities, with what each host-side post-processing step is there for:
// - speckle: every measured depth carries up to +-0.07 mm of noise (noise removal smooths it);
// - the belt vibrates: about one line in five is jolted up or down by 0.15 to 0.5 mm, about one
//   in six sideways by 1 to 4 whole points, and the belt rolls slowly (+-0.15 degrees over 250
//   lines), so consecutive profiles disagree in height, tilt and position (Z- and X-axis
//   alignment);
// - blind spot: for 5 mm of travel behind the box's back edge the sensor sees false points in
//   blobs of 8 points, floating between the belt and the box's top (blind-spot filtering);
// - no measurement in the laser's shadow behind the box's right side, nor at one point in 500.
//
// Thread safety: pure functions.

#include <cstdint>
#include <vector>

#include "orbisk/Common.h"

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

// Correction areas that suit the scene in a batch of `lines` profiles: for Z-axis alignment the
// free lane of belt left of the box, for X-axis alignment the belt's left edge. A list is empty
// when its area does not fit in the profile.
struct SceneAlignmentAreas {
  std::vector<vantrel::orbisk::ROI> zAxis;
  std::vector<vantrel::orbisk::ROI> xAxis;
};
SceneAlignmentAreas sceneAlignmentAreas(const ProfilerSceneSettings& settings, int lines);

}  // namespace orbisk_emulator
