/*
 * Reads loosely typed JSON into plain C++ values by switching on the stored type before calling an
 * accessor, so that the accessors of the JSON library, which throw on unsuitable types, are
 * reached only with types they accept. The numeric path to int goes through one clamp. Member
 * lookups return references and fall back to a shared null value, which the converters in turn
 * read as zero, false or empty.
 */
#include "parameters/JsonConversions.h"

#include <cmath>
#include <limits>

namespace vantrel {
namespace orbisk {

// NaN is tested first because it would pass both range checks and reach the cast, which is
// undefined for values outside int. 3e9 gives the largest int, -2.9 gives -2.
int clampToInt(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLowest = static_cast<double>(std::numeric_limits<int>::min());
  constexpr double kHighest = static_cast<double>(std::numeric_limits<int>::max());
  if (value <= kLowest) return std::numeric_limits<int>::min();
  if (value >= kHighest) return std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

bool jsonToInt(const Json::Value& value, int& out) {
  switch (value.type()) {
    case Json::nullValue:
      out = 0;
      return true;
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
      // Clamping comes first so that an unsigned or real value beyond int still gets a result;
      // asInt() would throw on it.
      out = clampToInt(value.asDouble());
      if (value.isInt()) out = value.asInt();  // exact, also where a double would round
      return true;
    case Json::booleanValue:
      out = value.asBool() ? 1 : 0;
      return true;
    default:
      return false;
  }
}

bool jsonToDouble(const Json::Value& value, double& out) {
  switch (value.type()) {
    case Json::nullValue:
      out = 0.0;
      return true;
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
      out = value.asDouble();
      return true;
    case Json::booleanValue:
      out = value.asBool() ? 1.0 : 0.0;
      return true;
    default:
      return false;
  }
}

bool jsonToBool(const Json::Value& value, bool& out) {
  switch (value.type()) {
    case Json::nullValue:
      out = false;
      return true;
    case Json::booleanValue:
      out = value.asBool();
      return true;
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
      // Any non-zero number is true, so 0.5 reads as true here although jsonToInt() gives 0 for
      // it.
      out = value.asDouble() != 0.0;
      return true;
    default:
      return false;
  }
}

bool jsonToString(const Json::Value& value, std::string& out) {
  switch (value.type()) {
    case Json::nullValue:
    case Json::stringValue:
    case Json::booleanValue:
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
      out = value.asString();
      return true;
    default:
      return false;
  }
}

// find() is only meant for objects and null, hence the check before it. The returned reference
// points into `value`, or to the library's null, so it must not outlive `value` or a change to it.
// The key must be a terminated string.
const Json::Value& jsonMember(const Json::Value& value, const char* key) {
  if (!value.isObject()) return Json::Value::nullSingleton();
  const Json::Value* member = value.find(key, key + std::char_traits<char>::length(key));
  return member ? *member : Json::Value::nullSingleton();
}

// Uses the string's own length, so a key with an embedded zero character is looked up whole.
const Json::Value& jsonMember(const Json::Value& value, const std::string& key) {
  if (!value.isObject()) return Json::Value::nullSingleton();
  const Json::Value* member = value.find(key.data(), key.data() + key.size());
  return member ? *member : Json::Value::nullSingleton();
}

}  // namespace orbisk
}  // namespace vantrel
