#pragma once

// The older interface's 3D camera: one getter and one setter per device setting, the device's
// user sets and the steps of hand-eye calibration.
//
//   vantrel::api::OrbiskDevice camera;
//   vantrel::api::ErrorStatus status = camera.connect("192.168.1.20", 5577, 3000);
//   int threshold = 0;
//   if (status.code == 0) status = camera.getFringeContrastThreshold(threshold);
//
// Copies and assignments share one connection: after `a = b` both objects drive b's device,
// and the connection ends when the last object that uses it is destroyed.
//
// Thread safety: two threads may call one object (requests are serialised on its connection),
// but connect, getDeviceInfo and getDeviceIntri refresh cached values without a lock and must
// not overlap with each other. Distinct objects that do not share a connection are independent.
//
// A device that does not answer and one whose connection is lost end a call alike: this
// interface has no time-out code. A read (getters, captures) ends with -2, a write (setters,
// user-set changes, the hand-eye board and mounting) with -4, with the text "Empty response!"
// (empty for captures, whose replies are binary; the hand-eye pose and calculation keep their
// -10 and -11). A lost connection ends each request at once. A device that is there but silent
// ends it after the receive time-out: 1 s for each request of connect (which then fails with
// -1), 10 s for each request afterwards, 60 s for calculateExtrinsics. A call first waits for a
// request of another thread that is ahead of it on the connection. When the device comes back on
// its address and port (after a restart, for instance), calls work again without a new connect.
// Nothing is written back to the device, and the description and intrinsics cached at connect
// are read again only by getDeviceInfo, getDeviceIntri or a connect.

#include <memory>
#include <string>
#include <vector>

#include "orbisk/Export.h"
#include "orbisk/legacy/CameraSettings.h"
#include "orbisk/legacy/DeviceInfo.h"
#include "orbisk/legacy/ErrorStatus.h"
#include "orbisk/legacy/Frame.h"

namespace vantrel {
namespace api {

class OrbiskDeviceImpl;

// "Orbisk API V2.4.1 <build date>. " followed by the maker's notice.
ORBISK_API std::string getApiInformation();

class ORBISK_API OrbiskDevice {
 public:
  OrbiskDevice();
  ~OrbiskDevice();
  OrbiskDevice(const OrbiskDevice& other);
  OrbiskDevice& operator=(const OrbiskDevice& other);

  // The cameras and laser profilers on the local networks (one discovery round of about a
  // second). Devices without a serial identifier and virtual devices are left out.
  static std::vector<OrbiskDeviceInfo> enumerateOrbiskDeviceList();

  // Connects to the command port `port` of the camera at ipAddress; timeoutMs bounds the TCP
  // connect. Fetches the description and the intrinsics; requires firmware 2.4 or later. -1
  // "Failed to connect to the Orbisk Industrial 3D Camera. The library could not start its
  // background thread: the system refused to create a thread." when the system gives no thread
  // for the connection's heartbeat or its monitor.
  ErrorStatus connect(const std::string& ipAddress, int port, int timeoutMs);
  ErrorStatus connect(const OrbiskDeviceInfo& info, int timeoutMs);
  void disconnect();
  ErrorStatus getDeviceInfo(OrbiskDeviceInfo& info);
  ErrorStatus getDeviceIntri(DeviceIntri& intri);

  // Status.
  ErrorStatus getDeviceResolution(DeviceResolution& resolution);
  ErrorStatus getDeviceTemperature(DeviceTemperature& temperature);

