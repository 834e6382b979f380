/*
 * Forwards the public camera interface to an OrbiskDeviceImpl that copies of a device share.
 * Getters run their work inside guardRead and setters inside guardWrite, while connecting and the
 * two calibration steps use guardOperation with a status code of their own. Simple settings go
 * through the typed property helpers or setCameraParam under a fixed key; structured ones go to a
 * function for that setting. Model-specific settings pass a gate first, so an unsuitable model is
 * refused before its property is read or written.
 */
#include "orbisk/legacy/OrbiskDevice.h"

#include "legacy/LegacyCameraSettings.h"
#include "legacy/LegacyDeviceDescription.h"
#include "legacy/LegacyGuard.h"
#include "legacy/LegacyHandEye.h"
#include "legacy/LegacySettingAccess.h"
#include "legacy/LegacyUserSets.h"
#include "legacy/OrbiskDeviceImpl.h"

namespace vantrel {
namespace api {

std::string getApiInformation() { return cameraApiInformation(); }

OrbiskDevice::OrbiskDevice() : impl(std::make_shared<OrbiskDeviceImpl>()) {}

// Gives up only this object's share; the implementation lives on while another copy holds it.
OrbiskDevice::~OrbiskDevice() = default;

// Copies the pointer and not the device state: both objects then work on the same connection, and
// disconnecting through one disconnects the other.
OrbiskDevice::OrbiskDevice(const OrbiskDevice& other) = default;

OrbiskDevice& OrbiskDevice::operator=(const OrbiskDevice& other) = default;

std::vector<OrbiskDeviceInfo> OrbiskDevice::enumerateOrbiskDeviceList() {
  // The return type has no room for a status, so a std::exception during the search comes out as
  // an empty list, which looks the same as finding nothing.
  try {
    return enumerateDevices();
  } catch (const std::exception&) {
    return {};
  }
}

ErrorStatus OrbiskDevice::connect(const std::string& ipAddress, int port, int timeoutMs) {
  return guardOperation(ErrorStatus::STATUS_INVALID_DEVICE,
                        [&]() { return impl->connectCamera(ipAddress, port, timeoutMs); });
}

// Uses only the address and port of info. The guard is applied by the overload it calls, so none
// is needed here.
ErrorStatus OrbiskDevice::connect(const OrbiskDeviceInfo& info, int timeoutMs) {
  return connect(info.ipAddress, info.port, timeoutMs);
}

// Returns no status and runs without a guard, unlike connect.
void OrbiskDevice::disconnect() { impl->disconnect(); }

ErrorStatus OrbiskDevice::getDeviceInfo(OrbiskDeviceInfo& info) {
  return guardRead([&]() { return impl->fetchDeviceInfo(info); });
}

ErrorStatus OrbiskDevice::getDeviceIntri(DeviceIntri& intri) {
  return guardRead([&]() { return impl->fetchDeviceIntri(intri); });
}

ErrorStatus OrbiskDevice::getDeviceResolution(DeviceResolution& resolution) {
  return guardRead([&]() { return fetchResolution(*impl, resolution); });
}

ErrorStatus OrbiskDevice::getDeviceTemperature(DeviceTemperature& temperature) {
  return guardRead([&]() { return fetchTemperature(*impl, temperature); });
}

// When the read fails, value becomes the enumerator numbered 0, so the status has to be checked
// before value is used. The received number is cast without a check against the enumerators.
ErrorStatus OrbiskDevice::getCloudEdgePreservationMode(
    PointCloudProcessingSettings::PointCloudEdgePreservation& value) {
  return guardRead([&]() { return readEnumProperty(*impl, "PointCloudEdgePreservation", value); });
}

ErrorStatus OrbiskDevice::setCloudEdgePreservationMode(
    PointCloudProcessingSettings::PointCloudEdgePreservation value) {
  return guardWrite([&]() {
    // The mode travels as a JSON integer, the form readIntProperty converts back. The key must
    // match the getter's exactly; a misspelt one would still compile.
    return impl->setCameraParam("PointCloudEdgePreservation", Json::Value(static_cast<int>(value)));
  });
}

ErrorStatus OrbiskDevice::getCloudNoiseRemovalMode(
    PointCloudProcessingSettings::PointCloudNoiseRemoval& value) {
  return guardRead([&]() { return readEnumProperty(*impl, "PointCloudNoiseRemoval", value); });
}

// No host check is made on the mode: whatever number the enum holds is passed to setCameraParam.
ErrorStatus OrbiskDevice::setCloudNoiseRemovalMode(
    PointCloudProcessingSettings::PointCloudNoiseRemoval value) {
  return guardWrite([&]() {
    return impl->setCameraParam("PointCloudNoiseRemoval", Json::Value(static_cast<int>(value)));
  });
}

// CloudOutlierFilterMode and PointCloudOutlierRemoval are two separate properties with their own
// enums, so this pair and the next are not interchangeable.
ErrorStatus OrbiskDevice::getCloudOutlierFilterMode(
    PointCloudProcessingSettings::CloudOutlierFilterMode& value) {
  return guardRead([&]() { return readEnumProperty(*impl, "CloudOutlierFilterMode", value); });
}

ErrorStatus OrbiskDevice::setCloudOutlierFilterMode(
    PointCloudProcessingSettings::CloudOutlierFilterMode value) {
  return guardWrite([&]() {
    return impl->setCameraParam("CloudOutlierFilterMode", Json::Value(static_cast<int>(value)));
  });
}

ErrorStatus OrbiskDevice::getCloudOutlierRemovalMode(
    PointCloudProcessingSettings::PointCloudOutlierRemoval& value) {
  return guardRead([&]() { return readEnumProperty(*impl, "PointCloudOutlierRemoval", value); });
}

ErrorStatus OrbiskDevice::setCloudOutlierRemovalMode(
    PointCloudProcessingSettings::PointCloudOutlierRemoval value) {
  return guardWrite([&]() {
    return impl->setCameraParam("PointCloudOutlierRemoval", Json::Value(static_cast<int>(value)));
  });
}

// Also distinct from the surface smoothing pair that follows, which uses the key
// PointCloudSurfaceSmoothing.
ErrorStatus OrbiskDevice::getCloudSmoothMode(PointCloudProcessingSettings::CloudSmoothMode& value) {
  return guardRead([&]() { return readEnumProperty(*impl, "CloudSmoothMode", value); });
}

ErrorStatus OrbiskDevice::setCloudSmoothMode(PointCloudProcessingSettings::CloudSmoothMode value) {
  return guardWrite([&]() {
    return impl->setCameraParam("CloudSmoothMode", Json::Value(static_cast<int>(value)));
  });
}

ErrorStatus OrbiskDevice::getCloudSurfaceSmoothingMode(
    PointCloudProcessingSettings::PointCloudSurfaceSmoothing& value) {
  return guardRead([&]() { return readEnumProperty(*impl, "PointCloudSurfaceSmoothing", value); });
}

ErrorStatus OrbiskDevice::setCloudSurfaceSmoothingMode(
    PointCloudProcessingSettings::PointCloudSurfaceSmoothing value) {
  return guardWrite([&]() {
    return impl->setCameraParam("PointCloudSurfaceSmoothing", Json::Value(static_cast<int>(value)));
  });
}

ErrorStatus OrbiskDevice::getFringeContrastThreshold(int& value) {
  return guardRead([&]() { return readIntProperty(*impl, "FringeContrastThreshold", value); });
}

// Outside 1 to 100 the call ends on the host with -4. The key doubles as the name in the message,
// so 0 gives "The valid FringeContrastThreshold parameter range is from 1 to 100.Please check the
// input value."
ErrorStatus OrbiskDevice::setFringeContrastThreshold(int value) {
  return guardWrite(
      [&]() { return writeIntInRange(*impl, "FringeContrastThreshold", value, 1, 100); });
}

// A failed read gives 0, a number the matching setter would refuse, since its range begins at 1.
ErrorStatus OrbiskDevice::getFringeMinThreshold(int& value) {
  return guardRead([&]() { return readIntProperty(*impl, "FringeMinThreshold", value); });
}

ErrorStatus OrbiskDevice::setFringeMinThreshold(int value) {
  return guardWrite([&]() { return writeIntInRange(*impl, "FringeMinThreshold", value, 1, 100); });
}

ErrorStatus OrbiskDevice::getScan2DExpectedGrayValue(int& value) {
  return guardRead([&]() { return readIntProperty(*impl, "Scan2DExpectedGrayValue", value); });
}

// Here 0 is a valid value, so 0 and 255 are sent while -1 and 256 are refused.
ErrorStatus OrbiskDevice::setScan2DExpectedGrayValue(int value) {
  return guardWrite(
      [&]() { return writeIntInRange(*impl, "Scan2DExpectedGrayValue", value, 0, 255); });
}

// A failed read gives 0.0, which lies below the setter's minimum of 0.1; writing it back unchecked
// would therefore be refused.
ErrorStatus OrbiskDevice::getScan2DExposureTime(double& value) {
  return guardRead([&]() { return readDoubleProperty(*impl, "Scan2DExposureTime", value); });
}

// Both ends are included: 0.1 and 999.0 are sent, 0.05 and 999.5 are refused, and so is a NaN.
ErrorStatus OrbiskDevice::setScan2DExposureTime(double value) {
  return guardWrite(
      [&]() { return writeDoubleInRange(*impl, "Scan2DExposureTime", value, 0.1, 999.0); });
}

// Since 0.0 is also a valid factor, only the status tells a failed read from a real 0.0.
ErrorStatus OrbiskDevice::getScan2DSharpenFactor(double& value) {
  return guardRead([&]() { return readDoubleProperty(*impl, "Scan2DSharpenFactor", value); });
}

ErrorStatus OrbiskDevice::setScan2DSharpenFactor(double value) {
  return guardWrite(
      [&]() { return writeDoubleInRange(*impl, "Scan2DSharpenFactor", value, 0.0, 5.0); });
}

// A failed read reports false, the same as a disabled setting, so the status decides.
ErrorStatus OrbiskDevice::getScan2DToneMappingEnable(bool& value) {
  return guardRead([&]() { return readBoolProperty(*impl, "Scan2DToneMappingEnable", value); });
}

// Sent as a JSON boolean and not as a number, unlike the enum settings.
ErrorStatus OrbiskDevice::setScan2DToneMappingEnable(bool value) {
  return guardWrite(
      [&]() { return impl->setCameraParam("Scan2DToneMappingEnable", Json::Value(value)); });
}

ErrorStatus OrbiskDevice::getScan3DGain(double& value) {
  return guardRead([&]() { return readDoubleProperty(*impl, "Scan3DGain", value); });
}

// A gain of 16.0 is still sent; 16.5 is refused with the bounds printed as 0.000000 and 16.000000.
ErrorStatus OrbiskDevice::setScan3DGain(double value) {
  return guardWrite([&]() { return writeDoubleInRange(*impl, "Scan3DGain", value, 0.0, 16.0); });
}

ErrorStatus OrbiskDevice::getProjectorAntiFlickerMode(ProjectorSettings::AntiFlickerMode& value) {
  return guardRead([&]() {
    // The gate comes first: an unsuitable model gets -5 with the gate's text, no property is read
    // and value stays as it was.
    const ErrorStatus gate = checkGetterGate(*impl, kNimraMardoGate);
    if (!succeeded(gate)) return gate;
    // The projector getters keep the caller's value when the read fails.
    ProjectorSettings::AntiFlickerMode read = value;
    // readEnumProperty overwrites its output with 0 on failure, so it works on a local copy that
    // is handed over only on success.
    const ErrorStatus status = readEnumProperty(*impl, "AntiFlickerMode", read);
    if (succeeded(status)) value = read;
    return status;
  });
}

ErrorStatus OrbiskDevice::setProjectorAntiFlickerMode(ProjectorSettings::AntiFlickerMode value) {
  return guardWrite([&]() {
    // The setter's form of the gate refuses with -4 where the getter gives -5, with the same text.
    const ErrorStatus gate = checkSetterGate(*impl, kNimraMardoGate);
    if (!succeeded(gate)) return gate;
    return impl->setCameraParam("AntiFlickerMode", Json::Value(static_cast<int>(value)));
  });
}

ErrorStatus OrbiskDevice::getProjectorFringeCodingMode(ProjectorSettings::FringeCodingMode& value) {
  return guardRead([&]() {
    // Uses the Xs gate, whose predicate differs from the anti-flicker one although the refusal
    // text is identical. Getter and setter have to name the same gate.
    const ErrorStatus gate = checkGetterGate(*impl, kNimraMardoXsGate);
    if (!succeeded(gate)) return gate;
    // The projector getters keep the caller's value when the read fails.
    ProjectorSettings::FringeCodingMode read = value;
    const ErrorStatus status = readEnumProperty(*impl, "ProjectorFringeCodingMode", read);
    if (succeeded(status)) value = read;
    return status;
  });
}

ErrorStatus OrbiskDevice::setProjectorFringeCodingMode(ProjectorSettings::FringeCodingMode value) {
  return guardWrite([&]() {
    const ErrorStatus gate = checkSetterGate(*impl, kNimraMardoXsGate);
    if (!succeeded(gate)) return gate;
    // This key has the Projector prefix; the plain FringeCodingMode key belongs to the ZUL setting
    // below.
    return impl->setCameraParam("ProjectorFringeCodingMode", Json::Value(static_cast<int>(value)));
  });
}

ErrorStatus OrbiskDevice::getProjectorPowerLevel(ProjectorSettings::PowerLevel& value) {
  return guardRead([&]() {
    // This gate also names the VELT series, so the power level is not tied to the same models as
    // the other two projector settings.
    const ErrorStatus gate = checkGetterGate(*impl, kNimraVeltMardoGate);
    if (!succeeded(gate)) return gate;
    // The projector getters keep the caller's value when the read fails.
    ProjectorSettings::PowerLevel read = value;
    const ErrorStatus status = readEnumProperty(*impl, "ProjectorPowerLevel", read);
    if (succeeded(status)) value = read;
    return status;
  });
}

ErrorStatus OrbiskDevice::setProjectorPowerLevel(ProjectorSettings::PowerLevel value) {
  return guardWrite([&]() {
    // Must stay the same gate as in the getter, or a model could read a power level that it may
    // not write.
    const ErrorStatus gate = checkSetterGate(*impl, kNimraVeltMardoGate);
    if (!succeeded(gate)) return gate;
    return impl->setCameraParam("ProjectorPowerLevel", Json::Value(static_cast<int>(value)));
  });
}

ErrorStatus OrbiskDevice::getZulCaptureMode(ZulSettings::ZulCaptureMode& value) {
  return guardRead([&]() {
    const ErrorStatus gate = checkGetterGate(*impl, kZulGate);
    if (!succeeded(gate)) return gate;
    // Reads straight into value, so unlike the projector getters a failed read replaces the
    // caller's mode with 0. A gate refusal still leaves it alone.
    return readEnumProperty(*impl, "ZulCaptureMode", value);
  });
}

ErrorStatus OrbiskDevice::setZulCaptureMode(ZulSettings::ZulCaptureMode value) {
  return guardWrite([&]() {
    const ErrorStatus gate = checkSetterGate(*impl, kZulGate);
    if (!succeeded(gate)) return gate;
    return impl->setCameraParam("ZulCaptureMode", Json::Value(static_cast<int>(value)));
  });
}

ErrorStatus OrbiskDevice::getZulFringeCodingMode(ZulSettings::ZulFringeCodingMode& value) {
  return guardRead([&]() {
    const ErrorStatus gate = checkGetterGate(*impl, kZulGate);
    if (!succeeded(gate)) return gate;
    // The enum and the key both differ from those of getProjectorFringeCodingMode, so the two
    // settings do not stand in for each other.
    return readEnumProperty(*impl, "FringeCodingMode", value);
  });
}

ErrorStatus OrbiskDevice::setZulFringeCodingMode(ZulSettings::ZulFringeCodingMode value) {
  return guardWrite([&]() {
    const ErrorStatus gate = checkSetterGate(*impl, kZulGate);
    if (!succeeded(gate)) return gate;
    return impl->setCameraParam("FringeCodingMode", Json::Value(static_cast<int>(value)));
  });
}

ErrorStatus OrbiskDevice::getScan2DExposureMode(Scanning2DSettings::Scan2DExposureMode& mode) {
  return guardRead([&]() { return readEnumProperty(*impl, "Scan2DExposureMode", mode); });
}

// Goes through a function of its own, whereas the cloud, projector and ZUL mode setters call
// setCameraParam directly.
ErrorStatus OrbiskDevice::setScan2DExposureMode(Scanning2DSettings::Scan2DExposureMode mode) {
  return guardWrite([&]() { return writeScan2DExposureMode(*impl, static_cast<int>(mode)); });
}

// Both ROI getters share readRoi and differ only in the key.
ErrorStatus OrbiskDevice::getScan2DROI(ROI& roi) {
  return guardRead([&]() { return readRoi(*impl, "Scan2DROI", roi); });
}

ErrorStatus OrbiskDevice::setScan2DROI(const ROI& roi) {
  return guardWrite([&]() { return writeScan2DRoi(*impl, roi); });
}

ErrorStatus OrbiskDevice::getScan3DROI(ROI& roi) {
  return guardRead([&]() { return readRoi(*impl, "Scan3DROI", roi); });
}

// The writers are separate for 2D and 3D, unlike the shared reader, so a change to one region's
// write does not carry over to the other.
ErrorStatus OrbiskDevice::setScan3DROI(const ROI& roi) {
  return guardWrite([&]() { return writeScan3DRoi(*impl, roi); });
}

ErrorStatus OrbiskDevice::getScan2DHDRExposureSequence(std::vector<double>& sequence) {
  return guardRead([&]() { return readScan2DHdrSequence(*impl, sequence); });
}

// sequence is a non-const reference, so callers must pass a named vector; a temporary or a const
// one does not compile. setScan3DExposure takes either.
ErrorStatus OrbiskDevice::setScan2DHDRExposureSequence(std::vector<double>& sequence) {
  return guardWrite([&]() { return writeScan2DHdrSequence(*impl, sequence); });
}

ErrorStatus OrbiskDevice::getScan3DExposure(std::vector<double>& times) {
  return guardRead([&]() { return readScan3DExposure(*impl, times); });
}

ErrorStatus OrbiskDevice::setScan3DExposure(const std::vector<double>& times) {
  return guardWrite([&]() { return writeScan3DExposure(*impl, times); });
}

ErrorStatus OrbiskDevice::getDepthRange(DepthRange& range) {
  return guardRead([&]() { return readDepthRange(*impl, range); });
}

ErrorStatus OrbiskDevice::setDepthRange(const DepthRange& range) {
  return guardWrite([&]() { return writeDepthRange(*impl, range); });
}

ErrorStatus OrbiskDevice::getZulSettings(ZulSettings& settings) {
  return guardRead([&]() { return readZulSettings(*impl, settings); });
}

// settings is taken by value, so the write works on its own copy and the caller's object cannot
// change.
ErrorStatus OrbiskDevice::setZulSettings(ZulSettings settings) {
  return guardWrite([&]() { return writeZulSettings(*impl, settings); });
}

ErrorStatus OrbiskDevice::getLaserSettings(LaserSettings& settings) {
  return guardRead([&]() { return readLaserSettings(*impl, settings); });
}

ErrorStatus OrbiskDevice::setLaserSettings(const LaserSettings& settings) {
  return guardWrite([&]() { return writeLaserSettings(*impl, settings); });
}

ErrorStatus OrbiskDevice::getAllUserSets(std::vector<std::string>& names) {
  // The api:: prefix is needed: inside the class the plain name finds this member first, and its
  // parameters do not fit the call.
  return guardRead([&]() { return api::getAllUserSets(*impl, names); });
}

ErrorStatus OrbiskDevice::getCurrentUserSet(std::string& name) {
  return guardRead([&]() { return api::getCurrentUserSet(*impl, name); });
}

ErrorStatus OrbiskDevice::setCurrentUserSet(const std::string& name) {
  return guardWrite([&]() { return api::setCurrentUserSet(*impl, name); });
}

// Success means the set was both added and selected. An empty name or one over 32 bytes is refused
// on the host, but only after the connection check, so a missing connection is reported first.
ErrorStatus OrbiskDevice::addUserSet(const std::string& name) {
  return guardWrite([&]() { return api::addUserSet(*impl, name); });
}

// The name is not checked on the host as in addUserSet. The cached profile line count is dropped
// even if the deletion fails.
ErrorStatus OrbiskDevice::deleteUserSet(const std::string& name) {
  return guardWrite([&]() { return api::deleteUserSet(*impl, name); });
}

ErrorStatus OrbiskDevice::saveAllSettingsToUserSets() {
  return guardWrite([&]() { return api::saveAllSettingsToUserSets(*impl); });
}

ErrorStatus OrbiskDevice::setBoardType(HandeyeCalibrationSettings::boardType type) {
  // The enum is passed on as its plain integer, as for the calibration type below.
  return guardWrite([&]() { return api::setBoardType(*impl, static_cast<int>(type)); });
}

ErrorStatus OrbiskDevice::setCalibrateType(HandeyeCalibrationSettings::calibrationType type) {
  return guardWrite([&]() { return api::setCalibrateType(*impl, static_cast<int>(type)); });
}

ErrorStatus OrbiskDevice::addPoseAndDetect(const std::vector<double>& pose) {
  // Names its own status code for the guard, since this step is neither a plain read nor a plain
  // write.
  return guardOperation(ErrorStatus::STATUS_PATTERN_REFUSED,
                        [&]() { return api::addPoseAndDetect(*impl, pose); });
}

ErrorStatus OrbiskDevice::calculateExtrinsics(std::string& extrinsics) {
  // Uses a different code from addPoseAndDetect, which keeps the two calibration steps apart in
  // the status.
  return guardOperation(ErrorStatus::STATUS_CALIBRATION_REFUSED,
                        [&]() { return api::calculateExtrinsics(*impl, extrinsics); });
}

}  // namespace api
}  // namespace vantrel
