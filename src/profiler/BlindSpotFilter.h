#pragma once

// Blind-spot filtering for profile depth maps (rows = profiles, columns = points, NaN = no
// data): removes points that lie in the blind spot of the measurement, given the measuring
// angle and the direction in which the object moves. A point is set to NaN when a valid point
// of a nearby profile, on the side the object moves towards (or the other side), lies inside
// the triangle that the point spans with its local height range and the measuring angle.
//
// Levels trade speed for detail: levels with a column scale above 1 test every scale-th column
// and examine the columns around a hit in full resolution.
//
// Thread safety: a filter is immutable; apply may run on several threads at once. It runs the
// rows on the OpenMP threads of the calling thread (its default count).

#include <opencv2/core.hpp>

#include "orbisk/UserSet.h"

namespace vantrel {
namespace orbisk {

struct BlindSpotFilterSettings {
  float measureAngleDeg = 30.0f;
  float interval = 0.12f;  // distance between profiles
  bool moveDirection = true;
  int level = 0;
};

// The settings from the raw parameter values: an angle or interval of exactly 0 takes the
// default (30 degrees, 0.12), the interval parameter is divided by 1000, and direction 0 means
// moveDirection true.
BlindSpotFilterSettings blindSpotFilterSettingsFrom(int level, int moveDirection,
                                                    double measureAngleDeg, double interval);

// Reads level, move direction, angle and interval through the user set; a failed read counts as
// the value 0 (so level 0, direction true, and the default angle and interval).
BlindSpotFilterSettings readBlindSpotFilterSettings(const UserSet* userSet);

class BlindSpotFilter {
 public:
  explicit BlindSpotFilter(const BlindSpotFilterSettings& settings) : settings(settings) {}

  // A new depth map of the input's size with the blind-spot points set to NaN; the input is not
  // modified. Throws cv::Exception when the map is too narrow for the level's column scale
  // (the downscaled map would have no column).
  cv::Mat apply(const cv::Mat& depth) const;

 private:
  BlindSpotFilterSettings settings;
};

}  // namespace orbisk
}  // namespace vantrel
