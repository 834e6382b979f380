// The standalone orbisk-emulator in its legacy modes (--legacy camera|profiler), as an
// application of the older per-setting interface meets it: every setting has a value from the
// start that the interface's own checks accept, each user set keeps values of its own, and a
// profiler's batches have as many lines as its "DepthLineNum" says, with an X scale in mm.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "link/EmulatorProgramSupport.h"
#include "orbisk/legacy.h"

namespace vantrel {
namespace api {
namespace {

#ifdef ORBISK_EMULATOR_PROGRAM

// Runs the emulator program as a legacy camera or a legacy profiler and drives it through the
// older interface with one getter and setter per setting. Each fixture starts a program in its
// mode and connects a client, so a test begins with the device's start values. The setting tests
// pass getter, setter and a plausibility check to one shared helper, which reads a value and
// writes the same value back. The user set tests change values, switch sets and read again, and
// the batch test ties the number of lines received to the selected set. All of it is compiled only
// when ORBISK_EMULATOR_PROGRAM is defined.
constexpr int kConnectTimeoutMs = 5000;
// Both sizes differ from the program's defaults of 1280 and 1024, so a resolution of 640 x 480
// shows that the options took effect.
constexpr int kProgramWidth = 640;
constexpr int kProgramHeight = 480;

// The program in a legacy mode on a reserved address, at the port the current interface uses.
struct LegacyProgram : programtest::ServingProgram {
  // The arguments are command line words, so the numbers are turned into text: "camera" gives
  // --legacy camera, the port, --width 640 and --height 480.
  explicit LegacyProgram(const std::string& mode)
      : ServingProgram({"--legacy", mode, "--port", std::to_string(linktest::kCommandPort),
                        "--width", std::to_string(kProgramWidth), "--height",
                        std::to_string(kProgramHeight)}) {}
};

// Reads a setting, checks the value, and writes it back unchanged: a value that is there from
// the start and that the interface's host checks and the device both accept.
template <typename Value>
void expectReadableAndAccepted(const std::string& name, std::function<ErrorStatus(Value&)> get,
                               std::function<ErrorStatus(Value)> set,
                               std::function<bool(const Value&)> plausible) {
  // The braces give numbers and enums the value 0 and leave vectors empty, so nothing
  // indeterminate is checked if a getter leaves its argument alone.
  Value value{};
  const ErrorStatus read = get(value);
  // A fatal assertion returns from this helper alone: nothing is written back for this setting,
  // but the calling test goes on with its next one.
  ASSERT_EQ(read.code, 0) << name << ": " << read.message;
  EXPECT_TRUE(plausible(value)) << name;
  // Writing back exactly what was read keeps the device in its start state, so the settings can be
  // checked in any order and later checks may still rely on start values.
  const ErrorStatus written = set(value);
  EXPECT_EQ(written.code, 0) << name << " written back: " << written.message;
}

// Both limits belong to the range: from(1, 100) accepts 1 and 100 and rejects 0 and 101. The two
// arguments must have the same type, as Value is deduced from both, so a double setting needs
// from(0.0, 5.0) rather than from(0, 5.0).
template <typename Value>
std::function<bool(const Value&)> from(Value low, Value high) {
  return [low, high](const Value& v) { return v >= low && v <= high; };
}

// Enum does not occur in the parameters and must be named by the caller. The options are plain
// numbers, so a test fixes the numeric values of an enum and not just its names.
template <typename Enum>
std::function<bool(const Enum&)> oneOf(std::vector<int> options) {
  // The list is captured by copy because the returned function outlives the parameter.
  return [options](const Enum& v) {
    for (int option : options) {
      if (static_cast<int>(v) == option) return true;
    }
    // A value outside the list ends here; an empty list accepts nothing.
    return false;
  };
}

TEST(EmulatorProgramLegacy, HelpDescribesBothLegacyDevices) {
  programtest::RunningProgram running =
      programtest::startProgram(std::vector<std::string>{"--help"});
  ASSERT_GT(running.pid, 0);
  std::string output;
  // The output is read to its end before waiting for the exit, since a program whose output nobody
  // takes can block and never finish.
  EXPECT_TRUE(programtest::readToEnd(running, output));
  EXPECT_EQ(programtest::waitForExit(running), 0);
  for (const char* expected : {"camera: a MARDO M", "profiler: a ZERV-4180", "DepthLineNum"}) {
    EXPECT_NE(output.find(expected), std::string::npos) << "missing: " << expected;
  }
}

class EmulatorProgramLegacyCamera : public ::testing::Test {
 protected:
  // If serving or connecting fails, the test body is skipped, which spares a row of follow-up
  // failures from settings that could not be read.
  void SetUp() override {
    ASSERT_TRUE(program.serving()) << "no address to serve on";
    ASSERT_EQ(camera.connect(program.address(), linktest::kCommandPort, kConnectTimeoutMs).code, 0);
  }
  void TearDown() override { camera.disconnect(); }

