/*
 * Translates between a setting the application handles as one value and the one or more keys a
 * device keeps for it. Two tables, one for integer ranges and one for lists of doubles, map a
 * setting's name to its device keys and a pair of converters. A lookup first makes sure the
 * built-in entries are registered, then returns a copy of the entry. Settings whose two forms
 * agree use an identity converter; the laser frame range and the 3D exposure sequence are
 * computed.
 */
#include "parameters/CompositeParameters.h"

#include <cmath>
#include <map>

#include "link/DeviceConstants.h"
#include "orbisk/CameraParameters.h"
#include "parameters/JsonConversions.h"

namespace vantrel {
namespace orbisk {

namespace {

template <typename T>
T identity(const T& value) {
  return value;
}

// A function-local static exists from its first use, so a registration or lookup made while other
// globals are still being initialised finds a constructed map.
std::map<std::string, RangeComposite>& rangeCompositeRegistry() {
  static std::map<std::string, RangeComposite> registry;
  return registry;
}

// Declared early because the lookups need it, while its definition has to follow the converters
// that the registrations name.
bool ensureCompositesRegistered();

std::map<std::string, FloatArrayComposite>& floatArrayCompositeRegistry() {
  static std::map<std::string, FloatArrayComposite> registry;
  return registry;
}

}  // namespace

// Must not call ensureCompositesRegistered(): registerComposites() runs inside the initialiser of
// that function's static, and entering it again from there is undefined behaviour.
bool registerRangeComposite(const std::string& key, const RangeComposite& definition) {
  return rangeCompositeRegistry().emplace(key, definition).second;
}

bool registerFloatArrayComposite(const std::string& key, const FloatArrayComposite& definition) {
  return floatArrayCompositeRegistry().emplace(key, definition).second;
}

RangeComposite findRangeComposite(const std::string& key) {
  ensureCompositesRegistered();
  const auto& registry = rangeCompositeRegistry();
  const auto it = registry.find(key);
  if (it != registry.end()) return it->second;
  // The explicit template argument lets the plain function pointers convert to std::function; T
  // could not be deduced from them.
  return makeCompositeDefinition<Range<int>>({}, identity<Range<int>>, identity<Range<int>>);
}

FloatArrayComposite findFloatArrayComposite(const std::string& key) {
  ensureCompositesRegistered();
  const auto& registry = floatArrayCompositeRegistry();
  const auto it = registry.find(key);
  if (it != registry.end()) return it->second;
  return makeCompositeDefinition<std::vector<double>>({}, identity<std::vector<double>>,
                                                      identity<std::vector<double>>);
}

// Amplitude is the width and offset the distance of the centre from 50. An odd sum puts the centre
// on a half, which is rounded toward 50: {20, 61} has centre 40.5, becomes 41 and gives {41, -9};
// {40, 81} has 60.5, becomes 60 and gives {41, 10}.
Range<int> laserFrameRangeToDevice(const Range<int>& range) {
  // 64-bit intermediates: the device only accepts 0..100, but no input may overflow here.
  const int64_t amplitude = static_cast<int64_t>(range.max) - range.min;
  const int64_t sum = static_cast<int64_t>(range.min) + range.max;
  const double half = static_cast<double>(sum) * 0.5;
  const int64_t centre = static_cast<int64_t>(sum <= 100 ? std::ceil(half) : std::floor(half));
  return Range<int>{clampToInt(static_cast<double>(amplitude)),
                    clampToInt(static_cast<double>(centre - 50))};
}

// The Range only carries the pair here: min holds the amplitude, max the offset. Rounding goes
// away from 50, undoing the other direction: {41, 10} gives 39.5 and 80.5, rounded up to {40, 81}.
// Offset 0 rounds down, so {19, 80} and {20, 81}, both sent as {61, 0}, read back as {19, 80}.
Range<int> laserFrameRangeFromDevice(const Range<int>& device) {
  const int amplitude = device.min;
  const int offset = device.max;
  const float centre = static_cast<float>(static_cast<int64_t>(offset) + 50);
  const float halfSpan = static_cast<float>(amplitude * 0.5);
  const float low = offset > 0 ? std::ceil(centre - halfSpan) : std::floor(centre - halfSpan);
  const float high = offset > 0 ? std::ceil(centre + halfSpan) : std::floor(centre + halfSpan);
  // Clamped: a device value near the int limits must not make the conversion undefined.
  return Range<int>{clampToInt(low), clampToInt(high)};
}

// The result is one longer than the input and is not padded to the number of device keys: {5, 10}
// becomes [2, 5, 10], and an empty list becomes [0].
std::vector<double> exposureSequenceToDevice(const std::vector<double>& times) {
  std::vector<double> values(times.size() + 1, 0.0);
  values[0] = static_cast<double>(times.size());
  for (size_t i = 0; i < times.size() && i < 3; ++i) values[i + 1] = times[i];
  return values;
}

std::vector<double> exposureSequenceFromDevice(const std::vector<double>& values) {
  if (values.empty()) return {};
  const double available = static_cast<double>(values.size() - 1);
  // Clamp in floating point first: a NaN or a huge count from the device must not be converted
  // to an integer unchecked.
  double count = values[0];
  // Written as a negation so that NaN, which fails every comparison, becomes 0 along with negative
  // counts.
  if (!(count > 0)) count = 0;
  if (count > available) count = available;
  // A fractional count is cut, so [2.7, 5, 10, 0] yields {5, 10}.
  const size_t n = static_cast<size_t>(count);
  return std::vector<double>(values.begin() + 1, values.begin() + 1 + static_cast<long>(n));
}

namespace {

// The && chain runs in order and stops at the first key that is already in its table, so names
// must stay distinct within each table. The order of the device keys must match the order in which
// the converters place their values, for example amplitude before offset.
bool registerComposites() {
  return registerRangeComposite(laser_setting::FrameRange::name,
                                makeCompositeDefinition<Range<int>>(
                                    {keys::kLaserFrameAmplitude, keys::kLaserFrameOffset},
                                    laserFrameRangeToDevice, laserFrameRangeFromDevice)) &&
         registerFloatArrayComposite(
             scanning2d_setting::HDRExposureSequence::name,
             makeCompositeDefinition<std::vector<double>>({keys::kScan2DHDRExposureSequence},
                                                          identity<std::vector<double>>,
                                                          identity<std::vector<double>>)) &&
         registerRangeComposite(
             scanning3d_setting::DepthRange::name,
             makeCompositeDefinition<Range<int>>({keys::kDepthLowerLimit, keys::kDepthUpperLimit},
                                                 identity<Range<int>>, identity<Range<int>>)) &&
         registerFloatArrayComposite(scanning3d_setting::ExposureSequence::name,
                                     makeCompositeDefinition<std::vector<double>>(
                                         {keys::kScan3DExposureCount, keys::kScan3DExposureTime,
                                          keys::kScan3DExposureTime2, keys::kScan3DExposureTime3},
                                         exposureSequenceToDevice, exposureSequenceFromDevice)) &&
         registerFloatArrayComposite(
             transformation_setting::CoordinateTransformation::name,
             makeCompositeDefinition<std::vector<double>>(
                 {"GenicamScan3dTransformValueRotationX", "GenicamScan3dTransformValueRotationY",
                  "GenicamScan3dTransformValueRotationZ", "GenicamScan3dTransformValueTranslationX",
                  "GenicamScan3dTransformValueTranslationY",
                  "GenicamScan3dTransformValueTranslationZ"},
                 identity<std::vector<double>>, identity<std::vector<double>>));
}

// Runs the registrations once, on the first lookup or at load, whichever comes first.
bool ensureCompositesRegistered() {
  // The language runs this initialiser once, and threads arriving meanwhile wait for it to finish.
  static const bool registered = registerComposites();
  return registered;
}

const bool kCompositesRegisteredAtLoad = ensureCompositesRegistered();

}  // namespace

}  // namespace orbisk
}  // namespace vantrel
