/*
 * Tests values against limits and turns each refusal into an out-of-range status with a message
 * for the application. The scalar checks are the building blocks: checkRangeInput passes both ends
 * to checkValueRange, and checkArraySize uses that for the element count and checkFloatValueRange
 * for the elements. These two stop at the first failure, so the message describes only that one.
 */
#include "parameters/ValueChecks.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace vantrel {
namespace orbisk {

namespace {

constexpr double kTolerance = 1e-6;

std::string fixedText(double value) {
  char text[400];  // "%f" of the largest double needs 316 characters
  std::snprintf(text, sizeof(text), "%f", value);
  return text;
}

ErrorStatus outOfRange(const std::string& message) {
  return ErrorStatus(ErrorStatus::STATUS_OUT_OF_RANGE, message);
}

ErrorStatus invalidInput() { return outOfRange("Invalid parameter input."); }

}  // namespace

ErrorStatus checkValueRange(int value, int min, int max) {
  if (value < min || value > max) {
    return outOfRange("The valid range of parameter is from " + std::to_string(min) + " to " +
                      std::to_string(max) + ". Please check the input value.");
  }
  return ErrorStatus();
}

ErrorStatus checkFloatValueRange(double value, double min, double max) {
  // Limits reversed by no more than the tolerance still count as a usable range. The same slack
  // applies to the value: with max 10, 10.0000005 passes and 10.00001 is refused.
  if (min > max && min - max > kTolerance) return invalidInput();
  // A NaN compares false with everything, so it would slip through the bound tests below.
  if (std::isnan(value) || (value < min && min - value > kTolerance) ||
      (value > max && value - max > kTolerance)) {
    return outOfRange("The valid range of parameter is from " + fixedText(min) + " to " +
                      fixedText(max) + ". Please check the input value.");
  }
  return ErrorStatus();
}

ErrorStatus checkEnumValue(int value, const std::map<std::string, int>& options) {
  // The map is keyed by name, so finding a value takes a scan. An empty map refuses every value.
  for (const auto& option : options) {
    if (option.second == value) return ErrorStatus();
  }
  return outOfRange("Invalid enum input.");
}

ErrorStatus checkEnumName(const std::string& name, const std::map<std::string, int>& options) {
  if (options.count(name) != 0) return ErrorStatus();
  return outOfRange("Invalid enum input.");
}

ErrorStatus checkRoi(const ROI& roi, const Size& maxSize) {
  // x + width > max, rearranged so that no sum can wrap around.
  const bool tooWide = roi.x > maxSize.width || roi.width > maxSize.width - roi.x;
  // The first test guards the subtraction, which therefore never goes below zero. With a maximum
  // height of 100 and y = 60, 40 rows remain: a height of 40 passes and 41 is refused.
  const bool tooHigh = roi.y > maxSize.height || roi.height > maxSize.height - roi.y;
  if (tooWide || tooHigh) {
    return outOfRange("The maximum image size is width : " + std::to_string(maxSize.width) +
                      ", height : " + std::to_string(maxSize.height) +
                      ". Please check the input roi value.");
  }
  return ErrorStatus();
}

ErrorStatus checkProfileRoi(const ProfileROI& roi, const SizeF& maxSize, const SizeF& minSize) {
  // The region reaches half its width to each side of its centre. With a maximum width of 100,
  // centre 50 and width 100 span 0 to 100 and fit, while centre 51 ends at 101 and does not. There
  // is no tolerance here, and a NaN centre, width or height fails because its comparisons are
  // false.
  const bool fits = roi.xAxisCenter + roi.width * 0.5 <= maxSize.width &&
                    roi.xAxisCenter - roi.width * 0.5 >= 0 && roi.height <= maxSize.height &&
                    roi.height >= minSize.height;
  if (fits) return ErrorStatus();
  return outOfRange("The maximum profiler size is width : " + fixedText(maxSize.width) +
                    ", height : " + fixedText(maxSize.height) +
                    ". The minimum profiler size is width : " + fixedText(minSize.width) +
                    ", height : " + fixedText(minSize.height) +
                    ". Please check the input roi value.");
}

ErrorStatus checkRangeInput(const Range<int>& value, int min, int max, int minRange) {
  // Equal ends are refused here whatever minRange is. A width equal to minRange passes the next
  // test: 5 to 15 with minRange 10 goes on to the limits.
  if (value.min >= value.max) return invalidInput();
  // In 64 bits: the width of a range of two ints does not always fit in an int.
  if (static_cast<int64_t>(value.max) - value.min < minRange) {
    return outOfRange("Invalid parameter input. Input range should be greater than " +
                      std::to_string(minRange) + ".");
  }
  ErrorStatus status = checkValueRange(value.min, min, max);
  if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  return checkValueRange(value.max, min, max);
}

ErrorStatus checkArraySize(const std::vector<double>& values, int minSize, int maxSize, double min,
                           double max) {
  // The count is capped at the largest int before the cast, so an enormous array cannot turn into
  // a negative or small count that passes the size check.
  const size_t largest = static_cast<size_t>(std::numeric_limits<int>::max());
  const int count = static_cast<int>(values.size() < largest ? values.size() : largest);
  // Only the code of this check is used; its message speaks of a value, so one about the array
  // size replaces it. An empty array passes when minSize is 0 and maxSize is not negative.
  if (checkValueRange(count, minSize, maxSize).code != ErrorStatus::STATUS_SUCCESS) {
    return outOfRange("The valid array size of the parameter is from " + std::to_string(minSize) +
                      " to " + std::to_string(maxSize) +
                      ". Please check the size of the input array.");
  }
  for (double value : values) {
    ErrorStatus status = checkFloatValueRange(value, min, max);
    if (status.code != ErrorStatus::STATUS_SUCCESS) return status;
  }
  return ErrorStatus();
}

}  // namespace orbisk
}  // namespace vantrel
