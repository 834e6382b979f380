/*
 * Builds the texts and statuses that report failures, checks IPv4 addresses and gives the
 * library's version line. The message functions keep no state and put their arguments into fixed
 * wording unchanged. The two event refusals share one prefix and differ in status code and reason.
 * The version line joins apiVersion() with buildDate(), which gets its date from the build stamp
 * through dateInStamp().
 */
#include "link/StatusMessages.h"

#include <cstdio>
#include <regex>

#include "BuildConfig.h"
#include "orbisk/ApiVersion.h"

namespace vantrel {
namespace orbisk {

std::string invalidDeviceMessage(const std::string& kind) {
  return "Invalid device. Please use connect() to connect to a " + kind + ".";
}

ErrorStatus unexpectedResponseStatus() {
  return ErrorStatus(ErrorStatus::STATUS_DATA_ERROR, kUnexpectedResponseMessage);
}

ErrorStatus threadStartFailedStatus() {
  return ErrorStatus(ErrorStatus::STATUS_DATA_ERROR, kThreadStartFailedMessage);
}

std::string cannotConnectMessage() {
  return "Cannot connect to the device. Please check the device IP address or network "
         "connection.";
}

// The reason is appended as given, so it has to bring its own closing punctuation.
std::string connectFailedMessage(const std::string& kind, const std::string& reason) {
  return "Failed to connect to the " + kind + ". " + reason;
}

std::string invalidIpMessage(const std::string& kind) {
  return "Failed to connect to the " + kind + ". IP Address is invalid.";
}

// The version to pass is the lowest firmware that has the method, not the one the device runs.
std::string firmwareTooOldMessage(const Version& version) {
  return "This method cannot be used with this device. Only firmware " + versionText(version) +
         " and above supports this method. Please upgrade the device firmware.";
}

// sdkVersion is the newest SDK that still takes the model, not the running one, since the text
// offers it "or below".
std::string unsupportedModelMessage(const std::string& sdkVersion) {
  return "This model of device is not supported by the current version of Orbisk SDK.\nPlease "
         "access Vantrel Download Center and obtain Orbisk SDK " +
         sdkVersion + " or below.";
}

std::string getValueFailedMessage(const std::string& name) {
  return "Failed to get the value for the parameter " + name + ".";
}

// The value comes before the name; both are strings, so swapped arguments would still compile.
std::string setValueFailedMessage(const std::string& value, const std::string& name) {
  return "Failed to set the value to " + value + " for the parameter " + name + ".";
}

std::string parameterNotFoundMessage() {
  return "Parameter not found, please check the input parameter name.";
}

std::string parameterUnavailableMessage(const std::string& name) {
  return "This parameter " + name +
         " is unavailable under the current parameter settings. Please refer to the parameter "
         "description in the API reference documentation for more information.";
}

std::string parameterReadOnlyMessage(const std::string& name) {
  return "The parameter " + name + " is read only";
}

std::string parameterTypeMismatchMessage(const std::string& name) {
  return "The called method cannot be used with the parameter " + name +
         ". Please check if the called method and the data type of the parameter match.";
}

std::string virtualDeviceMessage() { return "Operation is not supported on a virtual device."; }

std::string eventRegistrationFailedPrefix(const std::string& eventText) {
  return "Failed to register the callback function for the following event: " + eventText + ".\n";
}

ErrorStatus emptyEventCallbackStatus(const std::string& eventText) {
  return ErrorStatus(ErrorStatus::STATUS_EMPTY_CALLBACK,
                     eventRegistrationFailedPrefix(eventText) +
                         "The callback function to be registered for this event is empty.\n"
                         "Please check the definition of the callback function.");
}

ErrorStatus eventCallbackExistsStatus(const std::string& eventText) {
  return ErrorStatus(ErrorStatus::STATUS_CALLBACK_EXISTS,
                     eventRegistrationFailedPrefix(eventText) +
                         "A callback function for this event has already been registered.\n"
                         "Please check your client program.");
}

std::string versionText(const Version& version) {
  char text[48];
  // Three 32-bit ints take at most 11 characters each with their sign, so with two dots and the
  // terminator at most 36 of the 48 bytes are used.
  std::snprintf(text, sizeof(text), "%d.%d.%d", version.major, version.minor, version.patch);
  return text;
}

bool isValidIPv4(const std::string& text) {
  // An address is at most 15 characters; refusing longer texts first keeps the regular
  // expression off arbitrarily long input.
  if (text.size() > 15) return false;
  // Built once, on the first call that gets this far. An inner octet may be 255, but in the last
  // one 25[0-4] refuses it and [1-9][0-9] takes just the 25, leaving a 5 that nothing matches. An
  // octet such as 01 fails because no alternative starts two digits with a 0.
  static const std::regex pattern(
      "(25[0-4]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[1-9])\\."
      "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])\\."
      "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])\\."
      "(25[0-4]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[1-9])",
      std::regex::ECMAScript);
  // The whole text has to match, so a space or a port after the address makes it fail.
  return std::regex_match(text, pattern);
}

std::string apiVersion() { return "2.4.1"; }

// Returns the first match wherever it stands in the stamp; only the digits and hyphens are
// checked, not the range of month or day.
std::string dateInStamp(const std::string& stamp) {
  static const std::regex pattern("(\\d{4}-\\d{2}-\\d{2})", std::regex::ECMAScript);
  std::smatch match;
  if (std::regex_search(stamp, match, pattern)) return match[1].str();
  return std::string();
}

std::string buildDate() { return dateInStamp(ORBISK_BUILD_STAMP); }

std::string getApiVersionInfo() {
  return "Orbisk API V" + apiVersion() + " " + buildDate() +
         ". Copyright (c) Vantrel. All rights reserved.";
}

}  // namespace orbisk
}  // namespace vantrel
