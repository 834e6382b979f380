#pragma once

// The result of every operation of the older per-setting interface (vantrel::api). It has the
// layout of vantrel::orbisk::ErrorStatus, but its codes have meanings of their own, listed
// below. There is no time-out code: a device that does not answer fails a read with -2 and a
// write with -4, as a lost connection does (the device classes say after how long).
//
// Thread safety: a plain value; distinct objects may be used on distinct threads freely, one
// object needs external synchronisation when it is written.

#include <cstdint>
#include <string>

#include "orbisk/Export.h"

namespace vantrel {
namespace api {

struct ORBISK_API ErrorStatus {
  enum ErrorCode {
    // Success; the message is empty.
    STATUS_SUCCESS = 0,
    // Not connected, a refused connect, or malformed intrinsics.
    STATUS_INVALID_DEVICE = -1,
    // A read from the device failed (getters, captures, acquisition start and stop, the light
    // indicator).
    STATUS_READ_FAILED = -2,
    // The device's firmware is older than this interface supports.
    STATUS_FIRMWARE_NOT_SUPPORTED = -3,
    // A setter's input was refused on the host (range, size, name, model), or a write to the
    // device failed.
    STATUS_WRITE_FAILED = -4,
    // A getter that the connected model does not offer.
    STATUS_MODEL_NOT_SUPPORTED = -5,
    // A capture or profile-batch reply carried the device's error text.
    STATUS_DEVICE_ERROR = -6,
    // Point cloud with a texture mask: the depth map or the mask is empty.
    STATUS_EMPTY_DATA = -7,
    // Point cloud with a texture mask: the intrinsics are unusable.
    STATUS_INVALID_INTRINSICS = -8,
    // Hand-eye pose without exactly 7 numbers.
    STATUS_INVALID_POSE = -9,
    // The device refused the hand-eye pose detection or its pattern image.
    STATUS_PATTERN_REFUSED = -10,
    // The device refused the hand-eye extrinsics calculation.
    STATUS_CALIBRATION_REFUSED = -11,
  };

  ErrorStatus() = default;
  ErrorStatus(int code, const std::string& message) : code(code), message(message) {}

  int32_t code = STATUS_SUCCESS;
  std::string message;
};

}  // namespace api
}  // namespace vantrel
