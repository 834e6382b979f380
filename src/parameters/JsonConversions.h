#pragma once

// Conversions of device-supplied JSON values that never throw and never overflow: integers and
// reals convert into each other (reals clamped to the int range, NaN as 0), null reads as zero /
// false / empty, and a value of another kind (text where a number is expected, an array, an
// object) is refused with false and leaves the output unchanged.

#include <json/value.h>

#include <string>

namespace vantrel {
namespace orbisk {

// Truncates toward zero after clamping to the int range; NaN gives 0.
int clampToInt(double value);

bool jsonToInt(const Json::Value& value, int& out);
bool jsonToDouble(const Json::Value& value, double& out);
bool jsonToBool(const Json::Value& value, bool& out);
bool jsonToString(const Json::Value& value, std::string& out);

// A member read that never adds it: null when `value` is not an object or lacks the member.
const Json::Value& jsonMember(const Json::Value& value, const char* key);
const Json::Value& jsonMember(const Json::Value& value, const std::string& key);

}  // namespace orbisk
}  // namespace vantrel
