/*
 * Holds the parameter registry to a hand-written table that ties each application class to its
 * key, kind and description. The constants of the class and the registry entry are compared with
 * the table row by row, and a fixed total of 100 catches registry entries that the table lacks.
 * The other tests cover exact key lookup, the description texts, a refused second registration and
 * the two sets of names with special limits. They share one registry in the process, so no test
 * may leave it changed.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "orbisk/CameraParameters.h"
#include "orbisk/ProfilerParameters.h"
#include "parameters/ParameterRegistry.h"

namespace vantrel {
namespace orbisk {
namespace {

// A row sets what a class declares beside what the table expects. The key, description and type of
// the class are read from its constants, while expectedKey and expectedType are written by hand,
// so an accidental change to a constant shows up as a mismatch.
struct CatalogueRow {
  const char* className;  // group::Class as written by applications
  const char* classKey;   // the class's own `name` constant
  const char* classDescription;
  Parameter::Type classType;
  const char* expectedKey;
  Parameter::Type expectedType;
};

// #group "::" #cls joins into one string literal, such as "laser_setting::PowerLevel". The key and
// the kind are passed in and not taken from the class, since a row that read them from group::cls
// would compare the class with itself. The group is needed because class names repeat: PowerLevel
// is an Int in laser_setting and an Enum in projector_setting.
#define ROW(group, cls, key, kind)                                                      \
  CatalogueRow {                                                                        \
#group "::" #cls, group::cls::name, group::cls::description, group::cls::type, key, \
        Parameter::Type::kind                                                           \
  }

// A key can differ from its class name: filters::BlindSpotFilteringMeasureAngle has
// "BlindSpotFilteringMeasureAngleDegree", and scanning2d_setting::AutoExposureROI has "Scan2DROI".
// The number after a row is its position, ending at 100. A new parameter needs a row here and a
// higher total in the three checks for 100 below; a parameter registered without a row fails the
// size check of the registry.
const CatalogueRow kCatalogue[] = {
    ROW(profile_extraction, MinGrayscaleValue, "MinGrayscaleValue", Int),                    // 1
    ROW(profile_extraction, MinSpotIntensity, "MinSpotIntensity", Int),                      // 2
    ROW(profile_extraction, MaxSpotIntensity, "MaxSpotIntensity", Int),                      // 3
    ROW(profile_extraction, MinLaserLineWidth, "MinLaserLineWidth", Int),                    // 4
    ROW(profile_extraction, MaxLaserLineWidth, "MaxLaserLineWidth", Int),                    // 5
    ROW(profile_extraction, SpotSelection, "SpotSelection", Enum),                           // 6
    ROW(profile_extraction, BrightnessAdjustment, "BrightnessAdjustment", Enum),             // 7
    ROW(profile_extraction, MinSharpness, "MinSharpness", Int),                              // 8
    ROW(profile_extraction, EdgeSelection, "EdgeSelection", Enum),                           // 9
    ROW(profile_processing, Filter, "Filter", Enum),                                         // 10
    ROW(profile_processing, MeanFilterWindowSize, "MeanFilterWindowSize", Enum),             // 11
    ROW(profile_processing, MedianFilterWindowSize, "MedianFilterWindowSize", Enum),         // 12
    ROW(profile_processing, GapFilling, "GapFilling", Int),                                  // 13
    ROW(profile_processing, GapFillingEdgePreservation, "GapFillingEdgePreservation", Int),  // 14
    ROW(profile_processing, Resampling, "Resampling", Enum),                                 // 15
    ROW(profile_processing, ResamplingEdgePreservation, "ResamplingEdgePreservation", Int),  // 16
    ROW(filters, EnableNoiseRemoval, "EnableNoiseRemoval", Bool),                            // 17
    ROW(filters, NoiseRemovalIntensity, "NoiseRemovalIntensity", Enum),                      // 18
    ROW(profile_alignment, EnableZAxisAlignment, "EnableZAxisAlignment", Bool),              // 19
    ROW(profile_alignment, EnableXAxisAlignment, "EnableXAxisAlignment", Bool),              // 20
    ROW(filters, EnableBlindSpotFiltering, "EnableBlindSpotFiltering", Bool),                // 21
    ROW(profile_alignment, EnableZAxisRotateAlignment, "EnableZAxisRotateAlignment", Bool),  // 22
    ROW(profile_alignment, ZAxisAlignmentFeature, "ZAxisAlignmentFeature", Enum),            // 23
    ROW(profile_alignment, ZAxisAlignmentLowerLimit, "ZAxisAlignmentLowerLimit", Float),     // 24
    ROW(profile_alignment, ZAxisAlignmentUpperLimit, "ZAxisAlignmentUpperLimit", Float),     // 25
    ROW(profile_alignment, ZAxisAlignROIList, "ZAxisAlignROIList", RoiArray),                // 26
    ROW(profile_alignment, XAxisAlignEdgeLevel, "XAxisAlignEdgeLevel", Float),               // 27
    ROW(profile_alignment, XAxisAlignEdgeRange, "XAxisAlignEdgeRange", Float),               // 28
    ROW(profile_alignment, XAxisAlignROIList, "XAxisAlignROIList", RoiArray),                // 29
    ROW(filters, NoiseRemovalSigmaCutOff, "NoiseRemovalSigmaCutOff", Float),                 // 30
    ROW(filters, BlindSpotFilteringLevel, "BlindSpotFilteringLevel", Enum),                  // 31
    ROW(filters, BlindSpotFilteringInterval, "BlindSpotFilteringInterval", Float),           // 32
    ROW(filters, BlindSpotFilteringMoveDirection, "BlindSpotFilteringMoveDirection", Enum),  // 33
    ROW(filters, BlindSpotFilteringMeasureAngle, "BlindSpotFilteringMeasureAngleDegree",
        Float),                                                    // 34
    ROW(brightness_settings, ExposureMode, "ExposureMode", Enum),  // 35
    ROW(brightness_settings, ExposureTime, "ExposureTime", Int),   // 36
    ROW(brightness_settings, HdrExposureTimeProportion1, "HdrExposureTimeProportion1",
        Float),  // 37
    ROW(brightness_settings, HdrExposureTimeProportion2, "HdrExposureTimeProportion2",
        Float),                                                                 // 38
    ROW(brightness_settings, HdrFirstThreshold, "HdrFirstThreshold", Float),    // 39
    ROW(brightness_settings, HdrSecondThreshold, "HdrSecondThreshold", Float),  // 40
    ROW(brightness_settings, AnalogGain, "AnalogGain", Enum),                   // 41
    ROW(brightness_settings, AnalogGainFor4130, "AnalogGainFor4130", Enum),     // 42
    ROW(brightness_settings, DigitalGain, "DigitalGain", Int),                  // 43
    ROW(brightness_settings, LaserPower, "LaserPower", Int),                    // 44
    ROW(roi, ZDirectionRoi, "ZDirectionRoi", Enum),                             // 45
    ROW(roi, ROI, "ROI", ProfileRoi),                                           // 46
    ROW(roi, XAxisWidth, "XAxisWidth", Float),                                  // 47
    ROW(roi, XAxisCenterPosition, "XAxisCenterPosition", Float),                // 48
    ROW(roi, ZAxisHeight, "ZAxisHeight", Float),                                // 49
    ROW(trigger_settings, DataAcquisitionTriggerSource, "DataAcquisitionTriggerSource",
        Enum),                                                                        // 50
    ROW(trigger_settings, LineScanTriggerSource, "LineScanTriggerSource", Enum),      // 51
    ROW(trigger_settings, SoftwareTriggerRate, "SoftwareTriggerRate", Float),         // 52
    ROW(trigger_settings, MaxScanRate, "MaxScanRate", Float),                         // 53
    ROW(trigger_settings, TriggerDelay, "TriggerDelay", Int),                         // 54
    ROW(trigger_settings, EncoderTriggerDirection, "EncoderTriggerDirection", Enum),  // 55
    ROW(trigger_settings, EncoderTriggerSignalCountingMode, "EncoderTriggerSignalCountingMode",
        Enum),                                                                                 // 56
    ROW(trigger_settings, EncoderTriggerInterval, "EncoderTriggerInterval", Int),              // 57
    ROW(scan_settings, ScanLineCount, "ScanLineCount", Int),                                   // 58
    ROW(scan_settings, DataPointsPerProfile, "DataPointsPerProfile", Int),                     // 59
    ROW(scan_settings, ExposureDelay, "ExposureDelay", Int),                                   // 60
    ROW(scan_settings, CallbackRetrievalTimeout, "CallbackRetrievalTimeout", Int),             // 61
    ROW(scan_settings, BatchRetrievalTimeout, "BatchRetrievalTimeout", Int),                   // 62
    ROW(point_cloud_resolutions, XAxisResolution, "XAxisResolution", Float),                   // 63
    ROW(point_cloud_resolutions, YResolution, "YResolution", Float),                           // 64
    ROW(correction, TiltCorrectionAngle, "TiltCorrectionAngle", Float),                        // 65
    ROW(correction, HeightCorrectionRatio, "HeightCorrectionRatio", Float),                    // 66
    ROW(laser_setting, PowerLevel, "LaserPowerLevel", Int),                                    // 67
    ROW(laser_setting, FringeCodingMode, "LaserFringeCodingMode", Enum),                       // 68
    ROW(laser_setting, FrameRange, "LaserFrameRange", Range),                                  // 69
    ROW(laser_setting, FramePartitionCount, "LaserFramePartitionCount", Int),                  // 70
    ROW(laser_setting, ProcessingMode, "LaserProcessingMode", Enum),                           // 71
    ROW(pointcloud_processing_setting, SurfaceSmoothing, "PointCloudSurfaceSmoothing", Enum),  // 72
    ROW(pointcloud_processing_setting, NoiseRemoval, "PointCloudNoiseRemoval", Enum),          // 73
    ROW(pointcloud_processing_setting, OutlierRemoval, "PointCloudOutlierRemoval", Enum),      // 74
    ROW(pointcloud_processing_setting, GapFilling, "PointCloudGapFilling", Enum),              // 75
    ROW(pointcloud_processing_setting, EnableDistortionCorrection, "EnableDistortionCorrection",
        Bool),                                                                                 // 76
    ROW(pointcloud_processing_setting, DistortionCorrection, "DistortionCorrection", Int),     // 77
    ROW(pointcloud_processing_setting, EdgePreservation, "PointCloudEdgePreservation", Enum),  // 78
    ROW(pointcloud_processing_setting, FringeContrastThreshold, "FringeContrastThreshold",
        Int),                                                                                  // 79
    ROW(pointcloud_processing_setting, FringeMinThreshold, "FringeMinThreshold", Int),         // 80
    ROW(projector_setting, PowerLevel, "ProjectorPowerLevel", Enum),                           // 81
    ROW(projector_setting, FringeCodingMode, "ProjectorFringeCodingMode", Enum),               // 82
    ROW(projector_setting, AntiFlickerMode, "AntiFlickerMode", Enum),                          // 83
    ROW(scanning2d_setting, ExposureMode, "Scan2DExposureMode", Enum),                         // 84
    ROW(scanning2d_setting, ExposureTime, "Scan2DExposureTime", Float),                        // 85
    ROW(scanning2d_setting, ToneMappingEnable, "Scan2DToneMappingEnable", Bool),               // 86
    ROW(scanning2d_setting, AutoExposureROI, "Scan2DROI", Roi),                                // 87
    ROW(scanning2d_setting, HDRExposureSequence, "Scan2DHDRExposureSequence", FloatArray),     // 88
    ROW(scanning2d_setting, SharpenFactor, "Scan2DSharpenFactor", Float),                      // 89
    ROW(scanning2d_setting, ExpectedGrayValue, "Scan2DExpectedGrayValue", Int),                // 90
    ROW(scanning2d_setting, DepthSourceExposureMode, "Scan2DPatternRoleExposureMode", Enum),   // 91
    ROW(scanning2d_setting, DepthSourceExposureTime, "Scan2DPatternRoleExposureTime", Float),  // 92
    ROW(scanning2d_setting, FlashAcquisitionMode, "Scan2DFlashAcquisitionMode", Enum),         // 93
    ROW(scanning2d_setting, FlashExposureTime, "Scan2DFlashExposureTime", Float),              // 94
    ROW(scanning3d_setting, ExposureSequence, "Scan3DExposureSequence", FloatArray),           // 95
    ROW(scanning3d_setting, Gain, "Scan3DGain", Float),                                        // 96
    ROW(scanning3d_setting, ROI, "Scan3DROI", Roi),                                            // 97
    ROW(scanning3d_setting, DepthRange, "DepthRange", Range),                                  // 98
    ROW(zul_setting, CaptureMode, "ZulCaptureMode", Enum),                                     // 99
    ROW(transformation_setting, CoordinateTransformation, "CoordinateTransformation",
        FloatArray),  // 100
};

#undef ROW

// A row passes only when three sources agree: the table, the constants of the class and the
// registry entry found under the expected key.
TEST(ParameterCatalogue, EveryRowHasItsKeyTypeAndRegistryEntry) {
  // Guards the table itself. Without it, a row deleted together with its registration would only
  // show up in the registry's own total.
  ASSERT_EQ(std::size(kCatalogue), 100u);
  for (const CatalogueRow& row : kCatalogue) {
    // Adds the class name to each failure in this pass; otherwise the failures of 100 rows would
    // look alike.
    SCOPED_TRACE(row.className);
    // Compares the characters. EXPECT_EQ on two const char* would compare addresses, which may
    // differ for equal text.
    EXPECT_STREQ(row.classKey, row.expectedKey);
    EXPECT_EQ(row.classType, row.expectedType);
    const ParameterWrapperBase* entry = findParameter(row.expectedKey);
    // This stops the whole test, not just the row, so the rows after a missing entry are not
    // checked until it is registered.
    ASSERT_NE(entry, nullptr);
    const ParameterDescription description = entry->describe();
    // The entry reports its kind as an int32_t, so the enumerator is cast to compare the same
    // number.
    EXPECT_EQ(description.type, static_cast<int32_t>(row.expectedType));
    EXPECT_EQ(description.description, row.classDescription);
  }
  // The loop has found each of the 100 distinct keys, so an equal size means that the registry
  // holds nothing outside the table.
  EXPECT_EQ(parameterRegistry().size(), 100u);
}

TEST(ParameterCatalogue, OnlyThePostProcessingSettingsHaveNoDescription) {
  // These 13 keys are rows 22 to 34 of the table. For them a parameter shows the device's own
  // description, so giving one a text here would hide what the device reports.
  const std::set<std::string> expectedEmpty{"EnableZAxisRotateAlignment",
                                            "ZAxisAlignmentFeature",
                                            "ZAxisAlignmentLowerLimit",
                                            "ZAxisAlignmentUpperLimit",
                                            "ZAxisAlignROIList",
                                            "XAxisAlignEdgeLevel",
                                            "XAxisAlignEdgeRange",
                                            "XAxisAlignROIList",
                                            "NoiseRemovalSigmaCutOff",
                                            "BlindSpotFilteringLevel",
                                            "BlindSpotFilteringInterval",
                                            "BlindSpotFilteringMoveDirection",
                                            "BlindSpotFilteringMeasureAngleDegree"};
  // Collecting the empty entries from the whole registry checks both directions: a text lost from
  // another parameter adds a name to the set, and a text added to one of the 13 removes one.
  std::set<std::string> empty;
  for (const auto& entry : parameterRegistry()) {
    if (entry.second->describe().description.empty()) empty.insert(entry.first);
  }
  EXPECT_EQ(empty, expectedEmpty);
}

TEST(ParameterCatalogue, QuotedDescriptions) {
  struct Case {
    const char* key;
    std::string description;
    // When true, the text must start with the given part and go on after it; when false, it must
    // match in full.
    bool prefixOnly;
  };
  // Compared character by character, including the missing space in "below.For" and the line break
  // at the end, so tidying either place in the library text makes the two spot intensity cases
  // fail.
  const std::string lowFirmware =
      "This parameter is only effective for firmware 2.2.1 and below.For firmware 2.3.0 and "
      "above, adjustment of this parameter does not take effect.\n";
  const Case cases[] = {
      {"LaserFrameRange", "Modify the Laser's scan range.", false},
      {"DataPointsPerProfile", "The number of data points in a profile.", false},
      {"TiltCorrectionAngle", "Correct the tilt of the profile around the Y-axis.", false},
      {"HeightCorrectionRatio", "Correct the Z values of the profile.", false},
      {"ProjectorPowerLevel", "Set the brightness level of the projector.", false},
      {"CoordinateTransformation",
       "The CoordinateTransformation, which represents the transformation matrix from the camera "
       "coordinate system to a custom coordinate system. It can change the xyz values of the "
       "point cloud.",
       false},
      {"MinSpotIntensity", lowFirmware, true},
      {"MaxSpotIntensity", lowFirmware, true},
      {"TriggerDelay", "This parameter is only effective for firmware 2.4.0 and above.", true},
      {"ExposureDelay", "This parameter is only effective for firmware 2.3.4 and below.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const ParameterWrapperBase* entry = findParameter(c.key);
    // Ends the test before a null entry would be dereferenced in the next line.
    ASSERT_NE(entry, nullptr);
    const std::string text = entry->describe().description;
    if (c.prefixOnly) {
      EXPECT_EQ(text.substr(0, c.description.size()), c.description);
      // The firmware note alone is not enough. Text has to follow it, so an entry that lost its
      // real description and kept only the note fails here.
      EXPECT_GT(text.size(), c.description.size());
    } else {
      EXPECT_EQ(text, c.description);
    }
  }
}

// Keys are compared as they are, with no trimming and no change of case, so "ExposureTime " with
// its trailing space is as unknown as an empty key.
TEST(ParameterRegistryLookup, KeysAreExactAndCaseSensitive) {
  struct Case {
    const char* key;
    bool found;
  };
  // "LaserFrameAmplitude", "DepthLowerLimit" and "Scan3DExposureCount" are device keys behind a
  // composite parameter. The device knows them, but applications reach them through
  // "LaserFrameRange", "DepthRange" and "Scan3DExposureSequence", so the registry must not list
  // them. The last two cases show that the key counts and not the shorter class name.
  const Case cases[] = {
      {"ExposureTime", true},
      {"exposuretime", false},
      {"EXPOSURETIME", false},
      {"", false},
      {"ExposureTime ", false},
      {"LaserFrameAmplitude", false},
      {"DepthLowerLimit", false},
      {"Scan3DExposureCount", false},
      {"BlindSpotFilteringMeasureAngleDegree", true},
      {"BlindSpotFilteringMeasureAngle", false},
  };
  for (const Case& c : cases) {
    // The quotes in the message make an empty key or a trailing space visible.
    EXPECT_EQ(findParameter(c.key) != nullptr, c.found) << "key \"" << c.key << "\"";
  }
}

TEST(ParameterRegistryLookup, SameClassNameDifferentKeysAndKinds) {
  // The plain numbers fix the values of Parameter::Type as well: Int is 0, Float is 1, Roi is 4
  // and ProfileRoi is 8. Reordering the enumerators would pass the catalogue test, where both
  // sides use the enumerator, and fail here.
  EXPECT_EQ(findParameter(brightness_settings::ExposureTime::name)->describe().type, 0);
  EXPECT_EQ(findParameter(scanning2d_setting::ExposureTime::name)->describe().type, 1);
  EXPECT_EQ(findParameter(roi::ROI::name)->describe().type, 8);
  EXPECT_EQ(findParameter(scanning3d_setting::ROI::name)->describe().type, 4);
}

// A class whose key is already registered under another class.
class DuplicateExposureTime {
 public:
  // Taken on purpose from the existing brightness_settings::ExposureTime. The other two constants
  // differ from that class, so an entry that had been overwritten would show in its type and in
  // its text.
  static constexpr const char* name = "ExposureTime";
  static constexpr const char* description = "duplicate";
  static constexpr Parameter::Type type = Parameter::Type::Bool;
};

TEST(ParameterRegistryLookup, FirstRegistrationOfAKeyWins) {
  // The refusal is reported through the return value. Had the second class replaced the first,
  // applications asking for "ExposureTime" would get a Bool parameter in place of an Int.
  EXPECT_FALSE(registerParameter<DuplicateExposureTime>());
  const ParameterDescription description = findParameter("ExposureTime")->describe();
  EXPECT_EQ(description.type, 0);
  EXPECT_EQ(description.description, brightness_settings::ExposureTime::description);
  // The refused class must not be stored beside the first one either. The size staying at 100 also
  // lets the catalogue tests run before or after this one.
  EXPECT_EQ(parameterRegistry().size(), 100u);
}

// These sets name the parameters whose limits can depend on the state of the device, so a cached
// limit may be out of date for them. Membership is by exact key, and a wrong entry raises no error
// of its own.
TEST(ParameterNameSets, LiveArraySizeAndDynamicLimitNames) {
  // The set has a single member. That sequence starts with a count key on the device,
  // "Scan3DExposureCount", whose "Max" gives the live array size.
  EXPECT_EQ(liveArraySizeNames(), std::set<std::string>{"Scan3DExposureSequence"});
  // Eight keys, all of kind Int or Float, so each has a minimum and a maximum that can change.
  const std::set<std::string> dynamic{"SoftwareTriggerRate",        "ExposureTime",
                                      "HdrExposureTimeProportion1", "HdrExposureTimeProportion2",
                                      "MinLaserLineWidth",          "MaxLaserLineWidth",
                                      "MinSpotIntensity",           "MaxSpotIntensity"};
  // Comparing whole sets makes an added key fail just like a missing one.
  EXPECT_EQ(dynamicLimitNames(), dynamic);
  // The equality above already implies this and the next check. They spell out two keys that are
  // easy to confuse with members: the 2D exposure time is not "ExposureTime", and the 2D HDR
  // sequence maps to one device key of the same name, with no separate count to ask for.
  EXPECT_EQ(dynamicLimitNames().count("Scan2DExposureTime"), 0u);
  EXPECT_EQ(liveArraySizeNames().count("Scan2DHDRExposureSequence"), 0u);
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