  // Point-cloud processing.
  ErrorStatus getCloudEdgePreservationMode(
      PointCloudProcessingSettings::PointCloudEdgePreservation& mode);
  ErrorStatus setCloudEdgePreservationMode(
      PointCloudProcessingSettings::PointCloudEdgePreservation mode);
  ErrorStatus getCloudNoiseRemovalMode(PointCloudProcessingSettings::PointCloudNoiseRemoval& mode);
  ErrorStatus setCloudNoiseRemovalMode(PointCloudProcessingSettings::PointCloudNoiseRemoval mode);
  ErrorStatus getCloudOutlierFilterMode(PointCloudProcessingSettings::CloudOutlierFilterMode& mode);
  ErrorStatus setCloudOutlierFilterMode(PointCloudProcessingSettings::CloudOutlierFilterMode mode);
  ErrorStatus getCloudOutlierRemovalMode(
      PointCloudProcessingSettings::PointCloudOutlierRemoval& mode);
  ErrorStatus setCloudOutlierRemovalMode(
      PointCloudProcessingSettings::PointCloudOutlierRemoval mode);
  ErrorStatus getCloudSmoothMode(PointCloudProcessingSettings::CloudSmoothMode& mode);
  ErrorStatus setCloudSmoothMode(PointCloudProcessingSettings::CloudSmoothMode mode);
  ErrorStatus getCloudSurfaceSmoothingMode(
      PointCloudProcessingSettings::PointCloudSurfaceSmoothing& mode);
  ErrorStatus setCloudSurfaceSmoothingMode(
      PointCloudProcessingSettings::PointCloudSurfaceSmoothing mode);

  // Fringe thresholds, 1..100.
  ErrorStatus getFringeContrastThreshold(int& threshold);
  ErrorStatus setFringeContrastThreshold(int threshold);
  ErrorStatus getFringeMinThreshold(int& threshold);
  ErrorStatus setFringeMinThreshold(int threshold);

  // 2D scanning.
  ErrorStatus getScan2DExpectedGrayValue(int& value);  // 0..255
  ErrorStatus setScan2DExpectedGrayValue(int value);
  ErrorStatus getScan2DExposureMode(Scanning2DSettings::Scan2DExposureMode& mode);
  ErrorStatus setScan2DExposureMode(Scanning2DSettings::Scan2DExposureMode mode);
  ErrorStatus getScan2DExposureTime(double& time);  // 0.1..999 ms
  ErrorStatus setScan2DExposureTime(double time);
  ErrorStatus getScan2DSharpenFactor(double& factor);  // 0..5
  ErrorStatus setScan2DSharpenFactor(double factor);
  ErrorStatus getScan2DToneMappingEnable(bool& enabled);
  ErrorStatus setScan2DToneMappingEnable(bool enabled);
  ErrorStatus getScan2DROI(ROI& roi);
  ErrorStatus setScan2DROI(const ROI& roi);  // must fit the 2D image
  // 1 to 5 exposure times of 0.1..999 ms.
  ErrorStatus getScan2DHDRExposureSequence(std::vector<double>& sequence);
  ErrorStatus setScan2DHDRExposureSequence(std::vector<double>& sequence);

  // 3D scanning.
  ErrorStatus getScan3DGain(double& gain);  // 0..16
  ErrorStatus setScan3DGain(double gain);
  ErrorStatus getScan3DROI(ROI& roi);
  ErrorStatus setScan3DROI(const ROI& roi);  // must fit the depth map
  // 1 to 3 exposure times of 0.1..99 ms.
  ErrorStatus getScan3DExposure(std::vector<double>& times);
  ErrorStatus setScan3DExposure(const std::vector<double>& times);
  ErrorStatus getDepthRange(DepthRange& range);
  ErrorStatus setDepthRange(const DepthRange& range);

  // Projector (NIMRA, VELT and MARDO models; see each gate).
  ErrorStatus getProjectorAntiFlickerMode(ProjectorSettings::AntiFlickerMode& mode);
  ErrorStatus setProjectorAntiFlickerMode(ProjectorSettings::AntiFlickerMode mode);
  ErrorStatus getProjectorFringeCodingMode(ProjectorSettings::FringeCodingMode& mode);
  ErrorStatus setProjectorFringeCodingMode(ProjectorSettings::FringeCodingMode mode);
  ErrorStatus getProjectorPowerLevel(ProjectorSettings::PowerLevel& level);
  ErrorStatus setProjectorPowerLevel(ProjectorSettings::PowerLevel level);

