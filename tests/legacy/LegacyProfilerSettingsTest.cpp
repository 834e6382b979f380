// The legacy laser profiler's settings against an emulated profiler: every configuration key
// is written as a partial configuration the device merges into its current group and read from
// the current group; line rate, HDR limits, encoder counter, scanning and light indicator.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "legacy/LegacyTestSupport.h"
#include "orbisk/legacy.h"

namespace vantrel {
namespace api {
namespace {

using namespace legacy_test;

// An emulated profiler with a connected client, made afresh for each test. If the device cannot be
// started or the connection fails, connected stays false, so a test must assert it before using
// device, which may be null.
struct ConnectedProfiler {
  ConnectedProfiler() {
    device = startDevice(LegacyDeviceProfile::profiler());
    if (!device) return;
    // The current group is the second one, so a write that wrongly went to the first group would
    // be noticed.
    device->device.setGroups({"Default", "Fast"}, 1);
    connected = profiler.connect("127.0.0.1", device->port(), kConnectTimeoutMs).code == 0;
    // Connecting may send requests of its own; clearing them here lets a test compare the exact
    // list of what its own calls sent.
    device->emulator.clearRequests();
  }
  // Without a command name this returns the requests of all commands, in the order sent, since the
  // last clearRequests().
  std::vector<std::string> sent(const std::string& cmd = std::string()) {
    return requestsOf(device->emulator, cmd);
  }

