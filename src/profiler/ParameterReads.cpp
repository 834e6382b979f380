/*
 * Turns each typed getter of the user set into a call that has no failure to report: the public
 * functions pass a member pointer to one template, which returns the value read or the caller's
 * fallback.
 */
#include "profiler/ParameterReads.h"

namespace vantrel {
namespace orbisk {

namespace {

template <typename T, typename Getter>
T readOr(const UserSet* userSet, const std::string& name, const T& fallback, Getter getter) {
  if (!userSet) return fallback;
  T value = fallback;
  // The getter writes into a copy of the fallback, so whatever it left there before failing is
  // dropped.
  if ((userSet->*getter)(name, value).code != ErrorStatus::STATUS_SUCCESS) return fallback;
  return value;
}

}  // namespace

bool readBoolOr(const UserSet* userSet, const std::string& name, bool fallback) {
  return readOr(userSet, name, fallback, &UserSet::getBoolValue);
}

double readFloatOr(const UserSet* userSet, const std::string& name, double fallback) {
  return readOr(userSet, name, fallback, &UserSet::getFloatValue);
}

int readEnumOr(const UserSet* userSet, const std::string& name, int fallback) {
  using EnumGetter = ErrorStatus (UserSet::*)(const std::string&, int&) const;
  // The cast fixes the signature, so that Getter can be deduced.
  return readOr(userSet, name, fallback, static_cast<EnumGetter>(&UserSet::getEnumValue));
}

std::vector<ROI> readRoiListOr(const UserSet* userSet, const std::string& name,
                               const std::vector<ROI>& fallback) {
  return readOr(userSet, name, fallback, &UserSet::getRoiArrayValue);
}

}  // namespace orbisk
}  // namespace vantrel
