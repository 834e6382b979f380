#pragma once

// Parameters that the application sees as one value but the device stores under several keys of
// its own, with the converters between the two forms. The tables are filled at library load and
// never changed afterwards, so any thread may read them without a lock.

#include <functional>
#include <string>
#include <vector>

#include "orbisk/Common.h"

namespace vantrel {
namespace orbisk {

template <typename T>
struct CompositeParameterDefinition {
  // The device keys, in the order of the device values.
  std::vector<std::string> deviceNames;
  // Application value -> device values (used by writes).
  std::function<T(const T&)> toDevice;
  // Device values -> application value (used by reads).
  std::function<T(const T&)> fromDevice;
};

template <typename T>
CompositeParameterDefinition<T> makeCompositeDefinition(std::vector<std::string> deviceNames,
                                                        std::function<T(const T&)> toDevice,
                                                        std::function<T(const T&)> fromDevice) {
  return CompositeParameterDefinition<T>{std::move(deviceNames), std::move(toDevice),
                                         std::move(fromDevice)};
}

using RangeComposite = CompositeParameterDefinition<Range<int>>;
using FloatArrayComposite = CompositeParameterDefinition<std::vector<double>>;

// Insert a copy unless the key is present (the first definition stays); true when inserted.
bool registerRangeComposite(const std::string& key, const RangeComposite& definition);
bool registerFloatArrayComposite(const std::string& key, const FloatArrayComposite& definition);

// A copy of the stored definition; for an unknown key one without device keys whose converters
// return their input.
RangeComposite findRangeComposite(const std::string& key);
FloatArrayComposite findFloatArrayComposite(const std::string& key);

// The laser frame range {min, max} (percent of the scan span) as the device's {amplitude,
// offset}, and back. The round trip is not exact for every range.
Range<int> laserFrameRangeToDevice(const Range<int>& range);
Range<int> laserFrameRangeFromDevice(const Range<int>& device);

// Exposure times [t1, t2, ...] as the device's [count, t1, t2, t3] (times after the third are not
// carried), and back (the count is clamped to the values that follow it).
std::vector<double> exposureSequenceToDevice(const std::vector<double>& times);
std::vector<double> exposureSequenceFromDevice(const std::vector<double>& values);

}  // namespace orbisk
}  // namespace vantrel
