#pragma once

// The older interface's 3D laser profiler: one getter and one setter per profiler setting (all
// kept in the device's current configuration), continuous scanning with its light indicator,
// the encoder counter and the device's user sets.
//
//   vantrel::api::zervapi::OrbiskDevice profiler;
//   vantrel::api::ErrorStatus status = profiler.connect("192.168.1.30", 5577, 3000);
//   if (status.code == 0) status = profiler.setZervExposure(120);
//
// Copies and assignments share one connection: after `a = b` both objects drive b's device,
// and the connection ends when the last object that uses it is destroyed.
//
// Thread safety: two threads may call one object (requests are serialised on its connection),
// but connect and getDeviceInfo refresh the cached description without a lock and must not
// overlap. Distinct objects that do not share a connection are independent.
//
// A device that does not answer and one whose connection is lost end a call alike: this
// interface has no time-out code. A read (getters, scanning start and stop, the encoder value,
// the 2D image, batches) ends with -2, a write (setters, user-set changes) with -4, with the text
// "Empty response!" (empty for the 2D image and batches, whose replies are binary). A lost
// connection ends each request at once. A device that is there but silent ends it after 1 s, for
// each request a call makes: connect then fails with -1, startZervCaptureImage (up to four
// requests) takes up to 4 s. A call first waits for a request of another thread that is ahead of
// it on the connection. When the device comes back on its address and port (after a restart, for
// instance), calls work again without a new connect. Nothing is written back to the device, and
// the description cached at connect is read again only by getDeviceInfo or a connect.

#include <memory>
#include <string>
#include <vector>

#include "orbisk/Export.h"
#include "orbisk/legacy/DeviceInfo.h"
#include "orbisk/legacy/ErrorStatus.h"
#include "orbisk/legacy/Frame.h"
#include "orbisk/legacy/LineBatch.h"
#include "orbisk/legacy/ProfilerSettings.h"

namespace vantrel {
namespace api {

class OrbiskDeviceImpl;

namespace zervapi {

// "Orbisk API V2.4.1 <build date>. " followed by the maker's short notice.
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

  // Connects to the command port `port` of the profiler at ipAddress; timeoutMs bounds the TCP
  // connect. Requires firmware 2.4.1 or later, checked on the fetched description. -1 "Failed
  // to connect to the camera. The library could not start its background thread: the system
  // refused to create a thread." when the system gives no thread for the connection's heartbeat
  // or its monitor.
  ErrorStatus connect(const std::string& ipAddress, int port, int timeoutMs);
  // The same, with the firmware checked on info before anything is sent.
  ErrorStatus connect(const OrbiskDeviceInfo& info, int timeoutMs);
  void disconnect();
  ErrorStatus getDeviceInfo(OrbiskDeviceInfo& info);

