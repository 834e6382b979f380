#pragma once

// The settings of a camera as the older interface reads and writes them: the enumerations of
// the per-setting getters and setters (their values are the device's integers), the composite
// records (regions, depth range, laser and ZUL settings), the two status records and the
// hand-eye calibration choices.
//
// Thread safety: plain values; distinct objects may be used on distinct threads freely, one
// object needs external synchronisation when it is written.

#include <cstdint>

#include "orbisk/Export.h"

namespace vantrel {
namespace api {

struct ORBISK_API PointCloudProcessingSettings {
  enum PointCloudEdgePreservation { EDGE_SHARP = 0, EDGE_NORMAL = 1, EDGE_SMOOTH = 2 };
  enum PointCloudNoiseRemoval {
    NOISE_REMOVAL_OFF = 0,
    NOISE_REMOVAL_WEAK = 1,
    NOISE_REMOVAL_NORMAL = 2,
    NOISE_REMOVAL_STRONG = 3
  };
  enum CloudOutlierFilterMode {
    OUTLIER_FILTER_OFF = 0,
    OUTLIER_FILTER_WEAK = 1,
    OUTLIER_FILTER_NORMAL = 2
  };
  enum PointCloudOutlierRemoval {
    OUTLIER_REMOVAL_OFF = 0,
    OUTLIER_REMOVAL_WEAK = 1,
    OUTLIER_REMOVAL_NORMAL = 2,
    OUTLIER_REMOVAL_STRONG = 3
  };
  enum CloudSmoothMode { SMOOTH_OFF = 0, SMOOTH_WEAK = 1, SMOOTH_NORMAL = 2, SMOOTH_STRONG = 3 };
  enum PointCloudSurfaceSmoothing {
    SURFACE_SMOOTHING_OFF = 0,
    SURFACE_SMOOTHING_WEAK = 1,
    SURFACE_SMOOTHING_NORMAL = 2,
    SURFACE_SMOOTHING_STRONG = 3
  };
};

struct ORBISK_API ProjectorSettings {
  enum AntiFlickerMode { ANTI_FLICKER_OFF = 0, ANTI_FLICKER_AC50HZ = 1, ANTI_FLICKER_AC60HZ = 2 };
  enum FringeCodingMode { FRINGE_CODING_FAST = 0, FRINGE_CODING_ACCURATE = 1 };
  enum PowerLevel { POWER_HIGH = 0, POWER_NORMAL = 1, POWER_LOW = 2 };
};

struct ORBISK_API Scanning2DSettings {
  enum Scan2DExposureMode {
    EXPOSURE_TIMED = 0,
    EXPOSURE_AUTO = 1,
    EXPOSURE_HDR = 2,
    // Not offered by the Krantel Dovra models.
    EXPOSURE_FLASH = 3
  };
};

struct ORBISK_API ZulSettings {
  enum ZulCaptureMode { CAPTURE_MODE_FAST = 0, CAPTURE_MODE_ACCURATE = 1 };
  enum ZulFringeCodingMode { FRINGE_CODING_FAST = 0, FRINGE_CODING_ACCURATE = 1 };

  ZulCaptureMode captureMode = CAPTURE_MODE_FAST;
  ZulFringeCodingMode fringeCodingMode = FRINGE_CODING_FAST;
};

// The laser of a Krantel-family camera. The frame range is a percentage of the full scan.
struct ORBISK_API LaserSettings {
  int FringeCodingMode = 0;
  int FrameRangeStart = 0;      // 0..100
  int FrameRangeEnd = 0;        // 0..100, at least 25 above the start
  int FramePartitionCount = 0;  // 1..4
  int PowerLevel = 0;           // 50..100
};

// A rectangle of image pixels.
struct ORBISK_API ROI {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// The depth range of a capture, in millimetres.
struct ORBISK_API DepthRange {
  int32_t lower = 0;  // 1..4000
  int32_t upper = 0;  // 1..5000, above lower
};

// The sizes of the 2D image and of the depth map, in pixels.
struct ORBISK_API DeviceResolution {
  uint32_t width2D = 0;
  uint32_t height2D = 0;
  uint32_t width3D = 0;
  uint32_t height3D = 0;
};

// In degrees Celsius.
struct ORBISK_API DeviceTemperature {
  float cpuTemperature = 0;
  float lightSourceTemperature = 0;
};

struct ORBISK_API HandeyeCalibrationSettings {
  // The calibration board; the device decides which of these it knows. 10 is refused on the
  // host.
  enum boardType {
    BOARD_CGB_20 = 0,
    BOARD_CGB_35 = 1,
    BOARD_CGB_50 = 2,
    BOARD_OCS_20 = 3,
    BOARD_OCS_35 = 4,
    BOARD_OCS_50 = 5,
    BOARD_OCS_80 = 6,
    BOARD_UNKNOWN = 10
  };
  // How the camera is mounted; 2 is refused on the host.
  enum calibrationType { EYE_IN_HAND = 0, EYE_TO_HAND = 1, MOUNTING_UNKNOWN = 2 };
};

}  // namespace api
}  // namespace vantrel
