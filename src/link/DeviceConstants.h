/*
 * Defines device property names as compile-time character arrays, with no functions and no mutable
 * state. Being inline, each array is one object for the whole program however many sources include
 * the header. In the key list a constant's name is the letter k followed by its exact text, and
 * the entries stand in ASCII order, which makes a duplicate easy to spot. The arrays decay to
 * const char*, so == between two of them compares addresses, not text.
 */
#pragma once

// Device property keys: those the parameter layer reads to build the limits of the parameters
// it adds, and those of the older per-setting interface; and fixed texts shared by that
// interface.

namespace vantrel {
namespace orbisk {
namespace keys {

// The compiler checks the constant's name but not the quoted text: a wrong letter or a changed
// case still builds and simply names another key.
inline constexpr char kAnalogGain[] = "AnalogGain";
// AnalogGain is a prefix of this text, so the two must be told apart by comparing whole strings,
// not beginnings.
inline constexpr char kAnalogGainFor4130[] = "AnalogGainFor4130";
inline constexpr char kAntiFlickerMode[] = "AntiFlickerMode";
inline constexpr char kCloudOutlierFilterMode[] = "CloudOutlierFilterMode";
inline constexpr char kCloudSmoothMode[] = "CloudSmoothMode";
inline constexpr char kDepthLineNum[] = "DepthLineNum";
inline constexpr char kDepthLowerLimit[] = "DepthLowerLimit";
inline constexpr char kDepthTimeout[] = "DepthTimeout";
inline constexpr char kDepthTriggerSource[] = "DepthTriggerSource";
inline constexpr char kDepthUpperLimit[] = "DepthUpperLimit";
inline constexpr char kDigitalGain[] = "DigitalGain";
inline constexpr char kDualSlope[] = "DualSlope";
inline constexpr char kEncoderDivider[] = "EncoderDivider";
inline constexpr char kEncoderMultiplier[] = "EncoderMultiplier";
inline constexpr char kEncoderOutputMode[] = "EncoderOutputMode";
// Numbering starts at 1 here, unlike the Scan3DExposureTime keys, whose first member carries no
// number.
inline constexpr char kExposureTimeLimit1[] = "ExposureTimeLimit1";
inline constexpr char kExposureTimeLimit2[] = "ExposureTimeLimit2";
inline constexpr char kFilter[] = "Filter";
inline constexpr char kFrameRate[] = "FrameRate";
// Three keys end in FringeCodingMode: this one and those starting with Laser and Projector. They
// are different texts, so none can stand in for another.
inline constexpr char kFringeCodingMode[] = "FringeCodingMode";
inline constexpr char kFringeContrastThreshold[] = "FringeContrastThreshold";
inline constexpr char kFringeMinThreshold[] = "FringeMinThreshold";
inline constexpr char kGrayThreshold[] = "GrayThreshold";
// Written Hdr in these three keys but HDR in Scan2DHDRExposureSequence; a case-sensitive lookup
// needs each spelling exactly as it stands.
inline constexpr char kHdrExposureTime1[] = "HdrExposureTime1";
inline constexpr char kHdrExposureTime2[] = "HdrExposureTime2";
inline constexpr char kHdrExposureTime3[] = "HdrExposureTime3";
inline constexpr char kImageDataMode[] = "ImageDataMode";
inline constexpr char kLaserFrameAmplitude[] = "LaserFrameAmplitude";
inline constexpr char kLaserFrameOffset[] = "LaserFrameOffset";
inline constexpr char kLaserFramePartitionCount[] = "LaserFramePartitionCount";
inline constexpr char kLaserFringeCodingMode[] = "LaserFringeCodingMode";
inline constexpr char kLaserPowerAdjust[] = "LaserPowerAdjust";
inline constexpr char kLaserPowerLevel[] = "LaserPowerLevel";
inline constexpr char kLaserTriggerBeforeExposure[] = "LaserTriggerBeforeExposure";
inline constexpr char kMaxFillingPointCount[] = "MaxFillingPointCount";
inline constexpr char kMaxStripeIntensity[] = "MaxStripeIntensity";
inline constexpr char kMaxStripeWidth[] = "MaxStripeWidth";
inline constexpr char kMedianWindowSize[] = "MedianWindowSize";
inline constexpr char kMinStripeIntensity[] = "MinStripeIntensity";
inline constexpr char kMinStripeWidth[] = "MinStripeWidth";
inline constexpr char kPointCloudEdgePreservation[] = "PointCloudEdgePreservation";
inline constexpr char kPointCloudNoiseRemoval[] = "PointCloudNoiseRemoval";
inline constexpr char kPointCloudOutlierRemoval[] = "PointCloudOutlierRemoval";
inline constexpr char kPointCloudSurfaceSmoothing[] = "PointCloudSurfaceSmoothing";
inline constexpr char kProfileOutputFormat[] = "ProfileOutputFormat";
inline constexpr char kProjectorFringeCodingMode[] = "ProjectorFringeCodingMode";
inline constexpr char kProjectorPowerLevel[] = "ProjectorPowerLevel";
inline constexpr char kRawTimeout[] = "RawTimeout";
inline constexpr char kResolutionX[] = "ResolutionX";
inline constexpr char kScan2DExpectedGrayValue[] = "Scan2DExpectedGrayValue";
inline constexpr char kScan2DExposureMode[] = "Scan2DExposureMode";
inline constexpr char kScan2DExposureTime[] = "Scan2DExposureTime";
inline constexpr char kScan2DHDRExposureSequence[] = "Scan2DHDRExposureSequence";
inline constexpr char kScan2DROI[] = "Scan2DROI";
inline constexpr char kScan2DSharpenFactor[] = "Scan2DSharpenFactor";
inline constexpr char kScan2DToneMappingEnable[] = "Scan2DToneMappingEnable";
inline constexpr char kScan3DExposureCount[] = "Scan3DExposureCount";
// The first of three numbered keys is bare: code that builds them from an index must map 1, 2, 3
// to Scan3DExposureTime, Scan3DExposureTime2 and Scan3DExposureTime3, since no key here ends in
// Time1.
inline constexpr char kScan3DExposureTime[] = "Scan3DExposureTime";
inline constexpr char kScan3DExposureTime2[] = "Scan3DExposureTime2";
inline constexpr char kScan3DExposureTime3[] = "Scan3DExposureTime3";
inline constexpr char kScan3DGain[] = "Scan3DGain";
inline constexpr char kScan3DROI[] = "Scan3DROI";
// Distinct from Scan2DExposureMode; the list has no Scan3DExposureMode. ScanExposureTime below
// likewise differs from both the Scan2D and the Scan3D exposure time keys.
inline constexpr char kScanExposureMode[] = "ScanExposureMode";
inline constexpr char kScanExposureTime[] = "ScanExposureTime";
inline constexpr char kSmoothingWindowSize[] = "SmoothingWindowSize";
inline constexpr char kSpotSelection[] = "SpotSelection";
inline constexpr char kTripleSlope[] = "TripleSlope";
inline constexpr char kZDirectionNarrowing[] = "ZDirectionNarrowing";
inline constexpr char kZulCaptureMode[] = "ZulCaptureMode";

// The profiler detector channel read from GetDetectorTemperature.
inline constexpr char kDetectorChannelA[] = "CHANNEL_A";

// The message shared by the operations of the older per-setting interface.
inline constexpr char kLegacyInvalidDeviceMessage[] =
    "Invalid device. Please use connect() to connect to a Orbisk device.";

}  // namespace keys
}  // namespace orbisk
}  // namespace vantrel
