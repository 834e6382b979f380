#pragma once

// Status texts shared by every device-facing part of the library, the device-kind phrases that
// go into them, the IPv4 address check applied before every connect, and the version texts.

#include <string>

#include "orbisk/Common.h"

namespace vantrel {
namespace orbisk {

// Device-kind phrases.
inline constexpr char kDeviceKindDevice[] = "device";
inline constexpr char kDeviceKindCamera[] = "Orbisk Industrial 3D Camera";
inline constexpr char kDeviceKindProfiler[] = "Orbisk Industrial 3D Laser Profiler";

// Texts of the transport failures.
inline constexpr char kDisconnectedMessage[] =
    "Device is disconnected, please check the device status.";
inline constexpr char kTimedOutMessage[] = "Command execution timed out.";
inline constexpr char kMessageParseErrorPrefix[] =
    "The following error was encountered when parsing the message from the device: ";
inline constexpr char kResponseParseErrorPrefix[] =
    "The following error was encountered when parsing the response from the device: ";
// Reasons that follow the parse-error prefixes: a reply too short for its JSON text (as a
// substring step reports it), and one whose JSON is not an object.
inline constexpr char kShortReplyReason[] = "invalid string position";
inline constexpr char kNotAnObjectReason[] = "the reply is not a JSON object";
// The text of every malformed binary reply, and -6 with it.
inline constexpr char kUnexpectedResponseMessage[] =
    "The format or size of the response from the server is unexpected. Please check your network "
    "connection.";
ErrorStatus unexpectedResponseStatus();
// The text of an operation that needed a background thread of its own and got none from the
// system (a connect, a callback registration), and -6 with it.
inline constexpr char kThreadStartFailedMessage[] =
    "The library could not start its background thread: the system refused to create a thread.";
ErrorStatus threadStartFailedStatus();

std::string invalidDeviceMessage(const std::string& kind);
std::string cannotConnectMessage();
std::string connectFailedMessage(const std::string& kind, const std::string& reason);
std::string invalidIpMessage(const std::string& kind);
std::string firmwareTooOldMessage(const Version& version);
std::string unsupportedModelMessage(const std::string& sdkVersion);
std::string getValueFailedMessage(const std::string& name);
std::string setValueFailedMessage(const std::string& value, const std::string& name);
std::string parameterNotFoundMessage();
std::string parameterUnavailableMessage(const std::string& name);
std::string parameterReadOnlyMessage(const std::string& name);
std::string parameterTypeMismatchMessage(const std::string& name);
std::string virtualDeviceMessage();

// The refusals of an event callback registration; eventText is the event's number as text.
// "Failed to register the callback function for the following event: <eventText>.\n".
std::string eventRegistrationFailedPrefix(const std::string& eventText);
// -14: the callback to register is empty.
ErrorStatus emptyEventCallbackStatus(const std::string& eventText);
// -18: the event already has a callback.
ErrorStatus eventCallbackExistsStatus(const std::string& eventText);

// "major.minor.patch" in decimal.
std::string versionText(const Version& version);

// Four decimal octets without leading zeros; the first and last from 1 to 254.
bool isValidIPv4(const std::string& text);

// "2.4.1".
std::string apiVersion();
// The yyyy-mm-dd date of the build stamp, or "" when the stamp holds none.
std::string buildDate();
// The date found in an arbitrary stamp text; buildDate() applies it to the library's stamp.
std::string dateInStamp(const std::string& stamp);

}  // namespace orbisk
}  // namespace vantrel
