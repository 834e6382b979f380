// The legacy camera's settings against an emulated camera: the exact request of every setter
// family, the host range checks (which refuse before the connection is even looked at), the
// model gates by display name, and the composite settings.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "legacy/LegacyCameraSettings.h"
#include "legacy/LegacyTestSupport.h"
#include "orbisk/legacy.h"

namespace vantrel {
namespace api {
namespace {

using namespace legacy_test;

// A camera of the given model connected to its own emulated device.
struct ConnectedCamera {
  // A constructor cannot report failure, so each test must check connected before it uses the
  // camera. If the device does not start, device stays null, and emulator() and legacy() must not
  // be called.
  explicit ConnectedCamera(int modelCode = 13) {
    LegacyDeviceProfile profile;
    profile.modelCode = modelCode;
    device = startDevice(profile);
    if (!device) return;
    connected = camera.connect("127.0.0.1", device->port(), kConnectTimeoutMs).code == 0;
    // Drops the requests that connecting caused, so that sent() begins with the test's own.
    device->emulator.clearRequests();
  }
  DeviceEmulator& emulator() { return device->emulator; }
  LegacyDevice& legacy() { return device->device; }
  // Called without a name for the whole request list, or with one, such as "GetImageFormat", for
  // the requests of that command.
  std::vector<std::string> sent(const std::string& cmd = std::string()) {
    return requestsOf(device->emulator, cmd);
  }

