/*
 * Asks a parameter for its kind, casts it to the class of that kind and reads it through that
 * class's getters into locals. Within a case the read statuses are tested before the values are
 * compared, so a failed read is reported as such and not as a bad value. The first thing that does
 * not fit ends the call with a short text, so a caller learns of one failure per parameter.
 */
#pragma once

// Reads one parameter of a user set through its own class, as an application would: its value,
// limits, step, unit, options or sizes, and checks that they fit together.

#include <map>
#include <string>
#include <vector>

#include "orbisk/orbisk.h"

namespace programtest {

// The empty text when everything reads and fits, else what failed.
inline std::string readThroughItsClass(vantrel::orbisk::Parameter* parameter) {
  using namespace vantrel::orbisk;
  // A non-zero code means failure. The calls below are chained with ||, so the getters after the
  // first failing one are not called.
  auto failed = [](const ErrorStatus& status) { return status.code != 0; };
  // Shared by the int, float and range cases, which require only that the unit can be read; its
  // text is not judged.
  std::string unit;
  switch (parameter->type()) {
    case Parameter::Type::Int: {
      auto* p = static_cast<IntParameter*>(parameter);
      int value = 0, min = 0, max = 0, step = 0;
      if (failed(p->getValue(value)) || failed(p->getMin(min)) || failed(p->getMax(max)) ||
          failed(p->getStep(step)) || failed(p->getUnit(unit))) {
        return "int read failed";
      }
      // Both limits are inclusive: a value of 5 with limits 5 and 5 passes, but a step of 0 fails.
      if (!(min <= value && value <= max && step > 0)) return "int value outside its limits";
      return "";
    }
    case Parameter::Type::Float: {
      auto* p = static_cast<FloatParameter*>(parameter);
      double value = 0, min = 0, max = 0, step = 0;
      if (failed(p->getValue(value)) || failed(p->getMin(min)) || failed(p->getMax(max)) ||
          failed(p->getStep(step)) || failed(p->getUnit(unit))) {
        return "float read failed";
      }
      // Stated as the negation of what must hold so that a NaN is caught too: comparisons with NaN
      // are false, which makes the negated whole true.
      if (!(min <= value && value <= max && step > 0)) return "float value outside its limits";
      return "";
    }
    case Parameter::Type::Bool: {
      // Either value is acceptable, so only the status of the read decides.
      bool value = true;
      return failed(static_cast<BoolParameter*>(parameter)->getValue(value)) ? "bool read failed"
                                                                             : "";
    }
    case Parameter::Type::Enum: {
      auto* p = static_cast<EnumParameter*>(parameter);
      std::map<std::string, int> options;
      std::string name;
      // A failed read of the options gives this same text.
      if (failed(p->getValues(options)) || options.size() < 2) return "fewer than two options";
      if (failed(p->getValue(name)) || options.count(name) == 0) return "value is no option";
      return "";
    }
    case Parameter::Type::Roi: {
      auto* p = static_cast<RoiParameter*>(parameter);
      ROI roi;
      Size max;
      if (failed(p->getValue(roi)) || failed(p->getMaxRoiSize(max))) return "roi read failed";
      // A region may end exactly at the border: x 280 with width 1000 fits a maximum width of
      // 1280, x 281 does not.
      if (roi.x + roi.width > static_cast<uint64_t>(max.width) ||
          roi.y + roi.height > static_cast<uint64_t>(max.height)) {
        return "roi outside its maximum";
      }
      return "";
    }
    case Parameter::Type::Range: {
      auto* p = static_cast<RangeParameter*>(parameter);
      Range<int> value;
      int min = 0, max = 0;
      if (failed(p->getValue(value)) || failed(p->getMin(min)) || failed(p->getMax(max)) ||
          failed(p->getUnit(unit))) {
        return "range read failed";
      }
      // The range may touch both limits but must not be empty: 0 to 100 within limits 0 and 100
      // passes, 50 to 50 fails.
      if (!(min <= value.min && value.min < value.max && value.max <= max)) return "bad range";
      return "";
    }
    case Parameter::Type::FloatArray: {
      std::vector<double> values;
      if (failed(static_cast<FloatArrayParameter*>(parameter)->getValue(values)) ||
          values.empty()) {
        return "array read failed or empty";
      }
      return "";
    }
    case Parameter::Type::RoiArray: {
      std::vector<ROI> areas;
      if (failed(static_cast<RoiArrayParameter*>(parameter)->getValue(areas))) {
        return "roi array read failed";
      }
      // A list without areas passes, unlike the float array above, which must hold at least one
      // value.
      for (const ROI& area : areas) {
        if (area.width == 0 || area.height == 0) return "an empty area";
      }
      return "";
    }
    case Parameter::Type::ProfileRoi: {
      auto* p = static_cast<ProfileRoiParameter*>(parameter);
      ProfileROI value;
      SizeF max, min;
      if (failed(p->getValue(value)) || failed(p->getMaxRoiSize(max)) ||
          failed(p->getMinRoiSize(min))) {
        return "profile roi read failed";
      }
      // The region is given by its centre, so half the width lies on each side: centre 50 and
      // width 100 span 0 to 100.
      if (value.xAxisCenter - value.width / 2 < 0 ||
          value.xAxisCenter + value.width / 2 > max.width || value.height < min.height ||
          value.height > max.height) {
        return "profile roi outside its limits";
      }
      return "";
    }
  }
  // Reached only when the reported kind has no case above, since each case returns by itself.
  return "an unknown kind";
}

}  // namespace programtest
