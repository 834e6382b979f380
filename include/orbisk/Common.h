#pragma once

// Value types shared by the whole interface: the result of every device operation
// (ErrorStatus), sizes, regions, ranges, versions and the event record.
//
// Thread safety: these are plain values; distinct objects may be used on distinct threads
// freely, one object needs external synchronisation when it is written.

#include <cstdint>
#include <string>

#include "orbisk/Export.h"

namespace vantrel {
namespace orbisk {

// The outcome of a device operation: code 0 and an empty message on success, a negative code
// from the list below and an English message otherwise.
struct ORBISK_API ErrorStatus {
  enum ErrorCode {
    STATUS_SUCCESS = 0,                    // success; the message is empty
    STATUS_INVALID_DEVICE = -1,            // not connected, connection failed, or model refused
    STATUS_DEVICE_ERROR = -2,              // connection lost, or the device reported an error
    STATUS_NOT_SUPPORTED = -3,             // firmware too old, model without it, virtual device
    STATUS_OUT_OF_RANGE = -4,              // a value outside its range, limits or options
    STATUS_PARAMETER_ERROR = -5,           // no such parameter, other type, read only, no limits
    STATUS_DATA_ERROR = -6,                // capture or batch data malformed, empty or unusable
    STATUS_INVALID_ARGUMENT = -7,          // bad IP address, zero time-out, bad name, empty input
    STATUS_FILE_ERROR = -8,                // a file that cannot be read or written, wrong name
    STATUS_TIMEOUT = -9,                   // the device did not answer in time
    STATUS_CALIBRATION_ERROR = -10,        // the device refused a hand-eye calibration step
    STATUS_COMMAND_FAILED = -11,           // the device reported that the command failed
    STATUS_ACQUISITION_STATE_ERROR = -12,  // profile data asked for while not acquiring
    STATUS_ACQUISITION_RUNNING = -13,      // a callback registered while acquisition runs
    STATUS_EMPTY_CALLBACK = -14,           // the callback to register is empty
    STATUS_MESSAGE_PARSE_ERROR = -15,      // a reply or event message that cannot be parsed
    STATUS_POSTPROCESSING_ERROR = -16,     // host-side post-processing of a profile batch failed
    STATUS_CHANNEL_ERROR = -17,            // the device event channel could not be set up
    STATUS_CALLBACK_EXISTS = -18,          // a callback is already registered for that event
    STATUS_CHANNEL_REFUSED = -19,          // the device refused the event channel
  };

  ErrorStatus() = default;
  ErrorStatus(int code, const std::string& message) : code(code), message(message) {}

  int32_t code = STATUS_SUCCESS;
  std::string message;
};

// An image size or resolution in pixels.
struct ORBISK_API Size {
  uint64_t width = 0;
  uint64_t height = 0;
};

// A size in real units; equal when both fields differ by at most the double epsilon (absolute).
struct ORBISK_API SizeF {
  SizeF() = default;
  SizeF(double width, double height) : width(width), height(height) {}
  SizeF(const SizeF&) = default;
  SizeF(SizeF&&) = default;
  SizeF& operator=(const SizeF&) = default;
  SizeF& operator=(SizeF&&) = default;
  bool operator==(const SizeF& other) const;

  double width = 0;
  double height = 0;
};

// A rectangle of image pixels.
struct ORBISK_API ROI {
  uint32_t x = 0;
  uint32_t y = 0;
  uint64_t width = 0;
  uint64_t height = 0;
};

// The region of a laser profile: the centre of its X range, its X width and its Z height.
// Equal when all three fields differ by at most the double epsilon (absolute).
struct ORBISK_API ProfileROI {
  ProfileROI() = default;
  ProfileROI(double xAxisCenter, double width, double height)
      : xAxisCenter(xAxisCenter), width(width), height(height) {}
  ProfileROI(const ProfileROI&) = default;
  ProfileROI(ProfileROI&&) = default;
  ProfileROI& operator=(const ProfileROI&) = default;
  ProfileROI& operator=(ProfileROI&&) = default;
  bool operator==(const ProfileROI& other) const;

  double xAxisCenter = 0;
  double width = 0;
  double height = 0;
};

// A closed range of values.
template <typename T>
struct Range {
  T min{};
  T max{};
};

// A hardware or firmware version; its text form is "major.minor.patch".
struct ORBISK_API Version {
  int32_t major = 0;
  int32_t minor = 0;
  int32_t patch = 0;
};

// Handed to event callbacks. eventId 1 is a lost connection (timestamp: milliseconds since
// 1970-01-01 UTC when it was noticed, frameId 0); 36878 is a camera's device event.
struct ORBISK_API EventData {
  int32_t eventId = 0;
  int64_t timestamp = 0;
  int64_t frameId = 0;
};

}  // namespace orbisk
}  // namespace vantrel
