/*
 * Builds a catalogue of compile-time parameter descriptors and holds no values: the current
 * settings live in the profiler's user set and are reached with these keys. The namespaces only
 * sort the entries for the reader, since the device key carries no group prefix. The kind given to
 * an entry has to suit the typed access used on it, as with XAxisResolution, a Float read through
 * getFloatValue. Several entries also steer the library itself: DataPointsPerProfile fixes the
 * width a polled batch must have, ScanLineCount the rows of a callback batch, and the two
 * retrieval time-outs how long a retrieval may take.
 */
#pragma once

// The settings of laser profilers, by group. Each class names the device key of one parameter,
// its help text and its kind; pass `Group::Class::name` to a user set to reach the parameter.

#include "orbisk/ParameterDefinition.h"

namespace vantrel {
namespace orbisk {

namespace profile_extraction {
// The limits of this group exclude only what lies beyond them: with MinGrayscaleValue at 50, a
// pixel of 49 is ignored and one of 50 still counts. Minimum and maximum are separate parameters,
// and nothing here ties one to the other, so keep each pair in order when changing either. As
// connect refuses firmware older than 2.2.0, the two spot-intensity limits matter only on
// connected devices running 2.2.0 to 2.2.1.
ORBISK_PARAMETER(MinGrayscaleValue, "MinGrayscaleValue", Int,
                 "Pixels whose grayscale value is below this value are ignored when the laser "
                 "line is extracted.\nIncrease it to suppress dark noise; decrease it to "
                 "extract dim laser lines.")
ORBISK_PARAMETER(MinSpotIntensity, "MinSpotIntensity", Int,
                 "This parameter is only effective for firmware 2.2.1 and below.For firmware "
                 "2.3.0 and above, adjustment of this parameter does not take effect.\nLaser "
                 "spots whose peak intensity is below this value are discarded.")
ORBISK_PARAMETER(MaxSpotIntensity, "MaxSpotIntensity", Int,
                 "This parameter is only effective for firmware 2.2.1 and below.For firmware "
                 "2.3.0 and above, adjustment of this parameter does not take effect.\nLaser "
                 "spots whose peak intensity is above this value are discarded.")
ORBISK_PARAMETER(MinLaserLineWidth, "MinLaserLineWidth", Int,
                 "Laser lines narrower than this width (in pixels) are discarded.")
ORBISK_PARAMETER(MaxLaserLineWidth, "MaxLaserLineWidth", Int,
                 "Laser lines wider than this width (in pixels) are discarded.")
ORBISK_PARAMETER(SpotSelection, "SpotSelection", Enum,
                 "Select which laser spot is kept when a column holds several:\n* \"Strongest\": "
                 "the spot of the highest intensity.\n* \"Nearest\": the spot closest to the "
                 "sensor.\n* \"Farthest\": the spot farthest from the sensor.")
ORBISK_PARAMETER(BrightnessAdjustment, "BrightnessAdjustment", Enum,
                 "Adjust the brightness of the laser line image before the profile is "
                 "extracted.")
ORBISK_PARAMETER(MinSharpness, "MinSharpness", Int,
                 "Laser spots whose edges are less sharp than this value are discarded.")
ORBISK_PARAMETER(EdgeSelection, "EdgeSelection", Enum,
                 "Select which edge of the laser line gives the position of a profile point.")
}  // namespace profile_extraction

namespace profile_processing {
// Filter decides which window size counts: with "Median" selected, MeanFilterWindowSize has no
// influence, and with "None" neither has. Both window sizes are of kind Enum, so they take one of
// a fixed set of choices rather than a free number. GapFilling is an inclusive limit: at 5, a run
// of 5 missing points is interpolated and a run of 6 is left missing.
ORBISK_PARAMETER(Filter, "Filter", Enum,
                 "Select the filter applied to the profile:\n* \"None\": no filtering.\n* "
                 "\"Mean\": mean filter, window set by \"MeanFilterWindowSize\".\n* \"Median\": "
                 "median filter, window set by \"MedianFilterWindowSize\".")
ORBISK_PARAMETER(MeanFilterWindowSize, "MeanFilterWindowSize", Enum,
                 "The window size of the mean filter, in data points.")
ORBISK_PARAMETER(MedianFilterWindowSize, "MedianFilterWindowSize", Enum,
                 "The window size of the median filter, in data points.")
ORBISK_PARAMETER(GapFilling, "GapFilling", Int,
                 "The largest number of missing data points in a profile that is filled by "
                 "interpolation.")
ORBISK_PARAMETER(GapFillingEdgePreservation, "GapFillingEdgePreservation", Int,
                 "How strongly edges are preserved when gaps in the profile are filled.")
ORBISK_PARAMETER(Resampling, "Resampling", Enum,
                 "Resample the profile to equally spaced data points along the X-axis.")
ORBISK_PARAMETER(ResamplingEdgePreservation, "ResamplingEdgePreservation", Int,
                 "How strongly edges are preserved when the profile is resampled.")
}  // namespace profile_processing

namespace filters {
// Noise removal and blind-spot filtering run in the library on callback batches before the
// callback is called; a polled batch never passes through them, so the same settings can give
// different depths in the two modes. A failure there reaches the callback as status -16. The
// identifier BlindSpotFilteringMeasureAngle differs from its device key, which ends in "Degree"; a
// lookup by string needs the key.
ORBISK_PARAMETER(EnableNoiseRemoval, "EnableNoiseRemoval", Bool,
                 "Remove isolated noise points from the profiles on the computer.")
ORBISK_PARAMETER(NoiseRemovalIntensity, "NoiseRemovalIntensity", Enum,
                 "The intensity of the noise removal: the higher the intensity, the more points "
                 "are removed.")
ORBISK_PARAMETER(EnableBlindSpotFiltering, "EnableBlindSpotFiltering", Bool,
                 "Remove the false points caused by blind spots of the laser profiler.")
ORBISK_PARAMETER(NoiseRemovalSigmaCutOff, "NoiseRemovalSigmaCutOff", Float, "")
ORBISK_PARAMETER(BlindSpotFilteringLevel, "BlindSpotFilteringLevel", Enum, "")
ORBISK_PARAMETER(BlindSpotFilteringInterval, "BlindSpotFilteringInterval", Float, "")
ORBISK_PARAMETER(BlindSpotFilteringMoveDirection, "BlindSpotFilteringMoveDirection", Enum, "")
ORBISK_PARAMETER(BlindSpotFilteringMeasureAngle, "BlindSpotFilteringMeasureAngleDegree", Float, "")
}  // namespace filters

namespace profile_alignment {
// Alignment belongs to the same callback-only post-processing as the filters. It relates the rows
// of one batch to each other, so it has no bearing on a row taken alone. Each axis has a switch of
// its own. The ROI lists are of kind RoiArray, unlike the single ProfileRoi of roi::ROI, so the
// two cannot be handled as the same kind of value.
ORBISK_PARAMETER(EnableZAxisAlignment, "EnableZAxisAlignment", Bool,
                 "Align the profiles of a batch along the Z-axis to remove vibration of the "
                 "target.")
ORBISK_PARAMETER(EnableXAxisAlignment, "EnableXAxisAlignment", Bool,
                 "Align the profiles of a batch along the X-axis to remove lateral movement of "
                 "the target.")
ORBISK_PARAMETER(EnableZAxisRotateAlignment, "EnableZAxisRotateAlignment", Bool, "")
ORBISK_PARAMETER(ZAxisAlignmentFeature, "ZAxisAlignmentFeature", Enum, "")
ORBISK_PARAMETER(ZAxisAlignmentLowerLimit, "ZAxisAlignmentLowerLimit", Float, "")
ORBISK_PARAMETER(ZAxisAlignmentUpperLimit, "ZAxisAlignmentUpperLimit", Float, "")
ORBISK_PARAMETER(ZAxisAlignROIList, "ZAxisAlignROIList", RoiArray, "")
ORBISK_PARAMETER(XAxisAlignEdgeLevel, "XAxisAlignEdgeLevel", Float, "")
ORBISK_PARAMETER(XAxisAlignEdgeRange, "XAxisAlignEdgeRange", Float, "")
ORBISK_PARAMETER(XAxisAlignROIList, "XAxisAlignROIList", RoiArray, "")
}  // namespace profile_alignment

namespace brightness_settings {
// The four Hdr parameters matter only when ExposureMode is "HDR". The second proportion is
// cumulative: if an ExposureTime of 100 microseconds is to split into 80, 15 and 5, the first
// proportion stands for the share of 80 and the second for that of 95, not 15; the third phase
// gets the remainder. The second must therefore not be smaller than the first.
ORBISK_PARAMETER(ExposureMode, "ExposureMode", Enum,
                 "Select the exposure mode:\n* \"Timed\": one exposure of \"ExposureTime\".\n* "
                 "\"HDR\": one exposure split into three phases, set by "
                 "\"HdrExposureTimeProportion1\", \"HdrExposureTimeProportion2\", "
                 "\"HdrFirstThreshold\" and \"HdrSecondThreshold\".")
ORBISK_PARAMETER(ExposureTime, "ExposureTime", Int,
                 "The exposure time of the camera, in microseconds.")
ORBISK_PARAMETER(HdrExposureTimeProportion1, "HdrExposureTimeProportion1", Float,
                 "The proportion of the first phase in the HDR exposure time.")
ORBISK_PARAMETER(HdrExposureTimeProportion2, "HdrExposureTimeProportion2", Float,
                 "The proportion of the first and second phases in the HDR exposure time.")
ORBISK_PARAMETER(HdrFirstThreshold, "HdrFirstThreshold", Float,
                 "The saturation threshold of the first HDR phase.")
ORBISK_PARAMETER(HdrSecondThreshold, "HdrSecondThreshold", Float,
                 "The saturation threshold of the second HDR phase.")
ORBISK_PARAMETER(AnalogGain, "AnalogGain", Enum,
                 "The analog gain of the camera: a higher gain brightens the image and adds "
                 "noise.")
ORBISK_PARAMETER(AnalogGainFor4130, "AnalogGainFor4130", Enum,
                 "The analog gain of models with the 4130 sensor.")
ORBISK_PARAMETER(DigitalGain, "DigitalGain", Int,
                 "The digital gain of the camera: a higher gain brightens the image and adds "
                 "noise.")
ORBISK_PARAMETER(LaserPower, "LaserPower", Int, "The output power of the laser, in percent.")
}  // namespace brightness_settings

namespace roi {
// The X extent is given by centre and width, not by two edges: a centre of 10 and a width of 40
// cover -10 to 30. Changing the width alone thus moves both edges.
ORBISK_PARAMETER(ZDirectionRoi, "ZDirectionRoi", Enum,
                 "Narrow the measurement range along the Z-axis to raise the scan rate.")
ORBISK_PARAMETER(ROI, "ROI", ProfileRoi,
                 "The region of interest of the profile: the centre and width along the X-axis "
                 "and the height along the Z-axis.")
ORBISK_PARAMETER(XAxisWidth, "XAxisWidth", Float,
                 "The width of the region of interest along the X-axis.")
ORBISK_PARAMETER(XAxisCenterPosition, "XAxisCenterPosition", Float,
                 "The centre of the region of interest along the X-axis.")
ORBISK_PARAMETER(ZAxisHeight, "ZAxisHeight", Float,
                 "The height of the region of interest along the Z-axis.")
}  // namespace roi

namespace trigger_settings {
// Two triggers work in sequence: DataAcquisitionTriggerSource starts a batch, then
// LineScanTriggerSource paces its lines. At a fixed rate of 2000 Hz, 1000 lines take about 0.5 s,
// which the retrieval time-outs must leave room for. With the encoder and an interval of 4, the
// same batch spans 999 x 4 = 3996 counts, so its duration depends on the target's movement.
// MaxScanRate follows the other settings; read it again after changing them.
ORBISK_PARAMETER(DataAcquisitionTriggerSource, "DataAcquisitionTriggerSource", Enum,
                 "Select how data acquisition is triggered:\n* \"Software\": by the "
                 "application.\n* \"External\": by an external signal.")
ORBISK_PARAMETER(LineScanTriggerSource, "LineScanTriggerSource", Enum,
                 "Select how each scan line is triggered:\n* \"FixedRate\": at "
                 "\"SoftwareTriggerRate\".\n* \"Encoder\": by the encoder signal.")
ORBISK_PARAMETER(SoftwareTriggerRate, "SoftwareTriggerRate", Float,
                 "The scan rate when scan lines are triggered at a fixed rate, in Hz.")
ORBISK_PARAMETER(MaxScanRate, "MaxScanRate", Float,
                 "The highest scan rate that the current settings allow, in Hz.")
ORBISK_PARAMETER(TriggerDelay, "TriggerDelay", Int,
                 "This parameter is only effective for firmware 2.4.0 and above.\nThe delay "
                 "between a trigger signal and the start of acquisition.")
ORBISK_PARAMETER(EncoderTriggerDirection, "EncoderTriggerDirection", Enum,
                 "The direction of encoder movement that triggers scan lines.")
ORBISK_PARAMETER(EncoderTriggerSignalCountingMode, "EncoderTriggerSignalCountingMode", Enum,
                 "How the edges of the encoder signals are counted.")
ORBISK_PARAMETER(EncoderTriggerInterval, "EncoderTriggerInterval", Int,
                 "The number of encoder counts between two scan lines.")
}  // namespace trigger_settings

namespace scan_settings {
// Create a batch for polling with DataPointsPerProfile as its width, or retrieveBatchData refuses
// it with -7. 1000 lines of 2000 points make 2,000,000 points, about 10 MB at 4 bytes of depth and
// 1 of intensity each. BatchRetrievalTimeout also bounds each single request of the callback
// thread, while CallbackRetrievalTimeout covers the gathering of a whole callback batch.
ORBISK_PARAMETER(ScanLineCount, "ScanLineCount", Int,
                 "The number of scan lines (profiles) in one batch.")
ORBISK_PARAMETER(DataPointsPerProfile, "DataPointsPerProfile", Int,
                 "The number of data points in a profile.")
ORBISK_PARAMETER(ExposureDelay, "ExposureDelay", Int,
                 "This parameter is only effective for firmware 2.3.4 and below.\nThe delay "
                 "between the trigger of a scan line and its exposure.")
ORBISK_PARAMETER(CallbackRetrievalTimeout, "CallbackRetrievalTimeout", Int,
                 "The time limit for retrieving one batch through the acquisition callback, in "
                 "milliseconds.")
ORBISK_PARAMETER(BatchRetrievalTimeout, "BatchRetrievalTimeout", Int,
                 "The time limit for retrieving one batch by polling, in milliseconds.")
}  // namespace scan_settings

namespace point_cloud_resolutions {
// These turn array indices into millimetres: with steps of 0.02 and 0.05, column 500 of row 100
// lies at x = 10, y = 5. A batch does not carry them, so read them under the settings it was taken
// with. A wrong YResolution stretches the cloud along Y and leaves depths unchanged.
ORBISK_PARAMETER(XAxisResolution, "XAxisResolution", Float,
                 "The distance between neighbouring data points along the X-axis.")
ORBISK_PARAMETER(YResolution, "YResolution", Float,
                 "The distance between neighbouring profiles along the Y-axis.")
}  // namespace point_cloud_resolutions

namespace correction {
// A tilt around the Y-axis lies in the X-Z plane, so it concerns each profile on its own, unlike
// alignment, which compares profiles. Both corrections are separate from the
// "CoordinateTransformation" that getTransformationParams returns.
ORBISK_PARAMETER(TiltCorrectionAngle, "TiltCorrectionAngle", Float,
                 "Correct the tilt of the profile around the Y-axis.")
ORBISK_PARAMETER(HeightCorrectionRatio, "HeightCorrectionRatio", Float,
                 "Correct the Z values of the profile.")
}  // namespace correction

}  // namespace orbisk
}  // namespace vantrel