  // Declared ahead of the client, so that it is destroyed last and the client never outlives its
  // device.
  LegacyProgram program{"camera"};
  OrbiskDevice camera;
};

TEST_F(EmulatorProgramLegacyCamera, EverySettingOfTheModelHasAnAcceptedValueFromTheStart) {
  using PCS = PointCloudProcessingSettings;
  using PS = ProjectorSettings;
  // The lambdas below capture this reference; they run inside the helper call they are passed to,
  // so nothing is kept beyond the test.
  OrbiskDevice& c = camera;
  // The type is named because it cannot be deduced from lambdas passed as std::function. It also
  // fixes what "auto" stands for in the generic lambdas: a reference to the enum for the getter,
  // the enum itself for the setter.
  expectReadableAndAccepted<PCS::PointCloudEdgePreservation>(
      "edge preservation", [&](auto& v) { return c.getCloudEdgePreservationMode(v); },
      [&](auto v) { return c.setCloudEdgePreservationMode(v); },
      oneOf<PCS::PointCloudEdgePreservation>({0, 1, 2}));
  expectReadableAndAccepted<PCS::PointCloudNoiseRemoval>(
      "noise removal", [&](auto& v) { return c.getCloudNoiseRemovalMode(v); },
      [&](auto v) { return c.setCloudNoiseRemovalMode(v); },
      oneOf<PCS::PointCloudNoiseRemoval>({0, 1, 2, 3}));
  // The filter and the removal that follows are two settings with their own enums, and the first
  // has one option fewer: 3 is accepted for the removal but not for the filter.
  expectReadableAndAccepted<PCS::CloudOutlierFilterMode>(
      "outlier filter", [&](auto& v) { return c.getCloudOutlierFilterMode(v); },
      [&](auto v) { return c.setCloudOutlierFilterMode(v); },
      oneOf<PCS::CloudOutlierFilterMode>({0, 1, 2}));
  expectReadableAndAccepted<PCS::PointCloudOutlierRemoval>(
      "outlier removal", [&](auto& v) { return c.getCloudOutlierRemovalMode(v); },
      [&](auto v) { return c.setCloudOutlierRemovalMode(v); },
      oneOf<PCS::PointCloudOutlierRemoval>({0, 1, 2, 3}));
  expectReadableAndAccepted<PCS::CloudSmoothMode>(
      "smoothing", [&](auto& v) { return c.getCloudSmoothMode(v); },
      [&](auto v) { return c.setCloudSmoothMode(v); }, oneOf<PCS::CloudSmoothMode>({0, 1, 2, 3}));
  expectReadableAndAccepted<PCS::PointCloudSurfaceSmoothing>(
      "surface smoothing", [&](auto& v) { return c.getCloudSurfaceSmoothingMode(v); },
      [&](auto v) { return c.setCloudSurfaceSmoothingMode(v); },
      oneOf<PCS::PointCloudSurfaceSmoothing>({0, 1, 2, 3}));
  expectReadableAndAccepted<int>(
      "fringe contrast", [&](int& v) { return c.getFringeContrastThreshold(v); },
      [&](int v) { return c.setFringeContrastThreshold(v); }, from(1, 100));
  expectReadableAndAccepted<int>(
      "fringe minimum", [&](int& v) { return c.getFringeMinThreshold(v); },
      [&](int v) { return c.setFringeMinThreshold(v); }, from(1, 100));
  // The grey value has to lie strictly inside the 8-bit range: 0 and 255 are both rejected.
  expectReadableAndAccepted<int>(
      "expected grey", [&](int& v) { return c.getScan2DExpectedGrayValue(v); },
      [&](int v) { return c.setScan2DExpectedGrayValue(v); }, from(1, 254));
  expectReadableAndAccepted<Scanning2DSettings::Scan2DExposureMode>(
      "2D exposure mode", [&](auto& v) { return c.getScan2DExposureMode(v); },
      [&](auto v) { return c.setScan2DExposureMode(v); },
      oneOf<Scanning2DSettings::Scan2DExposureMode>({0, 1, 2, 3}));
  // The limits are doubles and inclusive, so 0.1 and 999.0 themselves would pass.
  expectReadableAndAccepted<double>(
      "2D exposure time", [&](double& v) { return c.getScan2DExposureTime(v); },
      [&](double v) { return c.setScan2DExposureTime(v); }, from(0.1, 999.0));
  expectReadableAndAccepted<double>(
      "sharpen factor", [&](double& v) { return c.getScan2DSharpenFactor(v); },
      [&](double v) { return c.setScan2DSharpenFactor(v); }, from(0.0, 5.0));
  // Either value of a switch is plausible, so what counts here is that reading and writing back
  // both succeed.
  expectReadableAndAccepted<bool>(
      "tone mapping", [&](bool& v) { return c.getScan2DToneMappingEnable(v); },
      [&](bool v) { return c.setScan2DToneMappingEnable(v); }, [](const bool&) { return true; });
  expectReadableAndAccepted<double>(
      "3D gain", [&](double& v) { return c.getScan3DGain(v); },
      [&](double v) { return c.setScan3DGain(v); }, from(0.0, 16.0));
  // Width and height must both be positive; the position is left open, as a region may start at 0.
  auto nonEmpty = [](const ROI& roi) { return roi.width > 0 && roi.height > 0; };
  expectReadableAndAccepted<ROI>(
      "2D region", [&](ROI& v) { return c.getScan2DROI(v); },
      [&](ROI v) { return c.setScan2DROI(v); }, nonEmpty);
  expectReadableAndAccepted<ROI>(
      "3D region", [&](ROI& v) { return c.getScan3DROI(v); },
      [&](ROI v) { return c.setScan3DROI(v); }, nonEmpty);
  // How many exposures there are is left to the device, but an empty sequence would leave a
  // capture without any exposure.
  expectReadableAndAccepted<std::vector<double>>(
      "3D exposure", [&](std::vector<double>& v) { return c.getScan3DExposure(v); },
      [&](std::vector<double> v) { return c.setScan3DExposure(v); },
      [](const std::vector<double>& v) { return !v.empty(); });
  expectReadableAndAccepted<std::vector<double>>(
      "2D HDR sequence", [&](std::vector<double>& v) { return c.getScan2DHDRExposureSequence(v); },
      [&](std::vector<double> v) { return c.setScan2DHDRExposureSequence(v); },
      [](const std::vector<double>& v) { return !v.empty(); });
  // The lower limit must be above 0 and the upper one strictly above the lower: 500 to 1500
  // passes, 500 to 500 does not.
  expectReadableAndAccepted<DepthRange>(
      "depth range", [&](DepthRange& v) { return c.getDepthRange(v); },
      [&](DepthRange v) { return c.setDepthRange(v); },
      [](const DepthRange& v) { return v.lower > 0 && v.upper > v.lower; });
  // The projector settings of a MARDO M.
  expectReadableAndAccepted<PS::AntiFlickerMode>(
      "anti-flicker", [&](auto& v) { return c.getProjectorAntiFlickerMode(v); },
      [&](auto v) { return c.setProjectorAntiFlickerMode(v); },
      oneOf<PS::AntiFlickerMode>({0, 1, 2}));
  expectReadableAndAccepted<PS::FringeCodingMode>(
      "projector fringe coding", [&](auto& v) { return c.getProjectorFringeCodingMode(v); },
      [&](auto v) { return c.setProjectorFringeCodingMode(v); },
      oneOf<PS::FringeCodingMode>({0, 1}));
  expectReadableAndAccepted<PS::PowerLevel>(
      "projector power", [&](auto& v) { return c.getProjectorPowerLevel(v); },
      [&](auto v) { return c.setProjectorPowerLevel(v); }, oneOf<PS::PowerLevel>({0, 1, 2}));

  // The status reads: the program's image size, warm but not hot.
  DeviceResolution resolution;
  ASSERT_EQ(c.getDeviceResolution(resolution).code, 0);
  // The constants are signed and the resolution is not, hence the cast before comparing. One 2D
  // and one 3D size are checked, so both images are covered.
  EXPECT_EQ(resolution.width2D, static_cast<uint32_t>(kProgramWidth));
  EXPECT_EQ(resolution.height3D, static_cast<uint32_t>(kProgramHeight));
  ROI region;
  ASSERT_EQ(c.getScan3DROI(region).code, 0);
  // This still holds after the region was written above, because the helper wrote back the value
  // it had read.
  EXPECT_EQ(region.width, resolution.width3D) << "the region starts as the whole image";
  DeviceTemperature temperature;
  ASSERT_EQ(c.getDeviceTemperature(temperature).code, 0);
  // The limits are exclusive and wide, since the test needs a believable running temperature and
  // not a certain number.
  EXPECT_GT(temperature.cpuTemperature, 20.0f);
  EXPECT_LT(temperature.cpuTemperature, 80.0f);
  EXPECT_GT(temperature.lightSourceTemperature, 20.0f);
}

TEST_F(EmulatorProgramLegacyCamera, UserSetsKeepValuesOfTheirOwn) {
  double startTime = 0;
  DepthRange startRange;
  // The start values are read and not written into the test; the checks below are relative to
  // them, so other defaults on the device do not break it.
  ASSERT_EQ(camera.getScan2DExposureTime(startTime).code, 0);
  ASSERT_EQ(camera.getDepthRange(startRange).code, 0);

  // Adding a set also selects it, so the two writes that follow go to "Bright" without a call to
  // setCurrentUserSet.
  ASSERT_EQ(camera.addUserSet("Bright").code, 0);
  ASSERT_EQ(camera.setScan2DExposureTime(startTime + 35).code, 0);
  // Both ends move inwards by 100, for example 500 to 1500 becomes 600 to 1400. The start range
  // must be wider than 200, or the limits would meet or cross.
  ASSERT_EQ(camera.setDepthRange({startRange.lower + 100, startRange.upper - 100}).code, 0);
  ASSERT_EQ(camera.setCurrentUserSet("Default").code, 0);
  double time = 0;
  DepthRange range;
  ASSERT_EQ(camera.getScan2DExposureTime(time).code, 0);
  EXPECT_EQ(time, startTime) << "Default keeps its own value";
  // From here there are three different values: the start value on the device, start + 1 in
  // "Default" and start + 35 in "Bright". Each later read therefore tells which one it came from.
  ASSERT_EQ(camera.setScan2DExposureTime(startTime + 1).code, 0);

  // A new set starts from the device's values, not from the set selected before.
  ASSERT_EQ(camera.setCurrentUserSet("Bright").code, 0);
  // "Bright" is selected at this point, so a set copied from the selected one would read start +
  // 35 below.
  ASSERT_EQ(camera.addUserSet("Third").code, 0);
  ASSERT_EQ(camera.getScan2DExposureTime(time).code, 0);
  EXPECT_EQ(time, startTime);

  // The values live on the device: a new connection sees them.
  camera.disconnect();
  ASSERT_EQ(camera.connect(program.address(), linktest::kCommandPort, kConnectTimeoutMs).code, 0);
  // The set is selected explicitly, so the check does not depend on which set a new connection
  // finds selected.
  ASSERT_EQ(camera.setCurrentUserSet("Bright").code, 0);
  ASSERT_EQ(camera.getScan2DExposureTime(time).code, 0);
  EXPECT_EQ(time, startTime + 35);
  ASSERT_EQ(camera.getDepthRange(range).code, 0);
  EXPECT_EQ(range.lower, startRange.lower + 100);
  EXPECT_EQ(range.upper, startRange.upper - 100);
  ASSERT_EQ(camera.setCurrentUserSet("Default").code, 0);
  ASSERT_EQ(camera.getScan2DExposureTime(time).code, 0);
  EXPECT_EQ(time, startTime + 1);

  // "Default" is the selected set here, which is why it is refused; "Bright" is not selected and
  // can be deleted next.
  const ErrorStatus selected = camera.deleteUserSet("Default");
  EXPECT_EQ(selected.code, -4);
  EXPECT_EQ(selected.message, "The selected config group cannot be deleted.");
  ASSERT_EQ(camera.deleteUserSet("Bright").code, 0);
  std::vector<std::string> names;
  ASSERT_EQ(camera.getAllUserSets(names).code, 0);
  // The remaining sets keep their order, and the refused deletion has left "Default" in the list.
  EXPECT_EQ(names, (std::vector<std::string>{"Default", "Third"}));
  EXPECT_EQ(camera.saveAllSettingsToUserSets().code, 0);
}

class EmulatorProgramLegacyProfiler : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(program.serving()) << "no address to serve on";
    ASSERT_EQ(profiler.connect(program.address(), linktest::kCommandPort, kConnectTimeoutMs).code,
              0);
  }
  void TearDown() override { profiler.disconnect(); }