  // Settings of the current configuration. A getter whose key the configuration lacks gives 0.
  ErrorStatus getZervCaptureMode(CaptureMode& mode) const;
  ErrorStatus setZervCaptureMode(CaptureMode mode) const;
  ErrorStatus getZervDepthTimeout(int& timeout) const;
  ErrorStatus setZervDepthTimeout(int timeout) const;
  ErrorStatus getZervDepthTriggerSource(TriggerSource& source) const;
  ErrorStatus setZervDepthTriggerSource(TriggerSource source) const;
  ErrorStatus getZervEncoderDivide(int& divider) const;
  ErrorStatus setZervEncoderDivide(int divider) const;
  ErrorStatus getZervEncoderMultiplier(EncoderMultiplier& multiplier) const;
  ErrorStatus setZervEncoderMultiplier(EncoderMultiplier multiplier) const;
  ErrorStatus getZervEncoderTriggerMode(EncoderTriggerMode& mode) const;
  ErrorStatus setZervEncoderTriggerMode(EncoderTriggerMode mode) const;
  ErrorStatus getZervExposure(int& exposure) const;
  ErrorStatus setZervExposure(int exposure) const;
  ErrorStatus getZervFilterType(FilterType& type) const;
  ErrorStatus setZervFilterType(FilterType type) const;
  ErrorStatus getZervGrayFilterThresh(int& threshold) const;
  ErrorStatus setZervGrayFilterThresh(int threshold) const;
  ErrorStatus getZervHDRDualSlope(int& slope) const;
  ErrorStatus setZervHDRDualSlope(int slope) const;
  ErrorStatus getZervHDRTripleSlope(int& slope) const;
  ErrorStatus setZervHDRTripleSlope(int slope) const;
  ErrorStatus getZervLaserPowerLevel(int& level) const;
  ErrorStatus setZervLaserPowerLevel(int level) const;
  // Lines per second; the device keeps whole numbers (59.9 is written as 59).
  ErrorStatus getZervLineRate(double& rate) const;
  ErrorStatus setZervLineRate(double rate) const;
  ErrorStatus getZervMaxFillingPointCount(int& count) const;
  ErrorStatus setZervMaxFillingPointCount(int count) const;
  ErrorStatus getZervMaxStripeIntensity(int& intensity) const;
  ErrorStatus setZervMaxStripeIntensity(int intensity);
  ErrorStatus getZervMaxStripeWidth(int& width) const;
  ErrorStatus setZervMaxStripeWidth(int width);
  ErrorStatus getZervMeanFilterWindow(MeanFilterWindow& window) const;
  ErrorStatus setZervMeanFilterWindow(MeanFilterWindow window) const;
  ErrorStatus getZervMedianFilterWindow(MedianFilterWindow& window) const;
  ErrorStatus setZervMedianFilterWindow(MedianFilterWindow window) const;
  ErrorStatus getZervMinStripeIntensity(int& intensity) const;
  ErrorStatus setZervMinStripeIntensity(int intensity);
  ErrorStatus getZervMinStripeWidth(int& width) const;
  ErrorStatus setZervMinStripeWidth(int width);
  ErrorStatus getZervProfileNum(int& count) const;
  ErrorStatus setZervProfileNum(int count) const;
  ErrorStatus getZervProfileStrategy(ProfileStrategy& strategy) const;
  ErrorStatus setZervProfileStrategy(ProfileStrategy strategy) const;
  ErrorStatus getZervROIMode(ROIMode& mode) const;
  ErrorStatus setZervROIMode(ROIMode mode) const;
  ErrorStatus getZervRawTimeout(int& timeout) const;
  ErrorStatus setZervRawTimeout(int timeout) const;
  ErrorStatus getZervTriggerDelay(int& delay) const;
  ErrorStatus setZervTriggerDelay(int delay) const;
  ErrorStatus getScan3DAnalogGain(ImageAnalogGain& gain) const;
  ErrorStatus setScan3DAnalogGain(ImageAnalogGain gain) const;
  ErrorStatus getScan3DAnalogGainFor4130(ImageAnalogGainFor4130& gain) const;
  ErrorStatus setScan3DAnalogGainFor4130(ImageAnalogGainFor4130 gain) const;
  ErrorStatus getScan3DDigitalGain(int& gain) const;
  ErrorStatus setScan3DDigitalGain(int gain) const;
  ErrorStatus getScanExposureMode(ExposureMode& mode) const;
  ErrorStatus setScanExposureMode(ExposureMode mode) const;
  // Millimetres between two points of a profile.
  ErrorStatus getZervXScale(float& scale) const;
  // Points per profile: always 4096, without asking the device.
  ErrorStatus getZervXDataWidth(int& width) const;
  // The three HDR exposure times; the setter sends them as the two limits (percentages of the
  // total) the device derives the times from.
  ErrorStatus getScan3DHDRExposureSequence(int& first, int& second, int& third) const;
  ErrorStatus setScan3DHDRExposureSequence(int first, int second, int third) const;

  // The encoder's pulse count.
  ErrorStatus getZervEncoderValue(unsigned int& value) const;
  // Continuous scanning; starting switches the light indicator on.
  ErrorStatus startZervCaptureImage() const;
  ErrorStatus stopZervCaptureImage() const;

  // The image of the profiler's camera; the light indicator is on while it is taken. A failure
  // releases the frame.
  ErrorStatus captureZerv2DImage(Frame<ElementColor>& frame) const;
  // The profile lines the device has collected since the last batch (line numbers as
  // LineBatch::frameId() describes, -1 for the device's 65,536th line). A failure leaves the
  // batch as it was; -6 with the device's error text or when the reply's sizes are impossible.
  ErrorStatus getZervBatchRollData(LineBatch& batch) const;
  // The same into the caller's arrays, lines one after the other: frameId (the same line numbers)
  // and encoder take one value per line, depth and intensity width values per line (count lines of
  // width points, the width is not reported). Size the arrays for the profile count P
  // (setZervProfileNum / getZervProfileNum): frameId and encoder for P values, depth and intensity
  // for P x 4096 (getZervXDataWidth) values. P is the count this object last set or read, or, after
  // a connect or a user-set change (when the device's count may differ), the count read afresh from
  // the device before the batch is requested (a failed read returns its status, -2, and requests no
  // batch). A batch of more than P lines, or of lines wider than 4096 points, is refused with -6
  // and nothing is written; a batch shorter than its header claims gets no measurement (NaN depth,
  // intensity 0, encoder 0, line number -1) in the lines it lacks, still within those bounds. count
  // is set to the number of lines written; a failure leaves it and the arrays as they were. A null
  // array is skipped.
  ErrorStatus getZervBatchRollData(float* depth, unsigned char* intensity, unsigned int* encoder,
                                   long long* frameId, int& count) const;

  // User sets (named groups of settings kept on the device). A new user set's name has 1 to 32
  // characters; adding one makes it the current one.
  ErrorStatus getAllUserSets(std::vector<std::string>& names);
  ErrorStatus getCurrentUserSet(std::string& name);
  ErrorStatus setCurrentUserSet(const std::string& name);
  ErrorStatus addUserSet(const std::string& name);
  ErrorStatus deleteUserSet(const std::string& name);
  ErrorStatus saveAllSettingsToUserSets();

 private:
  std::shared_ptr<OrbiskDeviceImpl> impl;
};

}  // namespace zervapi
}  // namespace api
}  // namespace vantrel