  // Members are destroyed in reverse order, so the profiler goes first, while the device it is
  // connected to still exists.
  std::unique_ptr<LegacyDevice::Started> device;
  zervapi::OrbiskDevice profiler;
  bool connected = false;
};

// The comparison is on the exact text, tabs and spaces included. The value is inserted as it
// stands, without quotes, so "59" appears as the number 59.
std::string setConfigText(const std::string& key, const std::string& value) {
  return requestText({{"camera_config", "\n\t{\n\t\t\"" + key + "\" : " + value + "\n\t}"},
                      {"cmd", quoted("SetCameraConfig")},
                      {"persistent", "false"}});
}

TEST(LegacyProfilerSettingsTest, EveryConfigurationKeyIsWrittenAndReadInTheCurrentGroup) {
  ConnectedProfiler p;
  ASSERT_TRUE(p.connected);
  zervapi::OrbiskDevice& profiler = p.profiler;
  // Each case writes 7 (or the enumeration of 2) and reads it back.
  struct Case {
    const char* key;
    std::function<ErrorStatus()> set;
    std::function<ErrorStatus(int&)> get;
  };
  auto intCase = [](const char* key, ErrorStatus (zervapi::OrbiskDevice::*set)(int),
                    ErrorStatus (zervapi::OrbiskDevice::*get)(int&) const,
                    zervapi::OrbiskDevice& d) {
    return Case{key, [&d, set] { return (d.*set)(7); }, [&d, get](int& v) { return (d.*get)(v); }};
  };
  // Differs from intCase only in taking a const setter. Pointers to const and non-const member
  // functions are distinct types without a conversion between them, so each kind of setter needs
  // its own helper.
  auto intConstCase = [](const char* key, ErrorStatus (zervapi::OrbiskDevice::*set)(int) const,
                         ErrorStatus (zervapi::OrbiskDevice::*get)(int&) const,
                         zervapi::OrbiskDevice& d) {
    return Case{key, [&d, set] { return (d.*set)(7); }, [&d, get](int& v) { return (d.*get)(v); }};
  };
  auto enumCase = [](const char* key, auto set, auto get, auto value, zervapi::OrbiskDevice& d) {
    return Case{key, [&d, set, value] { return (d.*set)(value); },
                [&d, get](int& v) {
                  // The getter needs a variable of its own enumeration type, which is taken from
                  // the value being written. The result is cast to int so that the loop can
                  // compare it with the stored number.
                  auto read = decltype(value)();
                  const ErrorStatus status = (d.*get)(read);
                  v = static_cast<int>(read);
                  return status;
                }};
  };
  using D = zervapi::OrbiskDevice;
  const Case cases[] = {
      enumCase("ImageDataMode", &D::setZervCaptureMode, &D::getZervCaptureMode,
               CaptureMode::DEPTH_AND_INTENSITY, profiler),
      intConstCase("DepthTimeout", &D::setZervDepthTimeout, &D::getZervDepthTimeout, profiler),
      enumCase("DepthTriggerSource", &D::setZervDepthTriggerSource, &D::getZervDepthTriggerSource,
               TriggerSource::ENCODER, profiler),
      intConstCase("EncoderDivider", &D::setZervEncoderDivide, &D::getZervEncoderDivide, profiler),
      enumCase("EncoderMultiplier", &D::setZervEncoderMultiplier, &D::getZervEncoderMultiplier,
               EncoderMultiplier::X2, profiler),
      enumCase("EncoderOutputMode", &D::setZervEncoderTriggerMode, &D::getZervEncoderTriggerMode,
               EncoderTriggerMode::BACKWARD, profiler),
      intConstCase("ScanExposureTime", &D::setZervExposure, &D::getZervExposure, profiler),
      enumCase("Filter", &D::setZervFilterType, &D::getZervFilterType, FilterType::MEDIAN,
               profiler),
      intConstCase("GrayThreshold", &D::setZervGrayFilterThresh, &D::getZervGrayFilterThresh,
                   profiler),
      intConstCase("DualSlope", &D::setZervHDRDualSlope, &D::getZervHDRDualSlope, profiler),
      intConstCase("TripleSlope", &D::setZervHDRTripleSlope, &D::getZervHDRTripleSlope, profiler),
      intConstCase("LaserPowerAdjust", &D::setZervLaserPowerLevel, &D::getZervLaserPowerLevel,
                   profiler),
      intConstCase("MaxFillingPointCount", &D::setZervMaxFillingPointCount,
                   &D::getZervMaxFillingPointCount, profiler),
      intCase("MaxStripeIntensity", &D::setZervMaxStripeIntensity, &D::getZervMaxStripeIntensity,
              profiler),
      intCase("MaxStripeWidth", &D::setZervMaxStripeWidth, &D::getZervMaxStripeWidth, profiler),
      enumCase("SmoothingWindowSize", &D::setZervMeanFilterWindow, &D::getZervMeanFilterWindow,
               MeanFilterWindow::WINDOW_8, profiler),
      enumCase("MedianWindowSize", &D::setZervMedianFilterWindow, &D::getZervMedianFilterWindow,
               MedianFilterWindow::WINDOW_5, profiler),
      intCase("MinStripeIntensity", &D::setZervMinStripeIntensity, &D::getZervMinStripeIntensity,
              profiler),
      intCase("MinStripeWidth", &D::setZervMinStripeWidth, &D::getZervMinStripeWidth, profiler),
      intConstCase("DepthLineNum", &D::setZervProfileNum, &D::getZervProfileNum, profiler),
      enumCase("SpotSelection", &D::setZervProfileStrategy, &D::getZervProfileStrategy,
               ProfileStrategy::FARTHEST, profiler),
      enumCase("ZDirectionNarrowing", &D::setZervROIMode, &D::getZervROIMode, ROIMode::NARROW,
               profiler),
      intConstCase("RawTimeout", &D::setZervRawTimeout, &D::getZervRawTimeout, profiler),
      intConstCase("LaserTriggerBeforeExposure", &D::setZervTriggerDelay, &D::getZervTriggerDelay,
                   profiler),
      enumCase("AnalogGain", &D::setScan3DAnalogGain, &D::getScan3DAnalogGain,
               ImageAnalogGain::GAIN_4, profiler),
      enumCase("AnalogGainFor4130", &D::setScan3DAnalogGainFor4130, &D::getScan3DAnalogGainFor4130,
               ImageAnalogGainFor4130::GAIN_2, profiler),
      intConstCase("DigitalGain", &D::setScan3DDigitalGain, &D::getScan3DDigitalGain, profiler),
      enumCase("ScanExposureMode", &D::setScanExposureMode, &D::getScanExposureMode,
               ExposureMode::HDR_TRIPLE_SLOPE, profiler),
  };
  // A copy taken before the first write. Each case compares the other group with it, so a change
  // made by any setter is caught at that setter.
  const Json::Value otherGroup = p.device->device.cameraConfig()["configs"][0];
  for (const Case& c : cases) {
    // Starting each case with an empty list is what makes "exactly one request" meaningful for the
    // setter.
    p.device->emulator.clearRequests();
    ASSERT_EQ(c.set().code, 0) << c.key;
    const std::vector<std::string> sent = p.sent();
    ASSERT_EQ(sent.size(), 1u) << c.key;
    // The number is taken from the device's store, not from the table, so no enumeration values
    // are spelled out here. What is pinned is that the request, the stored value and the value
    // read back agree.
    const Json::Value written = p.device->device.cameraConfig()["configs"][1][c.key];
    EXPECT_TRUE(written.isInt()) << c.key;
    EXPECT_EQ(sent[0], setConfigText(c.key, std::to_string(written.asInt()))) << c.key;
    EXPECT_EQ(p.device->device.cameraConfig()["configs"][0], otherGroup)
        << c.key << ": only the current group changes";
    int read = -1;
    ASSERT_EQ(c.get(read).code, 0) << c.key;
    EXPECT_EQ(read, written.asInt()) << c.key;
    // The getter asks for the whole configuration, once, and picks out its key. The filter is
    // needed because the setter's request is still in the list.
    EXPECT_EQ(p.sent("GetCameraConfig"), std::vector<std::string>{commandText("GetCameraConfig")})
        << c.key;
  }
  // Earlier keys survive later partial writes: the device merges.
  EXPECT_EQ(p.device->device.cameraConfig()["configs"][1]["ScanExposureTime"].asInt(), 7);
  // The group's name was never part of a partial write, so it too must have survived the merging.
  EXPECT_EQ(p.device->device.cameraConfig()["configs"][1]["objectName"].asString(), "Fast");
}

TEST(LegacyProfilerSettingsTest, AbsentKeysReadAsZeroAndLineRateIsWholeLines) {
  ConnectedProfiler p;
  ASSERT_TRUE(p.connected);
  p.device->device.removeValue("ScanExposureTime");
  // The 5 shows that the getter writes its output: a missing key gives success and 0, which a
  // caller cannot tell from a stored 0.
  int exposure = 5;
  EXPECT_EQ(p.profiler.getZervExposure(exposure).code, 0);
  EXPECT_EQ(exposure, 0);

  ASSERT_EQ(p.profiler.setZervLineRate(59.9).code, 0);
  EXPECT_EQ(p.sent().back(), setConfigText("FrameRate", "59"));
  // The fraction is cut off towards zero, so -3.7 becomes -3; rounding down would give -4. A
  // negative rate is sent on, not refused.
  ASSERT_EQ(p.profiler.setZervLineRate(-3.7).code, 0);
  EXPECT_EQ(p.sent().back(), setConfigText("FrameRate", "-3"));
  p.device->device.setValue("FrameRate", 59);
  double rate = 0;
  ASSERT_EQ(p.profiler.getZervLineRate(rate).code, 0);
  EXPECT_EQ(rate, 59.0);

  // No integer form: refused, nothing sent.
  p.device->emulator.clearRequests();
  // NaN and infinity have no integer value and 1e12 is beyond a 32-bit int. Casting any of them is
  // undefined, so the check must come before the cast.
  for (double bad : {std::nan(""), 1e12, -std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(p.profiler.setZervLineRate(bad).code, -4) << bad;
  }
  EXPECT_TRUE(p.sent().empty());

  p.device->device.setValue("ResolutionX", 0.025);
  float scale = 0;
  ASSERT_EQ(p.profiler.getZervXScale(scale).code, 0);
  EXPECT_FLOAT_EQ(scale, 0.025f);

  // This width needs no device: the call succeeds on an object that was never connected.
  zervapi::OrbiskDevice unconnected;
  int width = 0;
  EXPECT_EQ(unconnected.getZervXDataWidth(width).code, 0);
  EXPECT_EQ(width, 4096);
}

TEST(LegacyProfilerSettingsTest, HdrSequenceIsWrittenAsTwoLimits) {
  ConnectedProfiler p;
  ASSERT_TRUE(p.connected);
  // The times are sent as percentages of their total, here 1 + 1 + 2 = 4: the first limit is 1 / 4
  // = 25.0 and the second is half the total, 50.0.
  ASSERT_EQ(p.profiler.setScan3DHDRExposureSequence(1, 1, 2).code, 0);
  EXPECT_EQ(p.sent().back(),
            requestText({{"camera_config",
                          "\n\t{\n\t\t\"ExposureTimeLimit1\" : 25.0,\n\t\t\"ExposureTimeLimit2\" : "
                          "50.0\n\t}"},
                         {"cmd", quoted("SetCameraConfig")},
                         {"persistent", "false"}}));
  // A total of 0 cannot be divided by, so this is refused as an invalid argument.
  EXPECT_EQ(p.profiler.setScan3DHDRExposureSequence(0, 0, 0).code, -4);
  // Two maximum ints already exceed the int range, and signed overflow is undefined, so the total
  // has to be formed in a wider type.
  EXPECT_EQ(p.profiler
                .setScan3DHDRExposureSequence(std::numeric_limits<int>::max(),
                                              std::numeric_limits<int>::max(), 1)
                .code,
            0)
      << "large times do not overflow";

  // The getter reads three times under keys other than the two limits the setter writes, so the
  // values are placed in the device directly; this is no round trip.
  p.device->device.setValue("HdrExposureTime1", 10);
  p.device->device.setValue("HdrExposureTime2", 20);
  p.device->device.setValue("HdrExposureTime3", 30);
  int a = -1, b = -1, c = -1;
  ASSERT_EQ(p.profiler.getScan3DHDRExposureSequence(a, b, c).code, 0);
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, 20);
  EXPECT_EQ(c, 30);
  p.device->emulator.injectNext("GetCameraConfig", Reply::error("busy"));
  // Resetting to -1 shows that a failed read leaves the first output as it was.
  a = b = c = -1;
  EXPECT_EQ(p.profiler.getScan3DHDRExposureSequence(a, b, c).message, "busy");
  EXPECT_EQ(a, -1);
}

TEST(LegacyProfilerSettingsTest, EncoderScanningAndLightIndicator) {
  ConnectedProfiler p;
  ASSERT_TRUE(p.connected);
  unsigned int count = 0;
  ASSERT_EQ(p.profiler.getZervEncoderValue(count).code, 0);
  EXPECT_EQ(count, 123456u);
  EXPECT_EQ(p.sent(), std::vector<std::string>{commandText("GetEncoderPulseCount")});

  p.device->emulator.clearRequests();
  ASSERT_EQ(p.profiler.startZervCaptureImage().code, 0);
  // The order matters: the output format and the indicator are set before the capture is started.
  EXPECT_EQ(p.sent(), (std::vector<std::string>{
                          setConfigText("ProfileOutputFormat", "1"),
                          requestText({{"cmd", quoted("UpdateLightIndicator")},
                                       {"light_indicator_status", "1"},
                                       {"light_indicator_type", "2"}}),
                          commandText("StartCaptureImage"),
                      }));
  EXPECT_TRUE(p.device->device.scanning());
  ASSERT_EQ(p.profiler.stopZervCaptureImage().code, 0);
  EXPECT_FALSE(p.device->device.scanning());
  // The updates are (status, type) pairs. The list still holds just the one from the start, so
  // stopping sent none.
  EXPECT_EQ((p.device->device.lightIndicatorUpdates()), (std::vector<std::pair<int, int>>{{1, 2}}))
      << "stop leaves the indicator";

  // A failed start switches the indicator off again; the earlier steps' failures are ignored.
  p.device->emulator.injectNext("SetCameraConfig", Reply::error("ignored"));
  p.device->emulator.injectNext("StartCaptureImage", Reply::error("laser fault"));
  const ErrorStatus failed = p.profiler.startZervCaptureImage();
  EXPECT_EQ(failed.code, -2);
  EXPECT_EQ(failed.message, "laser fault");
  // The list keeps growing across calls: the first pair is from the successful start above, the
  // other two are the failed start switching the indicator on and then off again.
  EXPECT_EQ((p.device->device.lightIndicatorUpdates()),
            (std::vector<std::pair<int, int>>{{1, 2}, {1, 2}, {0, 2}}));

  p.device->emulator.injectNext("StopCaptureImage", Reply::error("not running"));
  EXPECT_EQ(p.profiler.stopZervCaptureImage().code, -2);
  p.device->emulator.injectNext("GetEncoderPulseCount", Reply::error("no encoder"));
  // Unlike the exposure times above, the counter is overwritten when the request fails: the 9
  // becomes 0, so a caller must check the status before trusting a zero count.
  count = 9;
  EXPECT_EQ(p.profiler.getZervEncoderValue(count).code, -2);
  EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace api
}  // namespace vantrel
