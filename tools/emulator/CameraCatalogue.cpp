/*
 * Builds the table of the camera's settings and derives both the parameter store and the help text
 * from it, so a setting added to catalogueRows() shows up in both. The transformation entries come
 * from a function of their own, whose result the table appends. The user sets refer to the table's
 * keys by name and to enumeration options by index, so renaming a key or reordering options has to
 * be carried over to them.
 */
#include "emulator/CameraCatalogue.h"

#include <initializer_list>
#include <sstream>

#include "link/ProtocolVocabulary.h"

namespace orbisk_emulator {
namespace {

namespace vocab = vantrel::orbisk::vocab;

// The default region is also the largest: for 1280 x 1024 it starts at 0, 0 with that width and
// height, and Max gets 1280, then 1024.
Json::Value roiEntry(int width, int height) {
  Json::Value roi(Json::objectValue);
  roi[vocab::kX] = 0;
  roi[vocab::kY] = 0;
  roi[vocab::kWidth] = width;
  roi[vocab::kHeight] = height;
  Json::Value e = valueParameterEntry("ROI", roi);
  e[vocab::kMax].append(width);
  e[vocab::kMax].append(height);
  e[vocab::kUnit] = "";
  return e;
}

Json::Value hdrSequenceEntry(const char* value) {
  Json::Value e = numberParameterEntry("FloatArray", 0.1, 999, 0.1, "ms", value);
  e[vocab::kMaxSize] = 5;
  return e;
}

struct Row {
  const char* group;  // for the help text
  std::string key;
  Json::Value entry;  // with the default "Value"
};

// Enumeration values are indices into the list of names, so ProjectorPowerLevel 1 is Normal, and
// inserting a name shifts those after it. Rows of one group have to stay together, since
// describeKeysByGroup() starts a new line at each change of group.
std::vector<Row> catalogueRows(int width, int height) {
  const std::initializer_list<const char*> strengths = {"Off", "Weak", "Normal", "Strong"};
  const char* processing = "point-cloud processing";
  const char* projector = "projector";
  const char* scan2D = "2D scanning";
  const char* scan3D = "3D scanning";
  const char* transformation = "coordinate transformation";
  std::vector<Row> rows = {
      {processing, "PointCloudSurfaceSmoothing", enumParameterEntry(strengths, 2)},
      {processing, "PointCloudNoiseRemoval", enumParameterEntry(strengths, 2)},
      {processing, "PointCloudOutlierRemoval", enumParameterEntry(strengths, 1)},
      {processing, "PointCloudGapFilling", enumParameterEntry(strengths, 2)},
      {processing, "EnableDistortionCorrection", valueParameterEntry("Bool", false)},
      {processing, "DistortionCorrection", intParameterEntry(1, 10, "", 5)},
      {processing, "PointCloudEdgePreservation",
       enumParameterEntry({"Sharp", "Normal", "Smooth"}, 1)},
      {processing, "FringeContrastThreshold", intParameterEntry(1, 100, "", 3)},
      {processing, "FringeMinThreshold", intParameterEntry(1, 100, "", 15)},

      {projector, "ProjectorPowerLevel", enumParameterEntry({"High", "Normal", "Low"}, 1)},
      {projector, "ProjectorFringeCodingMode", enumParameterEntry({"Fast", "Accurate"}, 1)},
      {projector, "AntiFlickerMode", enumParameterEntry({"Off", "AC50Hz", "AC60Hz"}, 0)},

      // Exposure mode 3 (flash) with flash acquisition mode 1 (fast) makes a combined capture
      // take the 3D data first.
      {scan2D, "Scan2DExposureMode", enumParameterEntry({"Timed", "Auto", "HDR", "Flash"}, 0)},
      {scan2D, "Scan2DExposureTime", numberParameterEntry("Float", 0.1, 999, 0.1, "ms", 20.0)},
      {scan2D, "Scan2DToneMappingEnable", valueParameterEntry("Bool", false)},
      {scan2D, "Scan2DROI", roiEntry(width, height)},
      // Exchanged as one text of up to five times, each within the limits of
      // Scan2DExposureTime (the user-set loader gives the parameter those limits itself).
      {scan2D, "Scan2DHDRExposureSequence", hdrSequenceEntry("5ms,10ms,20ms")},
      {scan2D, "Scan2DSharpenFactor", numberParameterEntry("Float", 0, 1, 0.01, "", 0.0)},
      {scan2D, "Scan2DExpectedGrayValue", intParameterEntry(0, 255, "", 100)},
      {scan2D, "Scan2DPatternRoleExposureMode", enumParameterEntry({"Timed", "Flash"}, 0)},
      {scan2D, "Scan2DPatternRoleExposureTime",
       numberParameterEntry("Float", 0.1, 999, 0.1, "ms", 20.0)},
      {scan2D, "Scan2DFlashAcquisitionMode", enumParameterEntry({"Responsive", "Fast"}, 1)},
      {scan2D, "Scan2DFlashExposureTime", numberParameterEntry("Float", 0.1, 999, 0.1, "ms", 10.0)},

      {scan3D, "Scan3DExposureCount", intParameterEntry(1, 3, "", 1)},
      {scan3D, "Scan3DExposureTime", numberParameterEntry("Float", 0.1, 99, 0.1, "ms", 8.0)},
      {scan3D, "Scan3DExposureTime2", numberParameterEntry("Float", 0.1, 99, 0.1, "ms", 16.0)},
      {scan3D, "Scan3DExposureTime3", numberParameterEntry("Float", 0.1, 99, 0.1, "ms", 32.0)},
      {scan3D, "Scan3DGain", numberParameterEntry("Float", 0, 16, 0.1, "dB", 0.0)},
      {scan3D, "Scan3DROI", roiEntry(width, height)},
      {scan3D, "DepthLowerLimit", intParameterEntry(1, 3000, "mm", 300)},
      {scan3D, "DepthUpperLimit", intParameterEntry(1, 3000, "mm", 2500)},
  };
  for (auto& [key, entry] : transformationKeyEntries()) {
    rows.push_back({transformation, key, entry});
  }
  return rows;
}

}  // namespace

ParameterStore cameraCatalogue(int width, int height) {
  ParameterStore store;
  for (const Row& row : catalogueRows(width, height)) store.setInfo(row.key, row.entry);
  return store;
}

// Each set holds only what differs from the catalogue, so Default is empty. In Bright,
// ProjectorPowerLevel 0 is High where the catalogue has 1, Normal; in Fast, smoothing 0 is Off.
// Bright raises the exposure count to 2 and gives the first two times, 20 and 40 ms.
std::vector<CatalogueUserSet> cameraUserSets() {
  Json::Value bright(Json::objectValue);
  bright["Scan2DExposureTime"] = 40.0;
  bright["ProjectorPowerLevel"] = 0;
  bright["Scan3DExposureCount"] = 2;
  bright["Scan3DExposureTime"] = 20.0;
  bright["Scan3DExposureTime2"] = 40.0;
  bright["Scan3DGain"] = 6.0;
  Json::Value fast(Json::objectValue);
  fast["Scan2DExposureTime"] = 10.0;
  fast["ProjectorFringeCodingMode"] = 0;
  fast["Scan3DExposureTime"] = 4.0;
  fast["PointCloudSurfaceSmoothing"] = 0;
  return {{"Default", Json::Value(Json::objectValue)}, {"Bright", bright}, {"Fast", fast}};
}

std::vector<std::pair<std::string, Json::Value>> transformationKeyEntries() {
  std::vector<std::pair<std::string, Json::Value>> entries;
  // A single loop over the axes would interleave the keys (RotationX, TranslationX, RotationY) and
  // break the promised order.
  for (const char* axis : {"X", "Y", "Z"}) {
    entries.emplace_back(std::string("GenicamScan3dTransformValueRotation") + axis,
                         numberParameterEntry("Float", -180, 180, 0.01, "deg", 0.0));
  }
  for (const char* axis : {"X", "Y", "Z"}) {
    entries.emplace_back(std::string("GenicamScan3dTransformValueTranslation") + axis,
                         numberParameterEntry("Float", -5000, 5000, 0.01, "mm", 0.0));
  }
  return entries;
}

std::string describeCameraCatalogue() {
  std::vector<std::pair<std::string, std::string>> keys;
  // Only groups and keys are used here, so the image size does not matter.
  for (const Row& row : catalogueRows(1, 1)) keys.emplace_back(row.group, row.key);
  return describeKeysByGroup(keys);
}

// Collects one output line at a time and writes it out when the group changes or the next key does
// not fit.
std::string describeKeysByGroup(const std::vector<std::pair<std::string, std::string>>& keys) {
  constexpr size_t kWidth = 99;
  std::ostringstream text;
  std::string line;
  std::string group;
  for (const auto& [rowGroup, key] : keys) {
    if (rowGroup != group) {
      if (!line.empty()) text << line << "\n";
      group = rowGroup;
      line = "  " + group + ":";
    }
    // The 1 is the space before the key: a line of 90 characters takes an 8-character key (99) but
    // wraps before a 9-character one (100). Keys are not split, so an overlong one still goes out
    // whole.
    if (line.size() + 1 + key.size() > kWidth) {
      text << line << "\n";
      // With the space before each key this indents a continuation by four, deeper than the two
      // before a group name.
      line = "   ";
    }
    line += " " + key;
  }
  // The last line is still pending here; an empty list yields just a newline.
  text << line << "\n";
  return text.str();
}

}  // namespace orbisk_emulator
