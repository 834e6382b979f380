#include "emulator/LegacyConfiguration.h"

#include <algorithm>
#include <initializer_list>

namespace orbisk_emulator {
namespace {

// The model families whose cameras have the keys beyond the common ones. The device knows its
// own hardware; these lists are the emulator's, not read from the client's model table, so that
// a test sees where the two disagree.
bool isOneOf(int modelCode, std::initializer_list<int> codes) {
  return std::find(codes.begin(), codes.end(), modelCode) != codes.end();
}
bool hasAntiFlicker(int code) { return isOneOf(code, {2, 12, 13}); }
bool hasProjectorFringeCoding(int code) { return isOneOf(code, {2, 3, 12, 13}); }
bool hasProjectorPower(int code) { return isOneOf(code, {0, 2, 3, 7, 12, 13, 14, 100, 107}); }
bool isZul(int code) { return code == 8; }
bool hasLaser(int code) { return isOneOf(code, {4, 9, 10, 11, 23, 104}); }

}  // namespace

Json::Value legacyWholeImageRegion(int width, int height) {
  Json::Value region(Json::objectValue);
  region["X"] = 0;
  region["Y"] = 0;
  region["Width"] = width;
  region["Height"] = height;
  return region;
}

Json::Value legacyCameraValues(int modelCode, int width2D, int height2D, int width3D,
                               int height3D) {
  Json::Value v(Json::objectValue);
  // Point-cloud processing, each on its middle setting.
  v["PointCloudEdgePreservation"] = 1;
  v["PointCloudNoiseRemoval"] = 2;
  v["CloudOutlierFilterMode"] = 2;
  v["PointCloudOutlierRemoval"] = 2;
  v["CloudSmoothMode"] = 2;
  v["PointCloudSurfaceSmoothing"] = 2;
  v["FringeContrastThreshold"] = 10;  // 1..100
  v["FringeMinThreshold"] = 5;        // 1..100
  // The 2D camera: timed exposure in milliseconds.
  v["Scan2DExpectedGrayValue"] = 100;  // 0..255
  v["Scan2DExposureMode"] = 0;
  v["Scan2DExposureTime"] = 20.0;  // 0.1..999
  v["Scan2DSharpenFactor"] = 1.0;  // 0..5
  v["Scan2DToneMappingEnable"] = false;
  v["Scan2DHDRExposureSequence"] = "5ms,20ms,80ms";  // 1 to 5 times of 0.1..999 ms
  v["Scan2DROI"] = legacyWholeImageRegion(width2D, height2D);
  // The 3D camera: one exposure of the three, in milliseconds.
  v["Scan3DGain"] = 1.0;          // 0..16
  v["Scan3DExposureCount"] = 1;   // 1..3
  v["Scan3DExposureTime"] = 8.0;  // each 0.1..99
  v["Scan3DExposureTime2"] = 16.0;
  v["Scan3DExposureTime3"] = 32.0;
  v["Scan3DROI"] = legacyWholeImageRegion(width3D, height3D);
  v["DepthLowerLimit"] = 300;                               // 1..4000 mm
  v["DepthUpperLimit"] = 2000;                              // 1..5000 mm, above the lower limit
  if (hasAntiFlicker(modelCode)) v["AntiFlickerMode"] = 1;  // 50 Hz mains
  if (hasProjectorFringeCoding(modelCode)) v["ProjectorFringeCodingMode"] = 0;
  if (hasProjectorPower(modelCode)) v["ProjectorPowerLevel"] = 1;  // normal
  if (isZul(modelCode)) {
    v["ZulCaptureMode"] = 1;  // accurate
    v["FringeCodingMode"] = 1;
  }
  if (hasLaser(modelCode)) {
    // Frames 5 to 95 of 100: amplitude 90 about the middle (offset 0).
    v["LaserFrameAmplitude"] = 90;
    v["LaserFrameOffset"] = 0;
    v["LaserFramePartitionCount"] = 2;  // 1..4
    v["LaserPowerLevel"] = 80;          // 50..100
    v["LaserFringeCodingMode"] = 0;
  }
  return v;
}

Json::Value legacyProfilerValues() {
  Json::Value v(Json::objectValue);
  v["ImageDataMode"] = 2;   // depth and intensity
  v["DepthLineNum"] = 50;   // small enough to arrive within the 1 s receive time-out on a busy host
  v["ResolutionX"] = 0.02;  // mm between neighbouring points of a line
  v["FrameRate"] = 1000;    // lines per second
  v["DepthTriggerSource"] = 0;  // software
  v["DepthTimeout"] = 1000;     // ms
  v["RawTimeout"] = 1000;       // ms
  v["EncoderDivider"] = 1;
  v["EncoderMultiplier"] = 1;
  v["EncoderOutputMode"] = 0;   // both directions
  v["ScanExposureMode"] = 0;    // timed
  v["ScanExposureTime"] = 100;  // us
  v["HdrExposureTime1"] = 100;
  v["HdrExposureTime2"] = 40;
  v["HdrExposureTime3"] = 10;
  // Written in place of the three times: where the first and the second end, in % of the total.
  v["ExposureTimeLimit1"] = 100.0 * 100 / 150;
  v["ExposureTimeLimit2"] = 100.0 * 140 / 150;
  v["DualSlope"] = 50;
  v["TripleSlope"] = 25;
  v["AnalogGain"] = 0;  // x1
  v["AnalogGainFor4130"] = 0;
  v["DigitalGain"] = 1;
  v["LaserPowerAdjust"] = 80;
  v["LaserTriggerBeforeExposure"] = 10;  // us
  v["Filter"] = 0;                       // none
  v["SmoothingWindowSize"] = 4;
  v["MedianWindowSize"] = 3;
  v["GrayThreshold"] = 20;
  v["MaxFillingPointCount"] = 4;
  v["MinStripeIntensity"] = 30;
  v["MaxStripeIntensity"] = 255;
  v["MinStripeWidth"] = 2;
  v["MaxStripeWidth"] = 20;
  v["SpotSelection"] = 0;  // strongest
  v["ZDirectionNarrowing"] = 0;
  v["ProfileOutputFormat"] = 0;  // the client's capture start writes 1
  return v;
}

}  // namespace orbisk_emulator
