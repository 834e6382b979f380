#pragma once

// The checks a value passes before it is written to a device. Pure functions: each returns
// success (code 0, empty message) or -4 with the text the application sees.

#include <map>
#include <string>
#include <vector>

#include "orbisk/Common.h"

namespace vantrel {
namespace orbisk {

// value within [min, max]; min is not tested against max.
ErrorStatus checkValueRange(int value, int min, int max);
// value within [min, max] with an absolute tolerance of 1e-6; a NaN value is refused.
ErrorStatus checkFloatValueRange(double value, double min, double max);
// Some option carries the value.
ErrorStatus checkEnumValue(int value, const std::map<std::string, int>& options);
// An option of exactly that name exists.
ErrorStatus checkEnumName(const std::string& name, const std::map<std::string, int>& options);
// The rectangle ends inside the image of maxSize.
ErrorStatus checkRoi(const ROI& roi, const Size& maxSize);
// The profile region lies in [0, maxSize.width] along X and its height in
// [minSize.height, maxSize.height].
ErrorStatus checkProfileRoi(const ProfileROI& roi, const SizeF& maxSize, const SizeF& minSize);
// min < max, max - min >= minRange, and both ends within [min, max] of the limits.
ErrorStatus checkRangeInput(const Range<int>& value, int min, int max, int minRange);
// minSize <= count <= maxSize, then every element through checkFloatValueRange.
ErrorStatus checkArraySize(const std::vector<double>& values, int minSize, int maxSize, double min,
                           double max);

}  // namespace orbisk
}  // namespace vantrel
