/*
 * Judges each value by shape first, answering kWrongType, and then by limits, answering
 * kOutOfRange. Members of an image region are compared as doubles before they are converted, so
 * the narrower integers of the ROI can hold them. Image regions and exposure times end in the
 * client's own checkRoi and checkArraySize, while profile regions are compared here with a
 * tolerance. A region list passes each entry through the image region check and returns the first
 * refusal.
 */
#include "emulator/StructuredValueChecks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include "link/ProtocolVocabulary.h"
#include "orbisk/Common.h"
#include "parameters/ExposureListText.h"
#include "parameters/JsonConversions.h"
#include "parameters/ValueChecks.h"

namespace orbisk_emulator {

namespace vocab = vantrel::orbisk::vocab;
using vantrel::orbisk::ErrorStatus;
using vantrel::orbisk::jsonMember;

const char kWrongType[] = "Value of the wrong type";
const char kOutOfRange[] = "Value out of range";

namespace {

// The tolerance of the client's checks of real numbers.
constexpr double kTolerance = 1e-6;

// An object whose members are exactly these.
bool hasExactlyMembers(const Json::Value& value, std::initializer_list<const char*> names) {
  // The names differ from one another, so an equal count with every name present leaves no room
  // for an unknown member.
  if (!value.isObject() || value.size() != names.size()) return false;
  for (const char* name : names) {
    if (!value.isMember(name)) return false;
  }
  return true;
}

// A whole number from 0 to the largest 32-bit int. Compared as a double: the JSON library's
// 64-bit conversions refuse (throw for) whole numbers beyond their own range.
bool isRegionMember(const Json::Value& value) {
  return value.isIntegral() && value.asDouble() >= 0 &&
         value.asDouble() <= std::numeric_limits<int32_t>::max();
}

bool isFiniteNumber(const Json::Value& value) {
  return value.isNumeric() && std::isfinite(value.asDouble());
}

// A limit of a profile region: the member when it is a number, else no bound.
double limitOf(const Json::Value& limits, const char* name, double none) {
  const Json::Value& limit = jsonMember(limits, name);
  return isFiniteNumber(limit) ? limit.asDouble() : none;
}

// The cast is needed because std::isdigit is undefined for the negative values a plain char can
// have.
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// One time of the device's text: digits, optionally a point and more digits, then "ms".
bool isTimeText(const std::string& text, size_t begin, size_t end) {
  // The length test must come first: the shortest time is one digit and "ms", and for a shorter
  // piece end - 2 would lie before begin or before the text.
  if (end - begin < 3 || text.compare(end - 2, 2, "ms") != 0 || !isDigit(text[begin])) {
    return false;
  }
  bool point = false;
  for (size_t i = begin; i < end - 2; ++i) {
    if (text[i] == '.' && !point) {
      point = true;
    } else if (!isDigit(text[i])) {
      return false;
    }
  }
  return true;
}

// The times of the device's text, or false when it holds anything but times and commas.
bool readTimesText(const std::string& text, std::vector<double>& times) {
  if (text.empty()) return true;  // no times
  size_t begin = 0;
  while (true) {
    const size_t comma = text.find(',', begin);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    // "5ms,10.5ms" is cut into the ranges 0 to 3 and 4 to 10. A trailing or doubled comma leaves
    // an empty range, which isTimeText refuses.
    if (!isTimeText(text, begin, end)) return false;
    if (comma == std::string::npos) break;
    begin = comma + 1;
  }
  // Read as the client reads it, so that both see the same numbers.
  times = vantrel::orbisk::parseMsList(text);
  return true;
}

}  // namespace

std::string refusalOfImageRegion(const Json::Value& value, const Json::Value& maxSize) {
  if (!hasExactlyMembers(value, {vocab::kX, vocab::kY, vocab::kWidth, vocab::kHeight})) {
    return kWrongType;
  }
  for (const char* name : {vocab::kX, vocab::kY, vocab::kWidth, vocab::kHeight}) {
    // Per member, the type is tested before the range: 1.5 is the wrong type, while -1 is a whole
    // number and so out of range.
    if (!value[name].isIntegral()) return kWrongType;
    if (!isRegionMember(value[name])) return kOutOfRange;
  }
  // Without a usable size the border test is skipped and the region passes. The array and its
  // length are tested before maxSize is indexed.
  if (!maxSize.isArray() || maxSize.size() != 2 || !isRegionMember(maxSize[0]) ||
      !isRegionMember(maxSize[1])) {
    return "";
  }
  vantrel::orbisk::ROI region;
  region.x = value[vocab::kX].asUInt();
  region.y = value[vocab::kY].asUInt();
  region.width = value[vocab::kWidth].asUInt64();
  region.height = value[vocab::kHeight].asUInt64();
  vantrel::orbisk::Size image;
  image.width = maxSize[0].asUInt64();
  image.height = maxSize[1].asUInt64();
  return vantrel::orbisk::checkRoi(region, image).code == ErrorStatus::STATUS_SUCCESS ? ""
                                                                                      : kOutOfRange;
}

std::string refusalOfProfileRegion(const Json::Value& value, const Json::Value& max,
                                   const Json::Value& min) {
  if (!hasExactlyMembers(value, {vocab::kX, vocab::kWidth, vocab::kHeight})) return kWrongType;
  for (const char* name : {vocab::kX, vocab::kWidth, vocab::kHeight}) {
    if (!value[name].isNumeric()) return kWrongType;
    if (!isFiniteNumber(value[name])) return kOutOfRange;
  }
  const double infinity = std::numeric_limits<double>::infinity();
  const double maxWidth = limitOf(max, vocab::kMaxWidth, infinity);
  const double maxHeight = limitOf(max, vocab::kMaxHeight, infinity);
  const double minWidth = limitOf(min, vocab::kMinWidth, 0.0);
  const double minHeight = limitOf(min, vocab::kMinHeight, 0.0);
  const double left = value[vocab::kX].asDouble();
  const double width = value[vocab::kWidth].asDouble();
  const double height = value[vocab::kHeight].asDouble();
  auto within = [](double number, double low, double high) {
    return number >= low - kTolerance && number <= high + kTolerance;
  };
  // Testing the left end and the width separately is not enough: with a maxWidth of 100, X 60 and
  // Width 50 each fit, but the right end at 110 does not. The std::max keeps a negative minimum
  // from admitting negative sizes.
  const bool fits = within(width, std::max(0.0, minWidth), maxWidth) &&
                    within(height, std::max(0.0, minHeight), maxHeight) &&
                    within(left, 0.0, maxWidth) && within(left + width, 0.0, maxWidth);
  return fits ? "" : kOutOfRange;
}

std::string refusalOfRegionList(const Json::Value& value) {
  if (!value.isArray()) return kWrongType;
  for (const Json::Value& region : value) {
    // The null value stands for no image size, so only shape and number range are checked.
    const std::string refusal = refusalOfImageRegion(region, Json::Value());
    if (!refusal.empty()) return refusal;
  }
  return "";
}

std::string refusalOfExposureList(const Json::Value& value, int maxSize, double min, double max) {
  std::vector<double> times;
  if (value.isString()) {
    if (!readTimesText(value.asString(), times)) return kWrongType;
  } else if (value.isArray()) {
    for (const Json::Value& time : value) {
      // Limits are tested only after the loop, so an array with both a text entry and a too large
      // number is reported as the wrong type.
      if (!time.isNumeric()) return kWrongType;
      times.push_back(time.asDouble());
    }
  } else {
    return kWrongType;
  }
  // An empty text or array arrives here with no times and fails the minimum count of 1.
  return vantrel::orbisk::checkArraySize(times, 1, maxSize, min, max).code ==
                 ErrorStatus::STATUS_SUCCESS
             ? ""
             : kOutOfRange;
}

}  // namespace orbisk_emulator
