#pragma once

// Descriptions of cameras and laser profilers, as found by discovery or read at connect.
//
// Thread safety: plain values.

#include <cstdint>
#include <string>

#include "orbisk/Common.h"

namespace vantrel {
namespace orbisk {

// A camera's description. platform: 0 neither Linux nor ARM, 1 Linux or ARM, 2 the same on
// Ubuntu 18, 3 Xavier, 4 RK3399, 6 RK3588.
struct ORBISK_API CameraInfo {
  std::string model;
  std::string serialNumber;
  int32_t platform = 0;
  Version hardwareVersion;
  Version firmwareVersion;
  std::string ipAddress;
  std::string subnetMask = "255.255.255.0";
  int32_t ipStatusType = 0;
  uint16_t port = 0;
};

// A laser profiler's description.
struct ORBISK_API ProfilerInfo {
  std::string model;
  std::string serialNumber;
  std::string controllerSerialNumber;
  Version hardwareVersion;
  Version firmwareVersion;
  std::string ipAddress;
  std::string subnetMask = "255.255.255.0";
  int32_t ipStatusType = 0;
  uint16_t port = 0;
};

}  // namespace orbisk
}  // namespace vantrel