  // Declared before camera, so it is destroyed after it: the camera goes away while its device is
  // still there.
  std::unique_ptr<LegacyDevice::Started> device;
  OrbiskDevice camera;
  bool connected = false;
};

// Builds the expected refusal text. The limits are passed as text because whole numbers appear as
// "100" and floating-point limits with six decimals, as in "0.100000". No space follows the full
// stop, and the comparison is exact.
std::string range(const std::string& name, const std::string& low, const std::string& high) {
  return "The valid " + name + " parameter range is from " + low + " to " + high +
         ".Please check the input value.";
}

TEST(LegacyCameraSettingsTest, PlainSettersSendTheirPropertyWithItsJsonType) {
  ConnectedCamera c;
  ASSERT_TRUE(c.connected);
  OrbiskDevice& camera = c.camera;
  struct Case {
    std::function<ErrorStatus()> set;
    std::string key;
    std::string value;  // as the request writes it
  };
  using PCS = PointCloudProcessingSettings;
  std::vector<double> sequence{0.1, 12.5};
  // The values show the JSON type of each property. Enumerations and integers are written bare,
  // floating-point values keep a fraction even when whole, so 999 becomes 999.0, and the exposure
  // sequence travels as one quoted string. The key cannot be derived from the setter's name:
  // setCloudNoiseRemovalMode writes "PointCloudNoiseRemoval".
  const Case cases[] = {
      {[&] { return camera.setCloudEdgePreservationMode(PCS::EDGE_SMOOTH); },
       "PointCloudEdgePreservation", "2"},
      {[&] { return camera.setCloudNoiseRemovalMode(PCS::NOISE_REMOVAL_STRONG); },
       "PointCloudNoiseRemoval", "3"},
      {[&] { return camera.setCloudOutlierFilterMode(PCS::OUTLIER_FILTER_WEAK); },
       "CloudOutlierFilterMode", "1"},
      {[&] { return camera.setCloudOutlierRemovalMode(PCS::OUTLIER_REMOVAL_NORMAL); },
       "PointCloudOutlierRemoval", "2"},
      {[&] { return camera.setCloudSmoothMode(PCS::SMOOTH_OFF); }, "CloudSmoothMode", "0"},
      {[&] { return camera.setCloudSurfaceSmoothingMode(PCS::SURFACE_SMOOTHING_WEAK); },
       "PointCloudSurfaceSmoothing", "1"},
      {[&] { return camera.setFringeContrastThreshold(100); }, "FringeContrastThreshold", "100"},
      {[&] { return camera.setFringeMinThreshold(1); }, "FringeMinThreshold", "1"},
      {[&] { return camera.setScan2DExpectedGrayValue(0); }, "Scan2DExpectedGrayValue", "0"},
      {[&] { return camera.setScan2DExpectedGrayValue(255); }, "Scan2DExpectedGrayValue", "255"},
      {[&] { return camera.setScan2DExposureMode(Scanning2DSettings::EXPOSURE_FLASH); },
       "Scan2DExposureMode", "3"},
      {[&] { return camera.setScan2DExposureTime(999); }, "Scan2DExposureTime", "999.0"},
      {[&] { return camera.setScan2DExposureTime(12.5); }, "Scan2DExposureTime", "12.5"},
      {[&] { return camera.setScan2DSharpenFactor(0); }, "Scan2DSharpenFactor", "0.0"},
      {[&] { return camera.setScan2DToneMappingEnable(true); }, "Scan2DToneMappingEnable", "true"},
      {[&] { return camera.setScan3DGain(16); }, "Scan3DGain", "16.0"},
      {[&] { return camera.setProjectorAntiFlickerMode(ProjectorSettings::ANTI_FLICKER_AC60HZ); },
       "AntiFlickerMode", "2"},
      {[&] {
         return camera.setProjectorFringeCodingMode(ProjectorSettings::FRINGE_CODING_ACCURATE);
       },
       "ProjectorFringeCodingMode", "1"},
      {[&] { return camera.setProjectorPowerLevel(ProjectorSettings::POWER_LOW); },
       "ProjectorPowerLevel", "2"},
      {[&] { return camera.setScan2DHDRExposureSequence(sequence); }, "Scan2DHDRExposureSequence",
       "\"0.1ms,12.5ms\""},
  };
  for (const Case& test : cases) {
    // Cleared for each setter, so that the comparison below proves exactly one request and no
    // preceding read.
    c.emulator().clearRequests();
    const ErrorStatus status = test.set();
    EXPECT_EQ(status.code, 0) << test.key << " " << status.message;
    EXPECT_EQ(c.sent(), std::vector<std::string>{setParamsText(test.key, test.value)}) << test.key;
  }
}

TEST(LegacyCameraSettingsTest, PlainGettersConvertTheDeviceValue) {
  ConnectedCamera c;
  ASSERT_TRUE(c.connected);
  // The values are planted in the device itself, past the setters, so the getters are tested
  // alone: an integer, a fraction, a boolean and an enumeration, where 2 must come back as
  // NOISE_REMOVAL_NORMAL.
  c.legacy().setValue("FringeMinThreshold", 17);
  c.legacy().setValue("Scan2DSharpenFactor", 2.5);
  c.legacy().setValue("Scan2DToneMappingEnable", true);
  c.legacy().setValue("PointCloudNoiseRemoval", 2);
  c.legacy().setValue("Scan2DExposureTime", 5000.0);  // beyond the setter's range: as given
  int threshold = 0;
  double factor = 0, time = 0;
  bool tone = false;
  PointCloudProcessingSettings::PointCloudNoiseRemoval noise{};
  EXPECT_EQ(c.camera.getFringeMinThreshold(threshold).code, 0);
  EXPECT_EQ(c.camera.getScan2DSharpenFactor(factor).code, 0);
  EXPECT_EQ(c.camera.getScan2DToneMappingEnable(tone).code, 0);
  EXPECT_EQ(c.camera.getCloudNoiseRemovalMode(noise).code, 0);
  EXPECT_EQ(c.camera.getScan2DExposureTime(time).code, 0);
  EXPECT_EQ(threshold, 17);
  EXPECT_DOUBLE_EQ(factor, 2.5);
  EXPECT_TRUE(tone);
  EXPECT_EQ(noise, PointCloudProcessingSettings::NOISE_REMOVAL_NORMAL);
  EXPECT_DOUBLE_EQ(time, 5000.0);
  // The oldest request belongs to the first getter above and must name just that one property.
  EXPECT_EQ(c.sent()[0], getParamsText("FringeMinThreshold"));

  // A failed read writes 0.
  c.legacy().removeValue("Scan3DGain");
  // A start value other than 0 is needed to see that the failed read overwrites it.
  double gain = 3;
  const ErrorStatus missing = c.camera.getScan3DGain(gain);
  EXPECT_EQ(missing.code, -2);
  EXPECT_EQ(missing.message, "No such property: Scan3DGain");
  EXPECT_EQ(gain, 0.0);
}

TEST(LegacyCameraSettingsTest, RangesAreCheckedBeforeTheConnection) {
  OrbiskDevice camera;  // never connected: a refusal proves the check came first
  std::vector<double> tooMany(6, 1.0);
  // The first value is fine and the second is just past the limit of 999, so every element has to
  // be checked, not only the first.
  std::vector<double> badTime{1.0, 1000.0};
  struct Case {
    const char* name;
    std::function<ErrorStatus()> set;
    std::string message;
  };
  // The rows try values just outside the limits, such as 0 and 101 for a range of 1 to 100.
  // Comparisons with NaN are false, so a check that only asked whether the value is too low or too
  // high would let it pass; it must be refused like any other value outside the range.
  const Case cases[] = {
      {"contrast 0", [&] { return camera.setFringeContrastThreshold(0); },
       range("FringeContrastThreshold", "1", "100")},
      {"contrast 101", [&] { return camera.setFringeContrastThreshold(101); },
       range("FringeContrastThreshold", "1", "100")},
      {"min threshold", [&] { return camera.setFringeMinThreshold(-3); },
       range("FringeMinThreshold", "1", "100")},
      {"grey 256", [&] { return camera.setScan2DExpectedGrayValue(256); },
       range("Scan2DExpectedGrayValue", "0", "255")},
      {"exposure 999.5", [&] { return camera.setScan2DExposureTime(999.5); },
       range("Scan2DExposureTime", "0.100000", "999.000000")},
      {"exposure 0.05", [&] { return camera.setScan2DExposureTime(0.05); },
       range("Scan2DExposureTime", "0.100000", "999.000000")},
      {"exposure NaN", [&] { return camera.setScan2DExposureTime(std::nan("")); },
       range("Scan2DExposureTime", "0.100000", "999.000000")},
      {"sharpen", [&] { return camera.setScan2DSharpenFactor(5.01); },
       range("Scan2DSharpenFactor", "0.000000", "5.000000")},
      {"gain", [&] { return camera.setScan3DGain(-0.1); },
       range("Scan3DGain", "0.000000", "16.000000")},
      {"depth lower 0",
       [&] {
         // The two depth limits have different upper bounds, 4000 for the lower limit and 5000 for
         // the upper one, so the expected texts differ.
         return camera.setDepthRange({0, 100});
       },
       range("depthLowerLimit", "1", "4000")},
      {"depth upper 5001",
       [&] {
         return camera.setDepthRange({10, 5001});
       },
       range("depthUpperLimit", "1", "5000")},
      {"depth equal",
       [&] {
         // Both numbers lie inside their own ranges, but the lower limit must be smaller than the
         // upper one. That refusal has its own short text without a range.
         return camera.setDepthRange({300, 300});
       },
       "Invalid parameter input."},
      {"exposure count 0", [&] { return camera.setScan3DExposure({}); },
       "Exposure multiplier error. " + range("Scan3DExposureCount", "1", "3")},
      {"exposure count 4",
       [&] {
         // The number of exposures is checked as well as the times: all four times are valid, and
         // the message speaks of the count alone.
         return camera.setScan3DExposure({1, 1, 1, 1});
       },
       "Exposure multiplier error. " + range("Scan3DExposureCount", "1", "3")},
      {"second time 120",
       [&] {
         // The first time, 5, is valid, so the message must point at the second. It counts from 0,
         // hence "Scan3DExposureTime1", although the property written for that time is
         // "Scan3DExposureTime2".
         return camera.setScan3DExposure({5, 120});
       },
       "Exposure time error. " + range("Scan3DExposureTime1", "0.100000", "99.000000")},
      {"first time 0", [&] { return camera.setScan3DExposure({0}); },
       "Exposure time error. " + range("Scan3DExposureTime0", "0.100000", "99.000000")},
      {"HDR six values", [&] { return camera.setScan2DHDRExposureSequence(tooMany); },
       "The valid parameter sequence range is from 1 to 5. Please check the size of input "
       "values."},
      {"HDR one bad value", [&] { return camera.setScan2DHDRExposureSequence(badTime); },
       range("Scan2DHDRExposureSequence", "0.100000", "999.000000")},
      {"board 10", [&] { return camera.setBoardType(HandeyeCalibrationSettings::BOARD_UNKNOWN); },
       "Unknown calibration board model."},
      {"mounting 2",
       [&] { return camera.setCalibrateType(HandeyeCalibrationSettings::MOUNTING_UNKNOWN); },
       "Unknown camera mounting method."},
  };
  for (const Case& c : cases) {
    const ErrorStatus status = c.set();
    EXPECT_EQ(status.code, -4) << c.name;
    EXPECT_EQ(status.message, c.message) << c.name;
  }
  // Six numbers are one short of the seven required. This refusal has its own code, -9, where the
  // setters above give -4, and it too comes without a connection.
  const ErrorStatus pose = camera.addPoseAndDetect({1, 2, 3, 4, 5, 6});
  EXPECT_EQ(pose.code, -9);
  EXPECT_EQ(pose.message,
            "The calibration pose must contain 7 numbers: 3 translations + quaternions.");
}

TEST(LegacyCameraSettingsTest, RangeBoundsAreSentAndRefusalsSendNothing) {
  ConnectedCamera c;
  ASSERT_TRUE(c.connected);
  // Refused calls stand before and after the accepted one, and the request list below must show
  // only the accepted one.
  EXPECT_EQ(c.camera.setFringeContrastThreshold(0).code, -4);
  EXPECT_EQ(c.camera.setScan2DExposureTime(0.1).code, 0);
  EXPECT_EQ(c.camera.setScan2DExposureTime(1000).code, -4);
  // The double nearest to 0.1, written with 17 significant digits, reads 0.10000000000000001. The
  // limit itself belongs to the range and is sent.
  EXPECT_EQ(c.sent(),
            std::vector<std::string>{setParamsText("Scan2DExposureTime", "0.10000000000000001")});
}

TEST(LegacyCameraSettingsTest, ModelGatesGoByTheDisplayName) {
  struct Case {
    int model;
    // Each flag tells whether the model passes that gate, except flashRefused, which is true where
    // the flash exposure mode is turned down.
    bool antiFlicker, fringeCoding, powerLevel, zul, laser, flashRefused;
  };
  // The gates are independent of each other. Model 0 passes only the power level gate, model 3
  // passes fringe coding but not anti-flicker, and model 10 shares the laser gate with models 4
  // and 104 but is alone in refusing flash.
  const Case cases[] = {
      {0, false, false, true, false, false, false},    // Velt M
      {2, true, true, true, false, false, false},      // NIMRA
      {3, false, true, true, false, false, false},     // MARDO XS
      {8, false, false, false, true, false, false},    // ZUL-260
      {10, false, false, false, false, true, true},    // KRT S
      {4, false, false, false, false, true, false},    // Krantel L
      {13, true, true, true, false, false, false},     // MARDO M
      {104, false, false, false, false, true, false},  // Krantel L Enhanced
  };
  const std::string nimraMardo =
      "This API only support with Orbisk NIMRA and MARDO series Industrial 3D Cameras.";
  const std::string nimraVeltMardo =
      "This API only support with Orbisk NIMRA, VELT and MARDO series Industrial 3D Cameras.";
  const std::string zul = "This API only support with Orbisk ZUL Industrial 3D Camera.";
  const std::string krantel = "This API only support with Orbisk Krantel Industrial 3D Camera.";
  for (const Case& test : cases) {
    // A new device and connection for each row, because the model is fixed when the device starts.
    ConnectedCamera c(test.model);
    ASSERT_TRUE(c.connected) << test.model;
    OrbiskDevice& camera = c.camera;
    // Each emulated model serves the settings of its family from the start.
    auto expectGate = [&](const ErrorStatus& status, bool allowed, int refusal,
                          const std::string& text, const char* what) {
      // The refusal code depends on the direction: a getter that is gated off gives -5 and a
      // setter -4, both with the same text for a given gate.
      if (allowed) {
        EXPECT_EQ(status.code, 0) << test.model << " " << what << " " << status.message;
      } else {
        EXPECT_EQ(status.code, refusal) << test.model << " " << what;
        EXPECT_EQ(status.message, text) << test.model << " " << what;
      }
    };
    // Given a definite value, because the check after the gates needs to see that a refused getter
    // did not touch it. Where the gate is open, the setter then writes back what the getter has
    // just read.
    ProjectorSettings::AntiFlickerMode flicker = ProjectorSettings::ANTI_FLICKER_AC50HZ;
    ProjectorSettings::FringeCodingMode coding{};
    ProjectorSettings::PowerLevel power{};
    ZulSettings::ZulCaptureMode capture{};
    ZulSettings zulSettings;
    LaserSettings laser;
    expectGate(camera.getProjectorAntiFlickerMode(flicker), test.antiFlicker, -5, nimraMardo,
               "get anti-flicker");
    expectGate(camera.setProjectorAntiFlickerMode(flicker), test.antiFlicker, -4, nimraMardo,
               "set anti-flicker");
    expectGate(camera.getProjectorFringeCodingMode(coding), test.fringeCoding, -5, nimraMardo,
               "get fringe coding");
    expectGate(camera.setProjectorPowerLevel(power), test.powerLevel, -4, nimraVeltMardo,
               "set power");
    expectGate(camera.getProjectorPowerLevel(power), test.powerLevel, -5, nimraVeltMardo,
               "get power");
    expectGate(camera.getZulCaptureMode(capture), test.zul, -5, zul, "get zul capture");
    expectGate(camera.setZulSettings(zulSettings), test.zul, -4, zul, "set zul settings");
    expectGate(camera.getLaserSettings(laser), test.laser, -5, krantel, "get laser");
    // Tried on every model, since this restriction is separate from the gates above and has its
    // own message.
    const ErrorStatus flash = camera.setScan2DExposureMode(Scanning2DSettings::EXPOSURE_FLASH);
    if (test.flashRefused) {
      EXPECT_EQ(flash.code, -4) << test.model;
      EXPECT_EQ(flash.message,
                "FLASH mode in Scanning2DSettings::Scan2DExposureMode is not supported.");
    } else {
      EXPECT_EQ(flash.code, 0) << test.model;
    }
    if (!test.antiFlicker) {
      EXPECT_EQ(flicker, ProjectorSettings::ANTI_FLICKER_AC50HZ) << "left unchanged";
    }
  }

  // The gate reads the device's own model name when it sends one.
  LegacyDeviceProfile named;
  // Code and name disagree on purpose. By code 8 the row above would open the zul gate and close
  // the anti-flicker gate; with this name the results must be the other way round.
  named.modelCode = 8;
  named.modelName = "Orbisk NIMRA";
  auto device = startDevice(named);
  ASSERT_TRUE(device);
  OrbiskDevice camera;
  ASSERT_EQ(camera.connect("127.0.0.1", device->port(), kConnectTimeoutMs).code, 0);
  // Planted so that the read behind the opened gate has a value to return.
  device->device.setValue("AntiFlickerMode", 1);
  ProjectorSettings::AntiFlickerMode flicker{};
  EXPECT_EQ(camera.getProjectorAntiFlickerMode(flicker).code, 0);
  ZulSettings::ZulCaptureMode capture{};
  EXPECT_EQ(camera.getZulCaptureMode(capture).code, -5);
}

TEST(LegacyCameraSettingsTest, FamilySettingsFromTheStartAreAcceptedWhenWrittenBack) {
  ConnectedCamera krantel(4);
  ASSERT_TRUE(krantel.connected);
  LaserSettings laser;
  ASSERT_EQ(krantel.camera.getLaserSettings(laser).code, 0);
  // The settings go back exactly as they were read, so the emulated start values must satisfy the
  // setter's range checks, and the frame range must survive its conversion into amplitude and
  // offset.
  const ErrorStatus written = krantel.camera.setLaserSettings(laser);
  EXPECT_EQ(written.code, 0) << "inside every host range: " << written.message;
  // Read into a fresh record, so that equal fields come from the device and not from the values
  // written before.
  LaserSettings again;
  ASSERT_EQ(krantel.camera.getLaserSettings(again).code, 0);
  EXPECT_EQ(again.FrameRangeStart, laser.FrameRangeStart);
  EXPECT_EQ(again.FrameRangeEnd, laser.FrameRangeEnd);
  EXPECT_EQ(again.FramePartitionCount, laser.FramePartitionCount);
  EXPECT_EQ(again.PowerLevel, laser.PowerLevel);

  ConnectedCamera zul(8);
  ASSERT_TRUE(zul.connected);
  ZulSettings settings;
  ASSERT_EQ(zul.camera.getZulSettings(settings).code, 0);
  EXPECT_EQ(zul.camera.setZulSettings(settings).code, 0);
}

TEST(LegacyCameraSettingsTest, ProjectorGettersKeepAndZulGettersClearOnAFailedRead) {
  ConnectedCamera nimra(2);
  ASSERT_TRUE(nimra.connected);
  nimra.legacy().removeValue("ProjectorPowerLevel");
  // Starts at a value that a cleared output would not show, so that an untouched variable can be
  // told from one that was reset.
  ProjectorSettings::PowerLevel power = ProjectorSettings::POWER_LOW;
  EXPECT_EQ(nimra.camera.getProjectorPowerLevel(power).code, -2);
  EXPECT_EQ(power, ProjectorSettings::POWER_LOW);

  ConnectedCamera zul(8);
  ASSERT_TRUE(zul.connected);
  zul.legacy().removeValue("ZulCaptureMode");
  zul.legacy().removeValue("FringeCodingMode");
  // Starts at the other mode, so the FRINGE_CODING_FAST expected below must have been written by
  // the failed getter.
  ZulSettings::ZulFringeCodingMode coding = ZulSettings::FRINGE_CODING_ACCURATE;
  EXPECT_EQ(zul.camera.getZulFringeCodingMode(coding).code, -2);
  EXPECT_EQ(coding, ZulSettings::FRINGE_CODING_FAST);

  // Settings: the capture mode first; the coding mode only after it was written.
  zul.legacy().setValue("ZulCaptureMode", 1);
  ZulSettings settings;
  settings.fringeCodingMode = ZulSettings::FRINGE_CODING_ACCURATE;
  // The capture mode is read first and succeeds, with 1 giving CAPTURE_MODE_ACCURATE. The coding
  // mode then fails, which sets the status to -2 and the field to FRINGE_CODING_FAST, while the
  // capture mode already read stays.
  const ErrorStatus read = zul.camera.getZulSettings(settings);
  EXPECT_EQ(read.code, -2);
  EXPECT_EQ(settings.captureMode, ZulSettings::CAPTURE_MODE_ACCURATE);
  EXPECT_EQ(settings.fringeCodingMode, ZulSettings::FRINGE_CODING_FAST);
  zul.emulator().clearRequests();
  // Makes the device refuse the next write, which is the one for the capture mode. Its error text
  // must reach the caller unchanged.
  zul.emulator().injectNext("SetCameraParams", Reply::error("refused"));
  EXPECT_EQ(zul.camera.setZulSettings(settings).message, "refused");
  EXPECT_EQ(zul.sent().size(), 1u) << "the coding mode is not written after a failed capture mode";
}

TEST(LegacyCameraSettingsTest, RegionsMustFitTheImageReportedByTheDevice) {
  ConnectedCamera c;
  ASSERT_TRUE(c.connected);
  // The first pair is the size of the 2D image and the second that of the 3D image. They differ,
  // so a check against the wrong pair would be noticed.
  c.legacy().setImageFormat(1920, 1200, 1280, 1024);
  // A region that covers the whole image still fits, so the limit itself is allowed.
  EXPECT_EQ(c.camera.setScan2DROI({0, 0, 1920, 1200}).code, 0);
  EXPECT_EQ(c.sent("SetCameraParams").back(),
            setParamsText("Scan2DROI",
                          "\n\t{\n\t\t\"Height\" : 1200,\n\t\t\"Width\" : 1920,\n\t\t\"X\" : "
                          "0,\n\t\t\"Y\" : 0\n\t}"));
  // The size comes from the device at the time of the call, which the GetImageFormat request
  // shows.
  EXPECT_EQ(c.sent("GetImageFormat").back(), commandText("GetImageFormat"));

  struct Case {
    const char* name;
    bool twoD;
    ROI roi;
    std::string message;
  };
  const std::string message2D =
      "The maximum image size is width : 1920, height : 1200. Please check the input ROI value.";
  // The 3D text ends in a lower-case "roi" where the 2D text has "ROI", so the two cannot share
  // one string.
  const std::string message3D =
      "The maximum image size is width : 1280, height : 1024. Please check the input roi value.";
  // Offset and size count together: 10 + 1915 = 1925 exceeds 1920, and 1 + 1200 = 1201 exceeds
  // 1200. In the wrapping row, 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, a mere 16, so the sum must
  // not be trusted in that width.
  const Case cases[] = {
      {"one column too wide", true, {0, 0, 1921, 1200}, message2D},
      {"offset pushes out", true, {10, 0, 1915, 100}, message2D},
      {"too tall", true, {0, 1, 10, 1200}, message2D},
      {"wraps around 2^32", true, {0xFFFFFFF0u, 0, 0x20, 10}, message2D},
      {"3D too wide", false, {0, 0, 1281, 10}, message3D},
  };
  for (const Case& test : cases) {
    c.emulator().clearRequests();
    const ErrorStatus status =
        test.twoD ? c.camera.setScan2DROI(test.roi) : c.camera.setScan3DROI(test.roi);
    EXPECT_EQ(status.code, -4) << test.name;
    EXPECT_EQ(status.message, test.message) << test.name;
    // The size query may go out, but no region may be written after a refusal.
    EXPECT_TRUE(c.sent("SetCameraParams").empty()) << test.name;
  }
  EXPECT_EQ(c.camera.setScan3DROI({0, 0, 1280, 1024}).code, 0);

  // A failed size read leaves every size 0: only an empty region fits.
  c.emulator().injectNext("GetImageFormat", Reply::error("busy"));
  // The caller sees the refusal of the region against a size of 0 by 0, not the device's "busy".
  EXPECT_EQ(c.camera.setScan2DROI({0, 0, 1, 1}).message,
            "The maximum image size is width : 0, height : 0. Please check the input ROI value.");

  Json::Value region(Json::objectValue);
  region["X"] = 4;
  region["Y"] = 5;
  region["Width"] = 600;
  region["Height"] = 700;
  c.legacy().setValue("Scan3DROI", region);
  ROI read;
  ASSERT_EQ(c.camera.getScan3DROI(read).code, 0);
  EXPECT_EQ(read.x, 4u);
  EXPECT_EQ(read.y, 5u);
  EXPECT_EQ(read.width, 600u);
  EXPECT_EQ(read.height, 700u);
  // read still holds the region read above, so the width of 0 below shows that a failed read
  // clears the record.
  c.legacy().removeValue("Scan2DROI");
  EXPECT_EQ(c.camera.getScan2DROI(read).code, -2);
  EXPECT_EQ(read.width, 0u);
}

TEST(LegacyCameraSettingsTest, DepthRangeAndExposureTimesWriteEachKeyInOrder) {
  ConnectedCamera c;
  ASSERT_TRUE(c.connected);
  ASSERT_EQ(c.camera.setDepthRange({300, 1500}).code, 0);
  ASSERT_EQ(c.camera.setScan3DExposure({5, 7.5}).code, 0);
  // Lower limit before upper, then the count before the times. The first exposure time has no
  // number in its key and the second ends in 2; the whole number 5 is still written as 5.0.
  EXPECT_EQ(c.sent(), (std::vector<std::string>{
                          setParamsText("DepthLowerLimit", "300"),
                          setParamsText("DepthUpperLimit", "1500"),
                          setParamsText("Scan3DExposureCount", "2"),
                          setParamsText("Scan3DExposureTime", "5.0"),
                          setParamsText("Scan3DExposureTime2", "7.5"),
                      }));

  // A failed write ends the sequence.
  c.emulator().clearRequests();
  // Fails the first of the two writes, so a single request in the list proves that the upper limit
  // was not attempted.
  c.emulator().injectNext("SetCameraParams", Reply::error("locked"));
  const ErrorStatus status = c.camera.setDepthRange({300, 1500});
  EXPECT_EQ(status.code, -4);
  EXPECT_EQ(status.message, "locked");
  EXPECT_EQ(c.sent().size(), 1u);

  // Reads: every read is made, the last status stands.
  DepthRange depth{9, 9};
  c.legacy().setValue("DepthUpperLimit", 2000);
  EXPECT_EQ(c.camera.getDepthRange(depth).code, 0) << "the upper read decides";
  EXPECT_EQ(depth.lower, 300);
  EXPECT_EQ(depth.upper, 2000);
  // The failed lower read leaves 0 in its field, yet the call reports success because the upper
  // read comes last and its status wins. A caller cannot rely on the code alone here.
  c.legacy().removeValue("DepthLowerLimit");
  EXPECT_EQ(c.camera.getDepthRange(depth).code, 0);
  EXPECT_EQ(depth.lower, 0);

  // A third time exists on the device, but the count is still 2, so it must not be returned. The
  // four old entries of the vector must go as well.
  c.legacy().setValue("Scan3DExposureTime3", 9.0);
  std::vector<double> times{1, 2, 3, 4};
  ASSERT_EQ(c.camera.getScan3DExposure(times).code, 0);
  EXPECT_EQ(times, (std::vector<double>{5.0, 7.5}));
  // Beyond the limit of three, so the getter must cap the count and not ask for a fourth time.
  c.legacy().setValue("Scan3DExposureCount", 7);
  ASSERT_EQ(c.camera.getScan3DExposure(times).code, 0);
  EXPECT_EQ(times, (std::vector<double>{5.0, 7.5, 9.0})) << "three times exist at most";
  // Without a count no time can be read. The result is an empty vector, not the three times left
  // from the call before.
  c.legacy().removeValue("Scan3DExposureCount");
  EXPECT_EQ(c.camera.getScan3DExposure(times).code, -2);
  EXPECT_TRUE(times.empty());
}

TEST(LegacyCameraSettingsTest, HdrSequenceTextsConvertBothWays) {
  struct Case {
    std::string text;
    std::vector<double> values;
  };
  // Only a number directly followed by "ms" counts: in "5 ms,7ms" the space drops the 5 and leaves
  // 7. A decimal point without digits after it is accepted, so "1.ms" gives 1, and a text without
  // any match gives an empty list.
  const Case cases[] = {
      {"0.1ms,12.5ms", {0.1, 12.5}},
      {"3ms,40ms,999ms", {3, 40, 999}},
      {"no numbers here", {}},
      {"5 ms,7ms", {7}},
      {"1.ms", {1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseExposureSequenceText(c.text), c.values) << c.text;
  }
  EXPECT_EQ(formatExposureSequenceText({0.1, 12.5}), "0.1ms,12.5ms");
  // Numbers are written with four significant digits and no trailing zeros: 123.45 becomes 123.5,
  // 999 stays 999, and 0.12345 below becomes 0.1235. Longer values therefore do not survive a
  // round trip.
  EXPECT_EQ(formatExposureSequenceText({123.45, 999}), "123.5ms,999ms");
  EXPECT_EQ(formatExposureSequenceText({0.12345}), "0.1235ms");

  ConnectedCamera camera;
  ASSERT_TRUE(camera.connected);
  camera.legacy().setValue("Scan2DHDRExposureSequence", "0.1ms,12.5ms");
  // The old element must be replaced, not kept in front of the values read.
  std::vector<double> sequence{8};
  ASSERT_EQ(camera.camera.getScan2DHDRExposureSequence(sequence).code, 0);
  EXPECT_EQ(sequence, (std::vector<double>{0.1, 12.5}));
}

TEST(LegacyCameraSettingsTest, LaserSettingsConvertTheFrameRange) {
  struct Case {
    int start, end, amplitude, offset;
  };
  // The amplitude is end minus start. The offset is half of start + end - 100, cut toward zero: 29
  // and 80 give 9 / 2 = 4, 0 and 99 give -1 / 2 = 0, and 10 and 40 give -50 / 2 = -25. The cut
  // loses a half when the amplitude is odd, yet the way back must still restore both ends exactly.
  const Case cases[] = {{0, 99, 99, 0}, {29, 80, 51, 4}, {0, 100, 100, 0}, {10, 40, 30, -25}};
  ConnectedCamera c(4);
  ASSERT_TRUE(c.connected);
  for (const Case& test : cases) {
    EXPECT_EQ(laserOffsetFromFrameRange(test.start, test.end), test.offset) << test.start;
    // Both start outside the valid range, so a conversion that left one of them unset would be
    // seen.
    int start = -1, end = -1;
    frameRangeFromLaser(test.amplitude, test.offset, start, end);
    EXPECT_EQ(start, test.start) << test.amplitude << "/" << test.offset;
    EXPECT_EQ(end, test.end) << test.amplitude << "/" << test.offset;

    c.emulator().clearRequests();
    LaserSettings settings;
    settings.FrameRangeStart = test.start;
    settings.FrameRangeEnd = test.end;
    settings.FramePartitionCount = 2;
    settings.PowerLevel = 80;
    settings.FringeCodingMode = 1;
    // One call makes five writes, in the order listed below. The amplitude and the offset both
    // come from the frame range, which is not sent as such.
    ASSERT_EQ(c.camera.setLaserSettings(settings).code, 0);
    EXPECT_EQ(c.sent(), (std::vector<std::string>{
                            setParamsText("LaserFrameAmplitude", std::to_string(test.amplitude)),
                            setParamsText("LaserFrameOffset", std::to_string(test.offset)),
                            setParamsText("LaserFramePartitionCount", "2"),
                            setParamsText("LaserPowerLevel", "80"),
                            setParamsText("LaserFringeCodingMode", "1"),
                        }));
    // The way back through the device: amplitude and offset must again give the start and end that
    // were set, including the rows with an odd amplitude.
    LaserSettings read;
    ASSERT_EQ(c.camera.getLaserSettings(read).code, 0);
    EXPECT_EQ(read.FrameRangeStart, test.start);
    EXPECT_EQ(read.FrameRangeEnd, test.end);
    EXPECT_EQ(read.FramePartitionCount, 2);
    EXPECT_EQ(read.PowerLevel, 80);
    EXPECT_EQ(read.FringeCodingMode, 1);
  }

  struct Refusal {
    LaserSettings settings;
    std::string name;
    std::string low, high;
  };
  auto laser = [](int start, int end, int partitions, int power) {
    LaserSettings s;
    s.FrameRangeStart = start;
    s.FrameRangeEnd = end;
    s.FramePartitionCount = partitions;
    s.PowerLevel = power;
    return s;
  };
  // The second row breaks two rules, since 0 to 101 is also wider than 100, and its expected name
  // shows that the end is checked before the width. The ranges 10 to 30, with a width of 20, and
  // 60 to 20, with -40, are both too narrow, so a reversed range needs no message of its own.
  const Refusal refusals[] = {
      {laser(-1, 50, 1, 50), "FrameRangeStart", "0", "100"},
      {laser(0, 101, 1, 50), "FrameRangeEnd", "0", "100"},
      {laser(10, 30, 1, 50), "FrameRangeEnd - FrameRangeStart", "25", "100"},
      {laser(60, 20, 1, 50), "FrameRangeEnd - FrameRangeStart", "25", "100"},
      {laser(0, 50, 5, 50), "LaserFramePartitionCount", "1", "4"},
      {laser(0, 50, 1, 49), "LaserPowerLevel", "50", "100"},
  };
  for (const Refusal& r : refusals) {
    const ErrorStatus status = c.camera.setLaserSettings(r.settings);
    EXPECT_EQ(status.code, -4) << r.name;
    EXPECT_EQ(status.message, range(r.name, r.low, r.high)) << r.name;
  }

  // Reading stops at the first failure, with the documented stand-ins.
  c.legacy().removeValue("LaserFrameOffset");
  LaserSettings partial;
  partial.FramePartitionCount = 3;
  // With the offset missing, 0 stands in for it. An amplitude of 40 around the middle of 50 then
  // gives 30 to 70.
  c.legacy().setValue("LaserFrameAmplitude", 40);
  EXPECT_EQ(c.camera.getLaserSettings(partial).code, -2);
  EXPECT_EQ(partial.FrameRangeStart, 30);
  EXPECT_EQ(partial.FrameRangeEnd, 70);
  EXPECT_EQ(partial.FramePartitionCount, 3) << "later fields keep their values";
  c.legacy().setValue("LaserFrameOffset", 0);
  c.legacy().removeValue("LaserPowerLevel");
  EXPECT_EQ(c.camera.getLaserSettings(partial).code, -2);
  EXPECT_EQ(partial.PowerLevel, 20);

  // Absurd device values stay defined.
  int start = 0, end = 0;
  // Adding to the largest int would overflow, which is undefined for signed numbers. The
  // conversion has to avoid that and hold the end at the largest int.
  frameRangeFromLaser(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), start, end);
  EXPECT_EQ(end, std::numeric_limits<int>::max());
}

TEST(LegacyCameraSettingsTest, StatusReadsResolutionAndTemperatures) {
  ConnectedCamera mardo;
  ASSERT_TRUE(mardo.connected);
  // All four numbers differ, so a swap of width and height or of the 2D and 3D sizes would be
  // noticed.
  mardo.legacy().setImageFormat(2448, 2048, 1224, 1024);
  DeviceResolution resolution;
  ASSERT_EQ(mardo.camera.getDeviceResolution(resolution).code, 0);
  EXPECT_EQ(resolution.width2D, 2448u);
  EXPECT_EQ(resolution.height2D, 2048u);
  EXPECT_EQ(resolution.width3D, 1224u);
  EXPECT_EQ(resolution.height3D, 1024u);

  DeviceTemperature temperature;
  ASSERT_EQ(mardo.camera.getDeviceTemperature(temperature).code, 0);
  EXPECT_FLOAT_EQ(temperature.cpuTemperature, 45.5f);
  EXPECT_FLOAT_EQ(temperature.lightSourceTemperature, 41.5f);
  // The light source temperature needs a command that depends on the model: here GetDLPTemperature
  // with index 0, and for model 4 below GetLaserTemperature.
  EXPECT_EQ(mardo.sent("GetDLPTemperature").back(),
            requestText({{"cmd", quoted("GetDLPTemperature")}, {"dlp_index", "0"}}));

  ConnectedCamera krantel(4);
  ASSERT_TRUE(krantel.connected);
  ASSERT_EQ(krantel.camera.getDeviceTemperature(temperature).code, 0);
  EXPECT_FLOAT_EQ(temperature.lightSourceTemperature, 38.0f) << "whole degrees";
  EXPECT_EQ(krantel.sent("GetLaserTemperature").size(), 1u);

  // The record still holds the values of the successful read above. When this part fails, the
  // processor temperature is cleared too, so the caller gets no mix of old and new readings.
  krantel.emulator().injectNext("GetLaserTemperature", Reply::error("sensor"));
  const ErrorStatus failed = krantel.camera.getDeviceTemperature(temperature);
  EXPECT_EQ(failed.code, -2);
  EXPECT_EQ(failed.message, "sensor");
  EXPECT_EQ(temperature.cpuTemperature, 0.0f) << "the whole record is cleared";
}

}  // namespace
}  // namespace api
}  // namespace vantrel
