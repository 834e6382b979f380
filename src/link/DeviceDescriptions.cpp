/*
 * Turns a device's JSON self-description into a camera or profiler record, and a profiler record
 * back into JSON. Both conversions first reject skipped devices, then use the model code to decide
 * whether the description is of their kind, and only then read the members. Helpers signal an
 * unusable member by throwing; convertSafely turns that into an empty optional, so a caller gets a
 * whole record or none. Version texts pass through a hand-written matcher and a range check. The
 * functions share no mutable state.
 */
#include "link/DeviceDescriptions.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <tuple>

#include "link/ModelTable.h"
#include "link/ProtocolVocabulary.h"
#include "link/StatusMessages.h"

namespace vantrel {
namespace orbisk {
namespace {

using namespace vocab;

constexpr int kStoppedServiceStatus = 7;

// Thrown inside a conversion when a member cannot be converted; never leaves this file.
struct ConversionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Compares against the ASCII range directly, so neither the locale nor a negative char value
// matters, as it would with std::isdigit.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// What "." matches in an ECMAScript expression: anything but a line terminator.
bool isAnyCharacter(char c) { return c != '\n' && c != '\r'; }

size_t digitRun(const std::string& text, size_t from) {
  size_t end = from;
  while (end < text.size() && isDigit(text[end])) ++end;
  return end - from;
}

// Finds the leftmost match of (\d+).(\d+).(\d+) with the greedy, backtracking choices of an
// ECMAScript engine, without recursion (a long device text cannot exhaust the stack).
bool findVersionTriple(const std::string& text, std::string groups[3]) {
  // In "1.234" the second run first takes "234", then "23", and succeeds with "2": the 3 serves as
  // the separator and the groups are 1, 2 and 4.
  const size_t n = text.size();
  for (size_t start = 0; start < n; ++start) {
    const size_t run1 = digitRun(text, start);
    // Longest run first, shrinking to one digit. A run of zero skips the loop, and the unsigned
    // counter stops at 0 without wrapping.
    for (size_t len1 = run1; len1 >= 1; --len1) {
      const size_t dot1 = start + len1;
      if (dot1 >= n || !isAnyCharacter(text[dot1])) continue;
      const size_t second = dot1 + 1;
      const size_t run2 = digitRun(text, second);
      for (size_t len2 = run2; len2 >= 1; --len2) {
        const size_t dot2 = second + len2;
        if (dot2 >= n || !isAnyCharacter(text[dot2])) continue;
        const size_t third = dot2 + 1;
        const size_t len3 = digitRun(text, third);
        // The third group needs no shrinking: nothing follows it in the pattern, so the full run
        // is the greedy choice.
        if (len3 == 0) continue;
        groups[0] = text.substr(start, len1);
        groups[1] = text.substr(second, len2);
        groups[2] = text.substr(third, len3);
        return true;
      }
    }
  }
  return false;
}

// Expects a non-empty run of digits, as the matcher delivers, so neither sign nor end pointer is
// checked. 2147483647 passes; 2147483648 gives nothing.
std::optional<int32_t> toInt32(const std::string& digits) {
  // strtoll leaves errno alone on success, so an old ERANGE would otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(digits.c_str(), &end, 10);
  if (errno == ERANGE || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

bool memberBool(const Json::Value& info, const char* name) {
  // Indexing a const value yields null for a missing member and inserts nothing; missing and null
  // therefore both count as false. The helpers below rely on the same rule.
  const Json::Value& member = info[name];
  return member.isNull() ? false : member.asBool();
}

int memberInt(const Json::Value& info, const char* name) {
  const Json::Value& member = info[name];
  return member.isNull() ? 0 : member.asInt();
}

std::string memberString(const Json::Value& info, const char* name) {
  const Json::Value& member = info[name];
  return member.isNull() ? std::string() : member.asString();
}

Version memberVersion(const Json::Value& info, const char* name) {
  // A missing version is no error: it matches nothing and becomes 0.0.0. Only a number too large
  // for 32 bits fails the conversion.
  auto version = parseVersionChecked(memberString(info, name));
  if (!version) throw ConversionError("version out of range");
  return *version;
}

bool isSkippedDeviceOrThrow(const Json::Value& info) {
  // Must precede the object test: null and empty arrays count as empty and are skipped, while a
  // non-empty array or a plain number throws.
  if (info.empty()) return true;
  if (!info.isObject()) throw ConversionError("not an object");
  return memberInt(info, kCameraServiceStatus) == kStoppedServiceStatus ||
         memberBool(info, kIsVirtual) || memberInt(info, kModel) == kUnknownModelCode;
}

// Fields shared by both records: versions, address, mask, status type and port.
template <typename Info>
void readCommonFields(const Json::Value& info, Info& out) {
  out.hardwareVersion = memberVersion(info, kCamVersion);
  out.firmwareVersion = memberVersion(info, kVersion);
  out.ipAddress = memberString(info, kIpAddress);
  // Tested with isMember so that an absent member leaves the record's own default in place.
  if (info.isMember(kNetmask)) out.subnetMask = info[kNetmask].asString();
  if (info.isMember(kIpStatusType)) out.ipStatusType = info[kIpStatusType].asInt();
  const Json::Value& port = info[kPort];
  out.port = port.isNull() ? 0 : static_cast<uint16_t>(port.asUInt());
}

int cameraPlatform(const Json::Value& info) {
  // The presence of this flag decides how the platform member is read: as a ready-made integer
  // without it, as text to be searched with it.
  if (!info.isMember(kIsUbuntu18)) return memberInt(info, kServerPlatform);
  const std::string platform = memberString(info, kServerPlatform);
  const bool ubuntu18 = info[kIsUbuntu18].asBool();
  // The specific platform names come before the general ARM and Linux test, which would otherwise
  // claim a text that matches both and return 1 or 2.
  if (platform.find(kPlatformRk3399) != std::string::npos) return 4;
  if (platform.find(kPlatformRk3588) != std::string::npos) return 6;
  if (platform.find(kPlatformXavier) != std::string::npos) return 3;
  if (platform.find(kPlatformArm) != std::string::npos || memberBool(info, kIsLinux)) {
    return ubuntu18 ? 2 : 1;
  }
  return 0;
}

template <typename Convert>
auto convertSafely(Convert convert) -> std::optional<decltype(convert())> {
  // The record under construction is local to the callable, so a throw discards whatever was
  // already filled in.
  try {
    return convert();
  } catch (const std::exception&) {
    // Json::LogicError for an unconvertible member, ConversionError for our own checks.
    return std::nullopt;
  }
}

}  // namespace

bool isSkippedDevice(const Json::Value& info) {
  try {
    return isSkippedDeviceOrThrow(info);
  } catch (const std::exception&) {
    return true;
  }
}

std::optional<CameraInfo> convertCameraInfo(const Json::Value& info) {
  return convertSafely([&info]() {
    CameraInfo out;
    if (isSkippedDeviceOrThrow(info)) return CameraInfo();
    const int code = memberInt(info, kModel);
    // A profiler yields the default record with no serial number, which discovery refuses; one
    // document can thus be offered to both conversions.
    if (isProfilerModel(code)) return CameraInfo();
    out.serialNumber = memberString(info, kOrbiskId);
    out.model = modelNameFromCode(code);
    readCommonFields(info, out);
    const std::string modelName = memberString(info, kModelName);
    if (!modelName.empty()) out.model = modelName;
    out.platform = cameraPlatform(info);
    return out;
  });
}

std::optional<ProfilerInfo> convertProfilerInfo(const Json::Value& info) {
  return convertSafely([&info]() {
    ProfilerInfo out;
    if (isSkippedDeviceOrThrow(info)) return ProfilerInfo();
    const int code = memberInt(info, kModel);
    if (!isProfilerModel(code)) return ProfilerInfo();
    out.serialNumber = memberString(info, kOrbiskId);
    if (info.isMember(kCamA)) out.controllerSerialNumber = memberString(info[kCamA], kDetectorSn);
    out.model = modelNameFromCode(code);
    readCommonFields(info, out);
    const std::string modelName = memberString(info, kModelName);
    // Needs the firmware version read by readCommonFields just before. At exactly 2.2.1 the name
    // from the model table stays.
    if (!modelName.empty() && !versionEquals(out.firmwareVersion, kFirmware221)) {
      out.model = modelName;
    }
    return out;
  });
}

CameraInfo parseCameraInfo(const Json::Value& info) {
  return convertCameraInfo(info).value_or(CameraInfo());
}

ProfilerInfo parseProfilerInfo(const Json::Value& info) {
  return convertProfilerInfo(info).value_or(ProfilerInfo());
}

std::optional<Version> parseVersionChecked(const std::string& text) {
  std::string groups[3];
  // No match is a valid 0.0.0, unlike the overflow below, which gives nothing.
  if (!findVersionTriple(text, groups)) return Version();
  auto major = toInt32(groups[0]);
  auto minor = toInt32(groups[1]);
  auto patch = toInt32(groups[2]);
  if (!major || !minor || !patch) return std::nullopt;
  return Version{*major, *minor, *patch};
}

Version parseVersion(const std::string& text) {
  return parseVersionChecked(text).value_or(Version());
}

bool versionEquals(const Version& a, const Version& b) { return versionText(a) == versionText(b); }

bool versionBelow(const Version& version, const Version& minimum) {
  // Compares numbers, not text: 2.1.9 is below 2.2.1, but 2.10.0 and 2.2.1 itself are not.
  return std::tie(version.major, version.minor, version.patch) <
         std::tie(minimum.major, minimum.minor, minimum.patch);
}

Json::Value profilerInfoToJson(const ProfilerInfo& info) {
  Json::Value json(Json::objectValue);
  json[kOrbiskId] = info.serialNumber;
  // Indexing the absent member creates it, and the second index makes it an object, the nesting
  // convertProfilerInfo reads.
  json[kCamA][kDetectorSn] = info.controllerSerialNumber;
  json[kModel] = modelCodeFromName(info.model);
  json[kCamVersion] = versionText(info.hardwareVersion);
  json[kVersion] = versionText(info.firmwareVersion);
  json[kIpAddress] = info.ipAddress;
  json[kNetmask] = info.subnetMask;
  json[kIpStatusType] = info.ipStatusType;
  json[kPort] = info.port;
  return json;
}

}  // namespace orbisk
}  // namespace vantrel
