/*
 * Describes the settings of an emulated laser profiler as table rows and fills a ParameterStore
 * from them. catalogueRows builds the table from a profile; profilerCatalogue loads it into a
 * store and attaches profilerWriteHook, while describeProfilerCatalogue takes groups and keys from
 * the same table, so a new row reaches both. The hook runs later, when a client writes a value,
 * and ties the measuring region to its centre, width and height.
 */
#include "emulator/ProfilerCatalogue.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "link/ProtocolVocabulary.h"

namespace orbisk_emulator {
namespace {

namespace vocab = vantrel::orbisk::vocab;

// The four keys that profilerWriteHook keeps in step. The table uses the same constants, so a row
// and the hook cannot drift apart in spelling.
constexpr char kRoi[] = "ROI";
constexpr char kCentre[] = "XAxisCenterPosition";
constexpr char kWidth[] = "XAxisWidth";
constexpr char kHeight[] = "ZAxisHeight";
// The Z range of the profile, mm.
constexpr double kMeasuringHeight = 60.0;

// The entry with the device's own description of the parameter.
Json::Value described(Json::Value entry, const char* description) {
  entry[vocab::kDescription] = description;
  return entry;
}

Json::Value readOnly(Json::Value entry) {
  entry[vocab::kAccessMode] = "RO";
  return entry;
}

Json::Value roiListEntry(const std::vector<vantrel::orbisk::ROI>& areas, const char* description) {
  return described(valueParameterEntry("ROIArray", roiListValue(areas)), description);
}

// The region is given by its left edge, not its centre; profilerWriteHook converts between the
// two. It has no member for a vertical position.
Json::Value profileRoiValue(double left, double width, double height) {
  Json::Value value(Json::objectValue);
  value[vocab::kX] = left;
  value[vocab::kWidth] = width;
  value[vocab::kHeight] = height;
  return value;
}

struct Row {
  const char* group;  // for the help text
  std::string key;
  Json::Value entry;  // with the default "Value"
};

// Defaults that depend on the profile are worked out here; the others are fixed. An enumeration's
// default is an option's position counted from 0: the 1 of MeanFilterWindowSize selects "4", not a
// window of 1.
std::vector<Row> catalogueRows(const ProfilerProfile& profile) {
  // The width of a profile in mm: 1000 points 0.02 mm apart give 20. It bounds the region's width
  // and centre, so those limits follow the profile.
  const double profileWidth = profile.dataPointsPerProfile * profile.xResolution;
  // The default correction areas are worked out for a scene with the profile's own width and
  // spacings and for a batch of scanLineCount lines; the other scene settings keep their defaults.
  ProfilerSceneSettings scene;
  scene.width = profile.dataPointsPerProfile;
  scene.xResolution = profile.xResolution;
  scene.yStep = profile.yResolution;
  const SceneAlignmentAreas areas = sceneAlignmentAreas(scene, profile.scanLineCount);

  const char* extraction = "profile extraction";
  const char* processing = "profile processing";
  const char* filters = "filters";
  const char* alignment = "profile alignment";
  const char* brightness = "brightness";
  const char* roi = "region of interest";
  const char* trigger = "trigger";
  const char* scan = "scan";
  const char* resolution = "resolutions";
  const char* correction = "correction";
  const char* transformation = "coordinate transformation";
  const char* internal = "device";

  // The starting region covers the full width and height from the left edge. The hook is attached
  // after the table is loaded, so this value must already agree with the component rows below: for
  // a 20 mm profile, left 0 and width 20 match centre 10 and width 20.
  Json::Value profileRoi =
      valueParameterEntry("ProfilerROI", profileRoiValue(0, profileWidth, kMeasuringHeight));
  // A region has two sizes, so its limits are objects with one member for each, where a number
  // entry holds a single limit. The width and height rows repeat these limits; change them
  // together.
  profileRoi[vocab::kMax][vocab::kMaxWidth] = profileWidth;
  profileRoi[vocab::kMax][vocab::kMaxHeight] = kMeasuringHeight;
  profileRoi[vocab::kMin][vocab::kMinWidth] = 5.0;
  profileRoi[vocab::kMin][vocab::kMinHeight] = 5.0;
  profileRoi[vocab::kUnit] = "mm";

  // Two defaults are fitted to their entries. The blind-spot interval is in um while yResolution
  // is in mm, hence the factor 1000: 0.05 mm becomes 50. The encoder interval is raised to at
  // least 1, the entry's lower limit, for a profile whose encoder step is 0. A key may appear
  // once, because setInfo replaces an earlier entry of the same key.
  std::vector<Row> rows = {
      {extraction, "MinGrayscaleValue", intParameterEntry(0, 255, "", 50)},
      {extraction, "MinSpotIntensity", intParameterEntry(0, 1023, "", 51)},
      {extraction, "MaxSpotIntensity", intParameterEntry(0, 1023, "", 1023)},
      {extraction, "MinLaserLineWidth", intParameterEntry(1, 64, "px", 2)},
      {extraction, "MaxLaserLineWidth", intParameterEntry(1, 64, "px", 20)},
      {extraction, "SpotSelection", enumParameterEntry({"Strongest", "Nearest", "Farthest"}, 0)},
      {extraction, "BrightnessAdjustment", enumParameterEntry({"Off", "Low", "High"}, 0)},
      {extraction, "MinSharpness", intParameterEntry(0, 255, "", 0)},
      {extraction, "EdgeSelection", enumParameterEntry({"Centre", "RisingEdge", "FallingEdge"}, 0)},

      {processing, "Filter", enumParameterEntry({"None", "Mean", "Median"}, 0)},
      {processing, "MeanFilterWindowSize", enumParameterEntry({"2", "4", "8", "16", "32"}, 1)},
      {processing, "MedianFilterWindowSize", enumParameterEntry({"3", "5", "7", "9"}, 0)},
      {processing, "GapFilling", intParameterEntry(0, 128, "", 16)},
      {processing, "GapFillingEdgePreservation", intParameterEntry(1, 10, "", 5)},
      {processing, "Resampling", enumParameterEntry({"Off", "On"}, 0)},
      {processing, "ResamplingEdgePreservation", intParameterEntry(1, 10, "", 5)},

      {filters, "EnableNoiseRemoval", valueParameterEntry("Bool", false)},
      {filters, "NoiseRemovalIntensity", enumParameterEntry({"Low", "Medium", "High"}, 1)},
      {filters, "NoiseRemovalSigmaCutOff",
       described(numberParameterEntry("Float", 0.01, 10, 0.01, "mm", 0.2),
                 "Depth differences up to three times this value count as noise and are "
                 "smoothed; larger ones are kept as edges.")},
      {filters, "EnableBlindSpotFiltering", valueParameterEntry("Bool", false)},
      {filters, "BlindSpotFilteringLevel",
       described(enumParameterEntry({"Low", "Medium", "High"}, 0),
                 "How finely the profiles are searched for blind-spot points: a higher level "
                 "tests more points and takes longer.")},
      {filters, "BlindSpotFilteringInterval",
       described(numberParameterEntry("Float", 0, 10000, 1, "um", profile.yResolution * 1000),
                 "The distance between two profiles along the direction of travel.")},
      {filters, "BlindSpotFilteringMoveDirection",
       described(enumParameterEntry({"Forward", "Backward"}, 0),
                 "The direction in which the target moves through the laser line.")},
      {filters, "BlindSpotFilteringMeasureAngleDegree",
       described(numberParameterEntry("Float", 0, 90, 0.1, "deg", 30.0),
                 "The angle between the laser plane and the camera's line of sight.")},

      {alignment, "EnableZAxisAlignment", valueParameterEntry("Bool", false)},
      {alignment, "EnableXAxisAlignment", valueParameterEntry("Bool", false)},
      {alignment, "EnableZAxisRotateAlignment",
       described(valueParameterEntry("Bool", false),
                 "Also correct the tilt of the profiles in the Z-axis correction areas.")},
      {alignment, "ZAxisAlignmentFeature",
       described(enumParameterEntry({"FittedLine", "HighestPoint", "LowestPoint"}, 0),
                 "What gives the height of a profile in a Z-axis correction area.")},
      {alignment, "ZAxisAlignmentLowerLimit",
       described(numberParameterEntry("Float", -1000, 1000, 0.01, "mm", -200.0),
                 "Profiles whose height lies below this value do not set the reference line.")},
      {alignment, "ZAxisAlignmentUpperLimit",
       described(numberParameterEntry("Float", -1000, 1000, 0.01, "mm", 200.0),
                 "Profiles whose height lies above this value do not set the reference line.")},
      {alignment, "ZAxisAlignROIList",
       roiListEntry(areas.zAxis,
                    "The Z-axis correction areas: columns and rows of the batch holding a flat "
                    "surface.")},
      {alignment, "XAxisAlignEdgeLevel",
       described(numberParameterEntry("Float", 0, 1000, 0.01, "mm", 4.0),
                 "Edge height: the smallest height step that counts as the edge.")},
      {alignment, "XAxisAlignEdgeRange",
       described(numberParameterEntry("Float", 0, 100, 0.01, "", 0.1),
                 "Profiles whose edge lies farther than this many points from the reference "
                 "line are shifted.")},
      {alignment, "XAxisAlignROIList",
       roiListEntry(areas.xAxis,
                    "The X-axis correction areas: columns and rows of the batch holding one "
                    "straight edge.")},

      {brightness, "ExposureMode", enumParameterEntry({"Timed", "HDR"}, 0)},
      {brightness, "ExposureTime", intParameterEntry(10, 10000, "us", 150)},
      {brightness, "HdrExposureTimeProportion1",
       numberParameterEntry("Float", 1, 99, 0.1, "%", 60.0)},
      {brightness, "HdrExposureTimeProportion2",
       numberParameterEntry("Float", 1, 99, 0.1, "%", 90.0)},
      {brightness, "HdrFirstThreshold", numberParameterEntry("Float", 0, 100, 0.1, "%", 70.0)},
      {brightness, "HdrSecondThreshold", numberParameterEntry("Float", 0, 100, 0.1, "%", 30.0)},
      {brightness, "AnalogGain", enumParameterEntry({"1.0", "1.3", "2.0", "3.0"}, 0)},
      {brightness, "DigitalGain", intParameterEntry(0, 20, "", 0)},
      {brightness, "LaserPower", intParameterEntry(0, 100, "%", 80)},

      {roi, "ZDirectionRoi", enumParameterEntry({"Full", "Half", "Quarter"}, 0)},
      {roi, kRoi, profileRoi},
      {roi, kCentre, numberParameterEntry("Float", 0, profileWidth, 0.01, "mm", profileWidth / 2)},
      {roi, kWidth, numberParameterEntry("Float", 5, profileWidth, 0.01, "mm", profileWidth)},
      {roi, kHeight,
       numberParameterEntry("Float", 5, kMeasuringHeight, 0.01, "mm", kMeasuringHeight)},

      {trigger, "DataAcquisitionTriggerSource",
       enumParameterEntry({"Software", "External"}, profile.triggerSource)},
      {trigger, "LineScanTriggerSource", enumParameterEntry({"FixedRate", "Encoder"}, 0)},
      {trigger, "SoftwareTriggerRate",
       numberParameterEntry("Float", 10, 50000, 0.01, "Hz", profile.lineRateHz)},
      {trigger, "MaxScanRate",
       readOnly(numberParameterEntry("Float", 0, 50000, 0.01, "Hz", 50000.0))},
      {trigger, "TriggerDelay", intParameterEntry(0, 1000000, "us", 0)},
      {trigger, "EncoderTriggerDirection", enumParameterEntry({"Forward", "Backward", "Both"}, 0)},
      {trigger, "EncoderTriggerSignalCountingMode", enumParameterEntry({"1x", "2x", "4x"}, 0)},
      {trigger, "EncoderTriggerInterval",
       intParameterEntry(1, 65535, "",
                         static_cast<int>(std::max<uint32_t>(1, profile.encoderStep)))},

      {scan, "ScanLineCount", intParameterEntry(1, 100000, "", profile.scanLineCount)},
      {scan, "DataPointsPerProfile", intParameterEntry(1, 8192, "", profile.dataPointsPerProfile)},
      {scan, "ExposureDelay", intParameterEntry(0, 1000, "us", 0)},
      {scan, "CallbackRetrievalTimeout", intParameterEntry(1, 600000, "ms", 5000)},
      {scan, "BatchRetrievalTimeout",
       intParameterEntry(1, 600000, "ms", profile.batchRetrievalTimeoutMs)},

      {resolution, "XAxisResolution",
       readOnly(numberParameterEntry("Float", 0, 10, 0.0001, "mm", profile.xResolution))},
      {resolution, "YResolution",
       numberParameterEntry("Float", 0.001, 100, 0.001, "mm", profile.yResolution)},

      {correction, "TiltCorrectionAngle", numberParameterEntry("Float", -45, 45, 0.01, "deg", 0.0)},
      {correction, "HeightCorrectionRatio", numberParameterEntry("Float", 0.5, 2, 0.001, "", 1.0)},
  };
  for (auto& [key, entry] : transformationKeyEntries()) {
    rows.push_back({transformation, key, entry});
  }
  rows.push_back({internal, "ProfileOutputFormat", intParameterEntry(0, 1, "", 0)});
  return rows;
}

}  // namespace

ParameterStore profilerCatalogue(const ProfilerProfile& profile) {
  ParameterStore store;
  // setInfo moves the "Value" of the entry into the value store, which is where the hook finds the
  // other component values at a later write.
  for (const Row& row : catalogueRows(profile)) store.setInfo(row.key, row.entry);
  store.setWriteHook(profilerWriteHook);
  return store;
}

// Works on the store's copy of the values, which already holds the one just written, and checks no
// limits itself; the store does that with the result. Other keys than the four change nothing. A
// region with X 10 and Width 20 sets the centre to 10 + 20 / 2 = 20 and the width to 20.
void profilerWriteHook(const std::string& key, Json::Value& values) {
  if (key == kRoi) {
    const Json::Value& roi = values[kRoi];
    // A value that is not an object has no members to read, so the component keys keep what they
    // hold.
    if (!roi.isObject()) return;
    const double width = roi[vocab::kWidth].asDouble();
    values[kCentre] = roi[vocab::kX].asDouble() + width / 2;
    values[kWidth] = width;
    values[kHeight] = roi[vocab::kHeight].asDouble();
  } else if (key == kCentre || key == kWidth || key == kHeight) {
    // The centre stays put when the width changes, so the region grows or shrinks on both sides:
    // centre 20 and width 20 give a left edge of 10, and width 30 then moves it to 5. Centre 5
    // with width 20 gives -5, which the store refuses.
    const double width = values[kWidth].asDouble();
    values[kRoi] =
        profileRoiValue(values[kCentre].asDouble() - width / 2, width, values[kHeight].asDouble());
  }
}

// A set names just the keys it changes, so "Default" is empty. Enumerations are given by option
// value: ZDirectionRoi 1 is "Half", Filter 2 is "Median" and BlindSpotFilteringLevel 2 is "High".
std::vector<CatalogueUserSet> profilerUserSets(const ProfilerProfile& profile) {
  Json::Value fast(Json::objectValue);
  fast["ExposureTime"] = 60;
  // The entry allows 10 to 50000 Hz, so the profile's line rate has to lie between 20 and 25000 Hz
  // for both this doubled rate and the halved one below to stay within the limits.
  fast["SoftwareTriggerRate"] = profile.lineRateHz * 2;
  fast["ZDirectionRoi"] = 1;
  Json::Value fine(Json::objectValue);
  fine["ExposureTime"] = 400;
  fine["SoftwareTriggerRate"] = profile.lineRateHz / 2;
  fine["Filter"] = 2;
  fine["BlindSpotFilteringLevel"] = 2;
  return {{"Default", Json::Value(Json::objectValue)}, {"Fast", fast}, {"Fine", fine}};
}

std::string describeProfilerCatalogue() {
  std::vector<std::pair<std::string, std::string>> keys;
  // A default profile will do, because the groups and keys do not depend on the profile; just
  // values and limits do.
  for (const Row& row : catalogueRows(ProfilerProfile())) keys.emplace_back(row.group, row.key);
  return describeKeysByGroup(keys);
}

}  // namespace orbisk_emulator