  // ZUL models.
  ErrorStatus getZulCaptureMode(ZulSettings::ZulCaptureMode& mode);
  ErrorStatus setZulCaptureMode(ZulSettings::ZulCaptureMode mode);
  ErrorStatus getZulFringeCodingMode(ZulSettings::ZulFringeCodingMode& mode);
  ErrorStatus setZulFringeCodingMode(ZulSettings::ZulFringeCodingMode mode);
  ErrorStatus getZulSettings(ZulSettings& settings);
  ErrorStatus setZulSettings(ZulSettings settings);

  // Krantel-family models.
  ErrorStatus getLaserSettings(LaserSettings& settings);
  ErrorStatus setLaserSettings(const LaserSettings& settings);

  // User sets (named groups of settings kept on the device). A new user set's name has 1 to 32
  // characters; adding one makes it the current one.
  ErrorStatus getAllUserSets(std::vector<std::string>& names);
  ErrorStatus getCurrentUserSet(std::string& name);
  ErrorStatus setCurrentUserSet(const std::string& name);
  ErrorStatus addUserSet(const std::string& name);
  ErrorStatus deleteUserSet(const std::string& name);
  ErrorStatus saveAllSettingsToUserSets();

  // Hand-eye calibration, run on the device: choose the board and the mounting, add robot poses
  // (x, y, z, then the rotation quaternion), then calculate the extrinsics (the device's text).
  ErrorStatus setBoardType(HandeyeCalibrationSettings::boardType type);
  ErrorStatus setCalibrateType(HandeyeCalibrationSettings::calibrationType type);
  ErrorStatus addPoseAndDetect(const std::vector<double>& pose);
  ErrorStatus calculateExtrinsics(std::string& extrinsics);
  // The image in which the device detected the calibration board at the last pose.
  ErrorStatus captureCalibrationFeatureImage(Frame<ElementColor>& image);

  // Captures; depths and coordinates in millimetres, in the depth camera's frame. A failed
  // capture releases the frame (except captureOrthogonalDepthMap, which leaves it as it was).
  // A reply that cannot be read is a capture of nothing: 0, with a 0 x 0 colour image and the
  // depth and point frames as they were.
  ErrorStatus captureColorMap(Frame<ElementColor>& frame);
  // 0 is no measurement.
  ErrorStatus captureDepthMap(Frame<ElementDepth>& frame);
  ErrorStatus capturePointXYZMap(Frame<ElementPointXYZ>& frame);
  // Points coloured from a 2D image captured just before the depth map.
  ErrorStatus capturePointXYZBGRMap(Frame<ElementPointXYZBGR>& frame);
  // The point cloud resampled onto a regular x-y grid: pixel (row, col) holds the depth at
  // x = col * xScale + xOffset, y = row * yScale + yOffset (0 where no point lies).
  ErrorStatus captureOrthogonalDepthMap(Frame<ElementDepth>& frame, double& xScale, double& yScale,
                                        double& xOffset, double& yOffset);

  // The points of a depth map that a texture mask marks (any non-black mask pixel), coloured
  // from colour; no device is needed. -7 when the depth map or the mask holds no array, -8
  // unless the four focal lengths of intri are positive, -7 naming both sizes (cloud untouched)
  // when both lenses are the same camera and colour is smaller than the depth map. Points not
  // written keep what cloud held.
  static ErrorStatus getCloudFromTextureMask(const Frame<ElementDepth>& depth,
                                             const Frame<ElementColor>& mask,
                                             const Frame<ElementColor>& colour,
                                             const DeviceIntri& intri,
                                             Frame<ElementPointXYZBGR>& cloud);
  static ErrorStatus getCloudFromTextureMask(const Frame<ElementDepth>& depth,
                                             const Frame<ElementColor>& mask,
                                             const DeviceIntri& intri,
                                             Frame<ElementPointXYZ>& cloud);

 private:
  std::shared_ptr<OrbiskDeviceImpl> impl;
};

}  // namespace api
}  // namespace vantrel
