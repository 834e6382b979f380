#pragma once

// The camera settings of the older interface that take more than one plain property: regions
// checked against the image size, the depth range, the 3D exposure times, the 2D HDR exposure
// sequence (a text on the device), the laser and ZUL settings, and the two status reads.
//
// Thread safety: as OrbiskDeviceImpl.

#include <string>
#include <vector>

#include "legacy/OrbiskDeviceImpl.h"
#include "orbisk/legacy/CameraSettings.h"

namespace vantrel {
namespace api {

// The device text of an HDR exposure sequence ("0.1ms,12.5ms") and back.
std::vector<double> parseExposureSequenceText(const std::string& text);
std::string formatExposureSequenceText(const std::vector<double>& sequence);

// The frame range of a laser from the device's amplitude and offset, and back.
void frameRangeFromLaser(int amplitude, int offset, int& start, int& end);
int laserOffsetFromFrameRange(int start, int end);

ErrorStatus fetchResolution(OrbiskDeviceImpl& device, DeviceResolution& resolution);
ErrorStatus fetchTemperature(OrbiskDeviceImpl& device, DeviceTemperature& temperature);

ErrorStatus readRoi(OrbiskDeviceImpl& device, const std::string& key, ROI& roi);
ErrorStatus writeScan2DRoi(OrbiskDeviceImpl& device, const ROI& roi);
ErrorStatus writeScan3DRoi(OrbiskDeviceImpl& device, const ROI& roi);

ErrorStatus readDepthRange(OrbiskDeviceImpl& device, DepthRange& range);
ErrorStatus writeDepthRange(OrbiskDeviceImpl& device, const DepthRange& range);

ErrorStatus readScan3DExposure(OrbiskDeviceImpl& device, std::vector<double>& times);
ErrorStatus writeScan3DExposure(OrbiskDeviceImpl& device, const std::vector<double>& times);

ErrorStatus readScan2DHdrSequence(OrbiskDeviceImpl& device, std::vector<double>& sequence);
ErrorStatus writeScan2DHdrSequence(OrbiskDeviceImpl& device, const std::vector<double>& sequence);

ErrorStatus writeScan2DExposureMode(OrbiskDeviceImpl& device, int mode);

ErrorStatus readLaserSettings(OrbiskDeviceImpl& device, LaserSettings& settings);
ErrorStatus writeLaserSettings(OrbiskDeviceImpl& device, const LaserSettings& settings);

ErrorStatus readZulSettings(OrbiskDeviceImpl& device, ZulSettings& settings);
ErrorStatus writeZulSettings(OrbiskDeviceImpl& device, const ZulSettings& settings);

}  // namespace api
}  // namespace vantrel
