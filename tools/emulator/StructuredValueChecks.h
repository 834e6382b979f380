#pragma once

// Why an emulated device refuses a value that is more than one number: an image region, a
// profile region, a list of regions, a list of exposure times. Each check looks at the whole
// value (every member of an object, every entry of a list, each against its limits), so that a
// device that runs it before storing anything either takes a value whole or stays as it was.
//
//   const std::string refusal = orbisk_emulator::refusalOfImageRegion(value, entry["Max"]);
//   if (!refusal.empty()) return Reply::error(refusal, 1);
//
// Each returns "" when the device takes the value, else kWrongType (a value of another shape)
// or kOutOfRange (a member beyond its limits).
//
// Thread safety: pure functions.

#include <json/value.h>

#include <string>

namespace orbisk_emulator {

// The reasons, also those of a plain number, an option or a switch of another kind.
extern const char kWrongType[];
extern const char kOutOfRange[];

// An image region {"X", "Y", "Width", "Height"}: these members only, each a whole number from 0
// to the largest 32-bit int (what a client reads into its region), and, when `maxSize` is an
// array [width, height], ending inside an image of that size. A region that ends at the border
// and one of no width pass, as the client's own check lets them.
std::string refusalOfImageRegion(const Json::Value& value, const Json::Value& maxSize);

// A profile region {"X" (its left end), "Width", "Height"}: these members only, each a finite
// number; its width within `min` "minWidth" and `max` "maxWidth", its height within "minHeight"
// and "maxHeight" (limits that are no numbers do not bound), and its X range within 0 and
// "maxWidth". Bounds have the tolerance of the client's own checks (1e-6), which round
// differently.
std::string refusalOfProfileRegion(const Json::Value& value, const Json::Value& max,
                                   const Json::Value& min);

// A list of image regions, each as refusalOfImageRegion without a size.
std::string refusalOfRegionList(const Json::Value& value);

// A list of exposure times: an array of numbers, or the device's text of them, each number
// directly followed by "ms" and the numbers separated by commas ("5ms,10.5ms"; digits, and a
// point with more digits), read as the client reads it; nothing else in the text. Then the
// client's array check: from 1 to maxSize times, each within [min, max].
std::string refusalOfExposureList(const Json::Value& value, int maxSize, double min, double max);

}  // namespace orbisk_emulator
