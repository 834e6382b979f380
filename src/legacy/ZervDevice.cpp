/*
 * Gives profilers their public device class, whose methods wrap a call on the shared impl in a
 * guard. Most settings are one configuration value under a fixed key: getters go through a typed
 * readConfig helper inside guardRead, setters through writeConfigValue inside guardWrite. Values
 * with more to them, such as the profile count, line rate, HDR exposures and user sets, have
 * helpers of their own. Copies of a device share one impl, and with it the connection and the
 * caches, so what one copy does is seen by the others.
 */
#include "orbisk/legacy/ZervDevice.h"

#include "legacy/LegacyDeviceDescription.h"
#include "legacy/LegacyGuard.h"
#include "legacy/LegacyProfilerSettings.h"
#include "legacy/LegacyUserSets.h"
#include "legacy/OrbiskDeviceImpl.h"

namespace vantrel {
namespace api {
namespace zervapi {

std::string getApiInformation() { return profilerApiInformation(); }

// Each newly constructed device gets its own impl and so its own client, not yet connected by this
// constructor.
OrbiskDevice::OrbiskDevice() : impl(std::make_shared<OrbiskDeviceImpl>()) {}

// Gives up this object's share of impl; the implementation lives on while another copy still holds
// it.
OrbiskDevice::~OrbiskDevice() = default;

// Copies the pointer, not the device: both objects then use the same connection, cached
// description and remembered profile count.
OrbiskDevice::OrbiskDevice(const OrbiskDevice& other) = default;

// The left-hand device drops its former impl, which is destroyed if no other copy holds it, and
// joins the connection of the right-hand one.
OrbiskDevice& OrbiskDevice::operator=(const OrbiskDevice& other) = default;

// An exception derived from std::exception becomes an empty list, so an empty result can mean that
// no device was found or that the search failed.
std::vector<OrbiskDeviceInfo> OrbiskDevice::enumerateOrbiskDeviceList() {
  try {
    return enumerateDevices();
  } catch (const std::exception&) {
    return {};
  }
}

// The code given to the guard is the one connectProfiler itself uses for a failed connection.
// Unsupported firmware has a separate code, STATUS_FIRMWARE_NOT_SUPPORTED, and is found after
// connecting.
ErrorStatus OrbiskDevice::connect(const std::string& ipAddress, int port, int timeoutMs) {
  return guardOperation(ErrorStatus::STATUS_INVALID_DEVICE,
                        [&]() { return impl->connectProfiler(ipAddress, port, timeoutMs); });
}

// Address, port and firmware version all come from info, so fill these in when building a
// description by hand; the version is checked before any connection is tried.
ErrorStatus OrbiskDevice::connect(const OrbiskDeviceInfo& info, int timeoutMs) {
  return guardOperation(ErrorStatus::STATUS_INVALID_DEVICE,
                        [&]() { return impl->connectProfiler(info, timeoutMs); });
}

// Acts on the shared impl, so copies of this device lose their connection too.
void OrbiskDevice::disconnect() { impl->disconnect(); }

// Asks the device afresh and renews the cached description. After a failed request or conversion
// info holds defaults, not its earlier content.
ErrorStatus OrbiskDevice::getDeviceInfo(OrbiskDeviceInfo& info) {
  return guardRead([&]() { return impl->fetchDeviceInfo(info); });
}

// These getters can be const because they change the caller's variable and the object behind impl,
// not the pointer itself.
ErrorStatus OrbiskDevice::getZervCaptureMode(CaptureMode& value) const {
  return guardRead([&]() { return readConfigEnum(*impl, "ImageDataMode", value); });
}

// The enumerator travels as its integer value, here and in the other enum setters, so renumbering
// an enum changes what is sent to the device.
ErrorStatus OrbiskDevice::setZervCaptureMode(CaptureMode value) const {
  return guardWrite([&]() {
    return writeConfigValue(*impl, "ImageDataMode", Json::Value(static_cast<int>(value)));
  });
}

ErrorStatus OrbiskDevice::getZervDepthTimeout(int& value) const {
  return guardRead([&]() { return readConfigInt(*impl, "DepthTimeout", value); });
}

// The number is handed on as given; this class makes no range check for any of the plain integer
// settings.
ErrorStatus OrbiskDevice::setZervDepthTimeout(int value) const {
  return guardWrite([&]() { return writeConfigValue(*impl, "DepthTimeout", Json::Value(value)); });
}

ErrorStatus OrbiskDevice::getZervDepthTriggerSource(TriggerSource& value) const {
  return guardRead([&]() { return readConfigEnum(*impl, "DepthTriggerSource", value); });
}

ErrorStatus OrbiskDevice::setZervDepthTriggerSource(TriggerSource value) const {
  return guardWrite([&]() {
    return writeConfigValue(*impl, "DepthTriggerSource", Json::Value(static_cast<int>(value)));
  });
}

// The key reads EncoderDivider, unlike the method name. Getter and setter must use the same key,
// or a read would not return what was written.
ErrorStatus OrbiskDevice::getZervEncoderDivide(int& value) const {
  return guardRead([&]() { return readConfigInt(*impl, "EncoderDivider", value); });
}

ErrorStatus OrbiskDevice::setZervEncoderDivide(int value) const {
  return guardWrite(
      [&]() { return writeConfigValue(*impl, "EncoderDivider", Json::Value(value)); });
}

ErrorStatus OrbiskDevice::getZervEncoderMultiplier(EncoderMultiplier& value) const {
  return guardRead([&]() { return readConfigEnum(*impl, "EncoderMultiplier", value); });
}

ErrorStatus OrbiskDevice::setZervEncoderMultiplier(EncoderMultiplier value) const {
  return guardWrite([&]() {
    return writeConfigValue(*impl, "EncoderMultiplier", Json::Value(static_cast<int>(value)));
  });
}

// Stored under EncoderOutputMode: search for the key, not the method name, when following this
// setting to the device.
ErrorStatus OrbiskDevice::getZervEncoderTriggerMode(EncoderTriggerMode& value) const {
  return guardRead([&]() { return readConfigEnum(*impl, "EncoderOutputMode", value); });
}

ErrorStatus OrbiskDevice::setZervEncoderTriggerMode(EncoderTriggerMode value) const {
  return guardWrite([&]() {
    return writeConfigValue(*impl, "EncoderOutputMode", Json::Value(static_cast<int>(value)));
  });
}

// The key ScanExposureTime is separate from ScanExposureMode, which getScanExposureMode reads.
ErrorStatus OrbiskDevice::getZervExposure(int& value) const {
  return guardRead([&]() { return readConfigInt(*impl, "ScanExposureTime", value); });
}

ErrorStatus OrbiskDevice::setZervExposure(int value) const {
  return guardWrite(
      [&]() { return writeConfigValue(*impl, "ScanExposureTime", Json::Value(value)); });
}

ErrorStatus OrbiskDevice::getZervFilterType(FilterType& value) const {
  return guardRead([&]() { return readConfigEnum(*impl, "Filter", value); });
}

ErrorStatus OrbiskDevice::setZervFilterType(FilterType value) const {
  return guardWrite(
      [&]() { return writeConfigValue(*impl, "Filter", Json::Value(static_cast<int>(value))); });
}

ErrorStatus OrbiskDevice::getZervGrayFilterThresh(int& value) const {
  return guardRead([&]() { return readConfigInt(*impl, "GrayThreshold", value); });
}

ErrorStatus OrbiskDevice::setZervGrayFilterThresh(int value) const {
  return guardWrite([&]() { return writeConfigValue(*impl, "GrayThreshold", Json::Value(value)); });
}

// DualSlope and TripleSlope are two independent keys; changing one through this class sends
// nothing for the other.
ErrorStatus OrbiskDevice::getZervHDRDualSlope(int& value) const {
  return guardRead([&]() { return readConfigInt(*impl, "DualSlope", value); });
}

ErrorStatus OrbiskDevice::setZervHDRDualSlope(int value) const {
  return guardWrite([&]() { return writeConfigValue(*impl, "DualSlope", Json::Value(value)); });
}

ErrorStatus OrbiskDevice::getZervHDRTripleSlope(int& value) const {
  return guardRead([&]() { return readConfigInt(*impl, "TripleSlope", value); });
}

ErrorStatus OrbiskDevice::setZervHDRTripleSlope(int value) const {
  return guardWrite([&]() { return writeConfigValue(*impl, "TripleSlope", Json::Value(value)); });
}

ErrorStatus OrbiskDevice::getZervLaserPowerLevel(int& value) const {
  return guardRead([&]() { return readConfigInt(*impl, "LaserPowerAdjust", value); });
}

// The level is written under LaserPowerAdjust, the same key the getter reads.
ErrorStatus OrbiskDevice::setZervLaserPowerLevel(int value) const {
  return guardWrite(
      [&]() { return writeConfigValue(*impl, "LaserPowerAdjust", Json::Value(value)); });
}

ErrorStatus OrbiskDevice::getZervMaxFillingPointCount(int& value) const {
  return guardRead([&]() { return readConfigInt(*impl, "MaxFillingPointCount", value); });
}

ErrorStatus OrbiskDevice::setZervMaxFillingPointCount(int value) const {
  return guardWrite(
      [&]() { return writeConfigValue(*impl, "MaxFillingPointCount", Json::Value(value)); });
}

ErrorStatus OrbiskDevice::getZervMaxStripeIntensity(int& value) const {
  return guardRead([&]() { return readConfigInt(*impl, "MaxStripeIntensity", value); });
}

// Not const, unlike most setters here, as are the other three stripe limit setters; a const device
// can read these limits but not set them.
ErrorStatus OrbiskDevice::setZervMaxStripeIntensity(int value) {
  return guardWrite(
      [&]() { return writeConfigValue(*impl, "MaxStripeIntensity", Json::Value(value)); });
}

ErrorStatus OrbiskDevice::getZervMaxStripeWidth(int& value) const {
  return guardRead([&]() { return readConfigInt(*impl, "MaxStripeWidth", value); });
}

ErrorStatus OrbiskDevice::setZervMaxStripeWidth(int value) {
  return guardWrite(
      [&]() { return writeConfigValue(*impl, "MaxStripeWidth", Json::Value(value)); });
}

// The mean filter window lives under SmoothingWindowSize; the median window has its own key,
// MedianWindowSize, and its own enum.
ErrorStatus OrbiskDevice::getZervMeanFilterWindow(MeanFilterWindow& value) const {
  return guardRead([&]() { return readConfigEnum(*impl, "SmoothingWindowSize", value); });
}

ErrorStatus OrbiskDevice::setZervMeanFilterWindow(MeanFilterWindow value) const {
  return guardWrite([&]() {
    return writeConfigValue(*impl, "SmoothingWindowSize", Json::Value(static_cast<int>(value)));
  });
}

ErrorStatus OrbiskDevice::getZervMedianFilterWindow(MedianFilterWindow& value) const {
  return guardRead([&]() { return readConfigEnum(*impl, "MedianWindowSize", value); });
}

ErrorStatus OrbiskDevice::setZervMedianFilterWindow(MedianFilterWindow value) const {
  return guardWrite([&]() {
    return writeConfigValue(*impl, "MedianWindowSize", Json::Value(static_cast<int>(value)));
  });
}

ErrorStatus OrbiskDevice::getZervMinStripeIntensity(int& value) const {
  return guardRead([&]() { return readConfigInt(*impl, "MinStripeIntensity", value); });
}

// Minimum and maximum are separate writes and are not compared here. Moving the limits from 5 and
// 20 to 30 and 40 with the minimum first leaves 30 and 20 in between; writing the maximum first
// avoids that.
ErrorStatus OrbiskDevice::setZervMinStripeIntensity(int value) {
  return guardWrite(
      [&]() { return writeConfigValue(*impl, "MinStripeIntensity", Json::Value(value)); });
}

ErrorStatus OrbiskDevice::getZervMinStripeWidth(int& value) const {
  return guardRead([&]() { return readConfigInt(*impl, "MinStripeWidth", value); });
}

ErrorStatus OrbiskDevice::setZervMinStripeWidth(int value) {
  return guardWrite(
      [&]() { return writeConfigValue(*impl, "MinStripeWidth", Json::Value(value)); });
}

// Uses a helper of its own and not readConfigInt, because this count is also remembered in
// knownProfileLineCount, which bounds the lines a batch may write into the application's arrays.
ErrorStatus OrbiskDevice::getZervProfileNum(int& value) const {
  return guardRead([&]() { return readProfileLineCount(*impl, value); });
}

// Keep this on the dedicated helper, the counterpart of the getter's, so that the remembered count
// follows what was written.
ErrorStatus OrbiskDevice::setZervProfileNum(int value) const {
  return guardWrite([&]() { return writeProfileLineCount(*impl, value); });
}

// The profile strategy is the SpotSelection value of the configuration.
ErrorStatus OrbiskDevice::getZervProfileStrategy(ProfileStrategy& value) const {
  return guardRead([&]() { return readConfigEnum(*impl, "SpotSelection", value); });
}

ErrorStatus OrbiskDevice::setZervProfileStrategy(ProfileStrategy value) const {
  return guardWrite([&]() {
    return writeConfigValue(*impl, "SpotSelection", Json::Value(static_cast<int>(value)));
  });
}

// The ROI mode is kept under ZDirectionNarrowing, in the getter and the setter alike.
ErrorStatus OrbiskDevice::getZervROIMode(ROIMode& value) const {
  return guardRead([&]() { return readConfigEnum(*impl, "ZDirectionNarrowing", value); });
}

ErrorStatus OrbiskDevice::setZervROIMode(ROIMode value) const {
  return guardWrite([&]() {
    return writeConfigValue(*impl, "ZDirectionNarrowing", Json::Value(static_cast<int>(value)));
  });
}

// RawTimeout is a setting apart from DepthTimeout; setting one through this class does not write
// the other.
ErrorStatus OrbiskDevice::getZervRawTimeout(int& value) const {
  return guardRead([&]() { return readConfigInt(*impl, "RawTimeout", value); });
}

ErrorStatus OrbiskDevice::setZervRawTimeout(int value) const {
  return guardWrite([&]() { return writeConfigValue(*impl, "RawTimeout", Json::Value(value)); });
}

// The trigger delay is stored as LaserTriggerBeforeExposure.
ErrorStatus OrbiskDevice::getZervTriggerDelay(int& value) const {
  return guardRead([&]() { return readConfigInt(*impl, "LaserTriggerBeforeExposure", value); });
}

ErrorStatus OrbiskDevice::setZervTriggerDelay(int value) const {
  return guardWrite(
      [&]() { return writeConfigValue(*impl, "LaserTriggerBeforeExposure", Json::Value(value)); });
}

ErrorStatus OrbiskDevice::getScan3DAnalogGain(ImageAnalogGain& value) const {
  return guardRead([&]() { return readConfigEnum(*impl, "AnalogGain", value); });
}

ErrorStatus OrbiskDevice::setScan3DAnalogGain(ImageAnalogGain value) const {
  return guardWrite([&]() {
    return writeConfigValue(*impl, "AnalogGain", Json::Value(static_cast<int>(value)));
  });
}

// Has its own key and its own enum beside AnalogGain. Nothing here checks which of the two the
// connected device uses, so the caller must choose the right pair.
ErrorStatus OrbiskDevice::getScan3DAnalogGainFor4130(ImageAnalogGainFor4130& value) const {
  return guardRead([&]() { return readConfigEnum(*impl, "AnalogGainFor4130", value); });
}

ErrorStatus OrbiskDevice::setScan3DAnalogGainFor4130(ImageAnalogGainFor4130 value) const {
  return guardWrite([&]() {
    return writeConfigValue(*impl, "AnalogGainFor4130", Json::Value(static_cast<int>(value)));
  });
}

ErrorStatus OrbiskDevice::getScan3DDigitalGain(int& value) const {
  return guardRead([&]() { return readConfigInt(*impl, "DigitalGain", value); });
}

ErrorStatus OrbiskDevice::setScan3DDigitalGain(int value) const {
  return guardWrite([&]() { return writeConfigValue(*impl, "DigitalGain", Json::Value(value)); });
}

ErrorStatus OrbiskDevice::getScanExposureMode(ExposureMode& value) const {
  return guardRead([&]() { return readConfigEnum(*impl, "ScanExposureMode", value); });
}

ErrorStatus OrbiskDevice::setScanExposureMode(ExposureMode value) const {
  return guardWrite([&]() {
    return writeConfigValue(*impl, "ScanExposureMode", Json::Value(static_cast<int>(value)));
  });
}

// The rate is a double and has dedicated read and write helpers, so no configuration key appears
// here.
ErrorStatus OrbiskDevice::getZervLineRate(double& rate) const {
  return guardRead([&]() { return readLineRate(*impl, rate); });
}

ErrorStatus OrbiskDevice::setZervLineRate(double rate) const {
  return guardWrite([&]() { return writeLineRate(*impl, rate); });
}

ErrorStatus OrbiskDevice::getZervXScale(float& scale) const {
  return guardRead([&]() { return readConfigFloat(*impl, "ResolutionX", scale); });
}

// A constant, not a device value: no request is sent, so this succeeds without a connection too.
ErrorStatus OrbiskDevice::getZervXDataWidth(int& width) const {
  width = kProfilerDataWidth;
  return ErrorStatus();
}

// One helper call fills all three exposures under a single status, so use them only when the whole
// call succeeded.
ErrorStatus OrbiskDevice::getScan3DHDRExposureSequence(int& first, int& second, int& third) const {
  return guardRead([&]() { return readHdrExposureSequence(*impl, first, second, third); });
}

// The three exposures are handed over together, in order, rather than through three separate
// setters.
ErrorStatus OrbiskDevice::setScan3DHDRExposureSequence(int first, int second, int third) const {
  return guardWrite([&]() { return writeHdrExposureSequence(*impl, first, second, third); });
}

ErrorStatus OrbiskDevice::getZervEncoderValue(unsigned int& value) const {
  return guardRead([&]() { return readEncoderValue(*impl, value); });
}

// Guarded as a read although it changes what the device does; updateLightIndicator likewise
// reports STATUS_READ_FAILED for its command.
ErrorStatus OrbiskDevice::startZervCaptureImage() const {
  return guardRead([&]() { return startScanning(*impl); });
}

ErrorStatus OrbiskDevice::stopZervCaptureImage() const {
  return guardRead([&]() { return stopScanning(*impl); });
}

// As in the other user-set methods, api:: reaches the free function of the same name, which the
// member would otherwise hide.
ErrorStatus OrbiskDevice::getAllUserSets(std::vector<std::string>& names) {
  return guardRead([&]() { return api::getAllUserSets(*impl, names); });
}

ErrorStatus OrbiskDevice::getCurrentUserSet(std::string& name) {
  return guardRead([&]() { return api::getCurrentUserSet(*impl, name); });
}

// A change of user set can change the profile count, so the remembered count becomes unknown until
// it is read again.
ErrorStatus OrbiskDevice::setCurrentUserSet(const std::string& name) {
  return guardWrite([&]() { return api::setCurrentUserSet(*impl, name); });
}

ErrorStatus OrbiskDevice::addUserSet(const std::string& name) {
  return guardWrite([&]() { return api::addUserSet(*impl, name); });
}

ErrorStatus OrbiskDevice::deleteUserSet(const std::string& name) {
  return guardWrite([&]() { return api::deleteUserSet(*impl, name); });
}

ErrorStatus OrbiskDevice::saveAllSettingsToUserSets() {
  return guardWrite([&]() { return api::saveAllSettingsToUserSets(*impl); });
}

}  // namespace zervapi
}  // namespace api
}  // namespace vantrel