  LegacyProgram program{"profiler"};
  // Same class name as in the camera fixture but another namespace: this is the profiler's client,
  // with its own set of calls.
  zervapi::OrbiskDevice profiler;
};

TEST_F(EmulatorProgramLegacyProfiler, EveryConfigurationKeyHasAnAcceptedValueFromTheStart) {
  zervapi::OrbiskDevice& p = profiler;
  auto positive = [](const int& v) { return v > 0; };
  auto notNegative = [](const int& v) { return v >= 0; };
  // The integer settings share one type, so they fit in a table. The getter is a plain member
  // pointer, while the setter is a function object that already holds the device.
  struct IntCase {
    const char* name;
    ErrorStatus (zervapi::OrbiskDevice::*get)(int&) const;
    std::function<ErrorStatus(int)> set;
    std::function<bool(const int&)> plausible;
  };
  using D = zervapi::OrbiskDevice;
  // To cover another integer setting, add a row with its getter, its setter and the values it may
  // start with. Use notNegative where 0 is a meaningful value, as for a delay or a count of points
  // to fill, and positive where it is not.
  const IntCase ints[] = {
      {"depth time-out", &D::getZervDepthTimeout, [&](int v) { return p.setZervDepthTimeout(v); },
       positive},
      {"encoder divider", &D::getZervEncoderDivide,
       [&](int v) { return p.setZervEncoderDivide(v); }, positive},
      {"exposure", &D::getZervExposure, [&](int v) { return p.setZervExposure(v); }, positive},
      {"grey threshold", &D::getZervGrayFilterThresh,
       [&](int v) { return p.setZervGrayFilterThresh(v); }, from(0, 255)},
      {"dual slope", &D::getZervHDRDualSlope, [&](int v) { return p.setZervHDRDualSlope(v); },
       positive},
      {"triple slope", &D::getZervHDRTripleSlope, [&](int v) { return p.setZervHDRTripleSlope(v); },
       positive},
      {"laser power", &D::getZervLaserPowerLevel,
       [&](int v) { return p.setZervLaserPowerLevel(v); }, positive},
      {"filling points", &D::getZervMaxFillingPointCount,
       [&](int v) { return p.setZervMaxFillingPointCount(v); }, notNegative},
      {"max stripe intensity", &D::getZervMaxStripeIntensity,
       [&](int v) { return p.setZervMaxStripeIntensity(v); }, from(1, 255)},
      {"max stripe width", &D::getZervMaxStripeWidth,
       [&](int v) { return p.setZervMaxStripeWidth(v); }, positive},
      {"min stripe intensity", &D::getZervMinStripeIntensity,
       [&](int v) { return p.setZervMinStripeIntensity(v); }, from(0, 254)},
      {"min stripe width", &D::getZervMinStripeWidth,
       [&](int v) { return p.setZervMinStripeWidth(v); }, positive},
      {"lines per batch", &D::getZervProfileNum, [&](int v) { return p.setZervProfileNum(v); },
       positive},
      {"raw time-out", &D::getZervRawTimeout, [&](int v) { return p.setZervRawTimeout(v); },
       positive},
      {"trigger delay", &D::getZervTriggerDelay, [&](int v) { return p.setZervTriggerDelay(v); },
       notNegative},
      {"digital gain", &D::getScan3DDigitalGain, [&](int v) { return p.setScan3DDigitalGain(v); },
       positive},
  };
  for (const IntCase& c : ints) {
    // The member pointer is applied to the connected device inside a lambda, which gives it the
    // form the helper expects.
    expectReadableAndAccepted<int>(
        c.name, [&](int& v) { return (p.*c.get)(v); }, c.set, c.plausible);
  }
  // The rows above check each limit by itself; here they are compared in pairs, since a minimum of
  // 200 and a maximum of 100 would both pass alone. The two variables serve for intensity first
  // and then for width.
  int minimum = 0, maximum = 0;
  ASSERT_EQ(p.getZervMinStripeIntensity(minimum).code, 0);
  ASSERT_EQ(p.getZervMaxStripeIntensity(maximum).code, 0);
  EXPECT_LT(minimum, maximum);
  ASSERT_EQ(p.getZervMinStripeWidth(minimum).code, 0);
  ASSERT_EQ(p.getZervMaxStripeWidth(maximum).code, 0);
  EXPECT_LT(minimum, maximum);

  expectReadableAndAccepted<CaptureMode>(
      "capture mode", [&](auto& v) { return p.getZervCaptureMode(v); },
      [&](auto v) { return p.setZervCaptureMode(v); }, oneOf<CaptureMode>({0, 1, 2}));
  expectReadableAndAccepted<TriggerSource>(
      "trigger source", [&](auto& v) { return p.getZervDepthTriggerSource(v); },
      [&](auto v) { return p.setZervDepthTriggerSource(v); }, oneOf<TriggerSource>({0, 1, 2}));
  // The numbers are the factors themselves and not positions in a list: 3 is no option, and 0 is
  // rejected too.
  expectReadableAndAccepted<EncoderMultiplier>(
      "encoder multiplier", [&](auto& v) { return p.getZervEncoderMultiplier(v); },
      [&](auto v) { return p.setZervEncoderMultiplier(v); }, oneOf<EncoderMultiplier>({1, 2, 4}));
  expectReadableAndAccepted<EncoderTriggerMode>(
      "encoder trigger", [&](auto& v) { return p.getZervEncoderTriggerMode(v); },
      [&](auto v) { return p.setZervEncoderTriggerMode(v); }, oneOf<EncoderTriggerMode>({0, 1, 2}));
  expectReadableAndAccepted<FilterType>(
      "filter", [&](auto& v) { return p.getZervFilterType(v); },
      [&](auto v) { return p.setZervFilterType(v); }, oneOf<FilterType>({0, 1, 2}));
  // Here the enum's number is the window length, a power of two from 2 to 16. The 0 the helper
  // starts with is not among them, so the getter must have delivered a value.
  expectReadableAndAccepted<MeanFilterWindow>(
      "mean window", [&](auto& v) { return p.getZervMeanFilterWindow(v); },
      [&](auto v) { return p.setZervMeanFilterWindow(v); }, oneOf<MeanFilterWindow>({2, 4, 8, 16}));
  // Median windows have odd lengths, so that there is one middle value to pick.
  expectReadableAndAccepted<MedianFilterWindow>(
      "median window", [&](auto& v) { return p.getZervMedianFilterWindow(v); },
      [&](auto v) { return p.setZervMedianFilterWindow(v); },
      oneOf<MedianFilterWindow>({3, 5, 7, 9}));
  expectReadableAndAccepted<ProfileStrategy>(
      "profile strategy", [&](auto& v) { return p.getZervProfileStrategy(v); },
      [&](auto v) { return p.setZervProfileStrategy(v); }, oneOf<ProfileStrategy>({0, 1, 2}));
  expectReadableAndAccepted<ROIMode>(
      "ROI mode", [&](auto& v) { return p.getZervROIMode(v); },
      [&](auto v) { return p.setZervROIMode(v); }, oneOf<ROIMode>({0, 1}));
  expectReadableAndAccepted<ImageAnalogGain>(
      "analog gain", [&](auto& v) { return p.getScan3DAnalogGain(v); },
      [&](auto v) { return p.setScan3DAnalogGain(v); }, oneOf<ImageAnalogGain>({0, 1, 2}));
  // This gain has an enum of its own with four options, one more than the general analog gain
  // above.
  expectReadableAndAccepted<ImageAnalogGainFor4130>(
      "analog gain 4130", [&](auto& v) { return p.getScan3DAnalogGainFor4130(v); },
      [&](auto v) { return p.setScan3DAnalogGainFor4130(v); },
      oneOf<ImageAnalogGainFor4130>({0, 1, 2, 3}));
  expectReadableAndAccepted<ExposureMode>(
      "exposure mode", [&](auto& v) { return p.getScanExposureMode(v); },
      [&](auto v) { return p.setScanExposureMode(v); }, oneOf<ExposureMode>({0, 1, 2}));
  expectReadableAndAccepted<double>(
      "line rate", [&](double& v) { return p.getZervLineRate(v); },
      [&](double v) { return p.setZervLineRate(v); }, from(1.0, 100000.0));

  // Read only: the X scale, and the HDR exposure times (written as two limits).
  float scale = 0;
  ASSERT_EQ(p.getZervXScale(scale).code, 0);
  // The limits are in millimetres per point and exclusive.
  EXPECT_GT(scale, 0.001f);
  EXPECT_LT(scale, 1.0f);
  int first = 0, second = 0, third = 0;
  ASSERT_EQ(p.getScan3DHDRExposureSequence(first, second, third).code, 0);
  EXPECT_GT(first, 0);
  EXPECT_GT(second, 0);
  EXPECT_GT(third, 0);
  // The times are passed back as they were read, so the device has to accept its own start values.
  EXPECT_EQ(p.setScan3DHDRExposureSequence(first, second, third).code, 0);
}

TEST_F(EmulatorProgramLegacyProfiler, BatchesHaveDepthLineNumLinesOfTheSelectedUserSet) {
  int lines = 0;
  ASSERT_EQ(profiler.getZervProfileNum(lines).code, 0);
  ASSERT_GT(lines, 0);
  int width = 0;
  // The number of points in a line; the array sizes and the line length below are computed from
  // it.
  ASSERT_EQ(profiler.getZervXDataWidth(width).code, 0);
  // Capturing stays on until the end of the test, so the changes of line count and user set below
  // take effect while it runs.
  ASSERT_EQ(profiler.startZervCaptureImage().code, 0);
  LineBatch batch;
  ASSERT_EQ(profiler.getZervBatchRollData(batch).code, 0);
  EXPECT_EQ(batch.lineCount(), lines);
  EXPECT_EQ(batch.width(), width);

  // Millimetres across a line: the last point lies (width - 1) x scale from the first.
  float scale = 0;
  ASSERT_EQ(profiler.getZervXScale(scale).code, 0);
  // A line of width points has width - 1 gaps: 5 points at a scale of 0.5 span 2 mm, not 2.5.
  const float lineLength = static_cast<float>(width - 1) * scale;
  EXPECT_GT(lineLength, 10.0f);
  EXPECT_LT(lineLength, 2000.0f);

  // A set of its own with a short batch; the caller's arrays hold exactly that many lines.
  ASSERT_EQ(profiler.addUserSet("Short").code, 0);
  // The new set was selected by adding it, so the 7 is stored there and "Default" keeps its own
  // count. It must be set before the arrays are filled, as they have room for 7 lines.
  ASSERT_EQ(profiler.setZervProfileNum(7).code, 0);
  // Depth and intensity hold one value per point, so 7 lines of 100 points need 700 elements;
  // encoder and frame number come once per line and need 7.
  std::vector<float> depth(7 * static_cast<size_t>(width));
  std::vector<unsigned char> intensity(depth.size());
  std::vector<unsigned int> encoder(7);
  std::vector<long long> frameId(7);
  int count = 0;
  // This overload gets bare pointers and no sizes. The caller has to make the arrays large enough
  // for the line count in force, and learns the number of lines from the last argument.
  ASSERT_EQ(profiler
                .getZervBatchRollData(depth.data(), intensity.data(), encoder.data(),
                                      frameId.data(), count)
                .code,
            0);
  EXPECT_EQ(count, 7);
  // Seven consecutive lines lie six numbers apart from first to last; a lost or repeated line
  // would change the difference.
  EXPECT_EQ(frameId[6] - frameId[0], 6);

  // A count the device cannot send is refused, and the batches keep the set's count.
  const ErrorStatus refused = profiler.setZervProfileNum(0);
  // 0 is just below the smallest count of 1. The message names the setting by its key,
  // "DepthLineNum".
  EXPECT_EQ(refused.code, -4);
  EXPECT_EQ(refused.message, "DepthLineNum must be a whole number from 1 to 2000.");
  // Another batch is fetched because the refusal alone does not show that the count of 7 is still
  // in force.
  ASSERT_EQ(profiler.getZervBatchRollData(batch).code, 0);
  EXPECT_EQ(batch.lineCount(), 7);

  ASSERT_EQ(profiler.setCurrentUserSet("Default").code, 0);
  ASSERT_EQ(profiler.getZervBatchRollData(batch).code, 0);
  EXPECT_EQ(batch.lineCount(), lines) << "the batch follows the selected set";
  EXPECT_EQ(profiler.stopZervCaptureImage().code, 0);
}

TEST_F(EmulatorProgramLegacyProfiler, UserSetsKeepValuesOfTheirOwn) {
  int startExposure = 0;
  ASSERT_EQ(profiler.getZervExposure(startExposure).code, 0);
  ASSERT_EQ(profiler.addUserSet("Dark").code, 0);
  // The start value is above 0, so three times as much is certain to differ from it.
  ASSERT_EQ(profiler.setZervExposure(startExposure * 3).code, 0);
  ASSERT_EQ(profiler.setZervFilterType(FilterType::MEDIAN).code, 0);

  ASSERT_EQ(profiler.setCurrentUserSet("Default").code, 0);
  int exposure = 0;
  // Preset to the very value that must not come back, so the check below also fails if the getter
  // leaves its argument untouched.
  FilterType filter = FilterType::MEDIAN;
  ASSERT_EQ(profiler.getZervExposure(exposure).code, 0);
  ASSERT_EQ(profiler.getZervFilterType(filter).code, 0);
  EXPECT_EQ(exposure, startExposure);
  EXPECT_NE(filter, FilterType::MEDIAN);

  ASSERT_EQ(profiler.setCurrentUserSet("Dark").code, 0);
  ASSERT_EQ(profiler.getZervExposure(exposure).code, 0);
  ASSERT_EQ(profiler.getZervFilterType(filter).code, 0);
  EXPECT_EQ(exposure, startExposure * 3);
  EXPECT_EQ(filter, FilterType::MEDIAN);
  std::string current;
  ASSERT_EQ(profiler.getCurrentUserSet(current).code, 0);
  EXPECT_EQ(current, "Dark");
  // "Dark" is selected, so "Default" may go: its name does not protect it, being selected would.
  ASSERT_EQ(profiler.deleteUserSet("Default").code, 0);
  std::vector<std::string> names;
  ASSERT_EQ(profiler.getAllUserSets(names).code, 0);
  EXPECT_EQ(names, std::vector<std::string>{"Dark"});
}

#endif

}  // namespace
}  // namespace api
}  // namespace vantrel
