#pragma once

// The enumerations of the older interface's laser-profiler settings. Each travels to the
// device as its integer value; the device decides which values it accepts.
//
// Thread safety: plain values.

namespace vantrel {
namespace api {

enum class CaptureMode : int { DEPTH = 0, INTENSITY = 1, DEPTH_AND_INTENSITY = 2 };
enum class TriggerSource : int { SOFTWARE = 0, EXTERNAL = 1, ENCODER = 2 };
enum class EncoderMultiplier : int { X1 = 1, X2 = 2, X4 = 4 };
enum class EncoderTriggerMode : int { BOTH_DIRECTIONS = 0, FORWARD = 1, BACKWARD = 2 };
enum class FilterType : int { NONE = 0, MEAN = 1, MEDIAN = 2 };
enum class MeanFilterWindow : int { WINDOW_2 = 2, WINDOW_4 = 4, WINDOW_8 = 8, WINDOW_16 = 16 };
enum class MedianFilterWindow : int { WINDOW_3 = 3, WINDOW_5 = 5, WINDOW_7 = 7, WINDOW_9 = 9 };
enum class ProfileStrategy : int { STRONGEST = 0, NEAREST = 1, FARTHEST = 2 };
enum class ROIMode : int { OFF = 0, NARROW = 1 };
enum class ImageAnalogGain : int { GAIN_1 = 0, GAIN_2 = 1, GAIN_4 = 2 };
enum class ImageAnalogGainFor4130 : int { GAIN_1 = 0, GAIN_1_5 = 1, GAIN_2 = 2, GAIN_4 = 3 };
enum class ExposureMode : int { TIMED = 0, HDR_DUAL_SLOPE = 1, HDR_TRIPLE_SLOPE = 2 };

}  // namespace api
}  // namespace vantrel
