#include "camera/HandEyePoseText.h"

#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <vector>

namespace vantrel {
namespace orbisk {
namespace {

constexpr size_t kPoseFieldCount = 7;
constexpr double kQuaternionTolerance = 0.1;

// Puts this thread, and only it, in the "C" conventions while the pose text is written or read:
// the decimal separator must be a point whatever locale the application chose, because the
// comma separates the fields. Other threads keep their locale.
class CNumericScope {
 public:
  CNumericScope() {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (cLocale != static_cast<locale_t>(0)) previous_ = uselocale(cLocale);
  }
  ~CNumericScope() {
    if (previous_ != static_cast<locale_t>(0)) uselocale(previous_);
  }
  CNumericScope(const CNumericScope&) = delete;
  CNumericScope& operator=(const CNumericScope&) = delete;

 private:
  locale_t previous_ = static_cast<locale_t>(0);
};

// One number as "%lf", however long (a huge value prints hundreds of digits).
std::string formatFixed(double value) {
  const int length = std::snprintf(nullptr, 0, "%lf", value);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%lf", value);
  text.resize(static_cast<size_t>(length));
  return text;
}

// strtod over the whole field: the number must start the field (after white space) and end it.
bool parsePoseField(const std::string& field, double& value) {
  const char* begin = field.c_str();
  char* end = nullptr;
  const double parsed = std::strtod(begin, &end);
  if (end == begin || *end != '\0') return false;
  if (parsed == std::numeric_limits<double>::infinity()) return false;
  value = parsed;
  return true;
}

}  // namespace

std::string formatPoseText(const HandEyeCalibration::Transformation& pose) {
  const CNumericScope numeric;
  const double fields[kPoseFieldCount] = {pose.x,  pose.y,  pose.z, pose.q0,
                                          pose.q1, pose.q2, pose.q3};
  std::string text;
  for (size_t i = 0; i < kPoseFieldCount; ++i) {
    if (i != 0) text += ',';
    text += formatFixed(fields[i]);
  }
  return text;
}

bool parsePoseText(const std::string& text, HandEyeCalibration::Transformation& pose,
                   char separator) {
  std::vector<std::string> fields;
  std::istringstream stream(text);
  std::string field;
  while (std::getline(stream, field, separator)) fields.push_back(field);
  if (fields.size() != kPoseFieldCount) return false;

  const CNumericScope numeric;
  double* const targets[kPoseFieldCount] = {&pose.x,  &pose.y,  &pose.z, &pose.q0,
                                            &pose.q1, &pose.q2, &pose.q3};
  for (size_t i = 0; i < kPoseFieldCount; ++i) {
    if (!parsePoseField(fields[i], *targets[i])) return false;
  }
  return true;
}

bool isNearUnitQuaternion(const HandEyeCalibration::Transformation& pose) {
  const double length = std::hypot(std::hypot(pose.q0, pose.q1), std::hypot(pose.q2, pose.q3));
  // Written so that NaN fails as well.
  return std::fabs(length - 1.0) <= kQuaternionTolerance;
}

}  // namespace orbisk
}  // namespace vantrel
