// The standalone orbisk-emulator started as a laser profiler (--profiler), as an application
// meets it: a whole profiler with the parameters and user sets of its model, batches of the belt
// scene, and on that scene something to do for every host-side post-processing step.

#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "link/EmulatorProgramSupport.h"
#include "link/ParameterReadCheck.h"
#include "orbisk/orbisk.h"

namespace {

#ifdef ORBISK_EMULATOR_PROGRAM

using programtest::ServingProgram;
using vantrel::orbisk::ErrorStatus;
using vantrel::orbisk::Parameter;
using vantrel::orbisk::ProfileBatch;
using vantrel::orbisk::Profiler;
using vantrel::orbisk::ProfilerInfo;
using vantrel::orbisk::ProfileROI;
using vantrel::orbisk::ROI;
using vantrel::orbisk::UserSet;
using vantrel::orbisk::UserSetManager;
namespace fs = std::filesystem;
namespace orbisk = vantrel::orbisk;

constexpr unsigned kConnectTimeoutMs = 5000;

// The exit code is asserted before the text is searched, so a program that fails to start is not
// reported as a list of missing words. Each missing text is then reported on its own, because the
// loop uses EXPECT.
TEST(EmulatorProgramOptions, HelpDescribesEveryMode) {
  std::string output;
  ASSERT_EQ(programtest::runToExit({"--help"}, output), 0);
  for (const char* expected :
       {"Camera (the default):", "Orbisk MARDO M", "Laser profiler (--profiler):", "ZERV-4180",
        "1280 points per profile", "speckle", "blind spot", "User sets: Default Fast Fine",
        "NoiseRemovalSigmaCutOff", "BlindSpotFilteringMeasureAngleDegree", "XAxisAlignROIList",
        "Legacy devices (--legacy camera|profiler):"}) {
    EXPECT_NE(output.find(expected), std::string::npos) << "missing: " << expected;
  }
}

// A profiler connected to the program.
class ProgramProfiler : public ::testing::Test {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test body but still run TearDown, so
  // disconnect() is also reached by a profiler that did not connect.
  void SetUp() override {
    ASSERT_TRUE(program.serving()) << "no address to serve on";
    ASSERT_EQ(profiler.connect(program.address(), kConnectTimeoutMs).code, 0);
  }
  void TearDown() override { profiler.disconnect(); }

  // Asks the profiler for its current set on each call instead of keeping a reference, so the
  // tests can go on writing userSet() after selectUserSet, addUserSet or loadFromFile has changed
  // the selection.
  UserSet& userSet() { return profiler.currentUserSet(); }
  UserSetManager& manager() { return profiler.userSetManager(); }

  // GoogleTest builds a new fixture for each test, so each one has its own program and user sets
  // changed by one test do not reach the next. Members are destroyed in reverse order, so
  // declaring the program first keeps it in place until the profiler is gone.
  ServingProgram program{std::vector<std::string>{"--profiler"}};
  Profiler profiler;
};

TEST_F(ProgramProfiler, ServesAPolledBatchOfTheBeltScene) {
  ProfilerInfo info;
  ASSERT_EQ(profiler.getProfilerInfo(info).code, 0);
  EXPECT_EQ(info.model, "Orbisk ZERV-4180");
  // The order matters: the acquisition has to be running before the software trigger asks for a
  // batch, and the batch is fetched before the acquisition stops.
  ASSERT_EQ(profiler.startAcquisition().code, 0);
  ASSERT_EQ(profiler.triggerSoftware().code, 0);
  // The batch is created for the 1280 points per profile that the model delivers; its height comes
  // from the retrieved data, 400 profiles.
  ProfileBatch batch(1280);
  ASSERT_EQ(profiler.retrieveBatchData(batch, 10000).code, 0);
  EXPECT_EQ(batch.height(), 400u);
  EXPECT_EQ(batch.validHeight(), 400u);
  EXPECT_EQ(profiler.stopAcquisition().code, 0);
}

TEST_F(ProgramProfiler, ServesTheWholeParameterCatalogueOfItsModel) {
  using namespace vantrel::orbisk;
  // Every laser-profiler parameter the library names, but the one of the 4130 sensor, and the
  // coordinate transformation that every profiler has.
  std::vector<std::string> expected = {
      profile_extraction::MinGrayscaleValue::name,
      profile_extraction::MinSpotIntensity::name,
      profile_extraction::MaxSpotIntensity::name,
      profile_extraction::MinLaserLineWidth::name,
      profile_extraction::MaxLaserLineWidth::name,
      profile_extraction::SpotSelection::name,
      profile_extraction::BrightnessAdjustment::name,
      profile_extraction::MinSharpness::name,
      profile_extraction::EdgeSelection::name,
      profile_processing::Filter::name,
      profile_processing::MeanFilterWindowSize::name,
      profile_processing::MedianFilterWindowSize::name,
      profile_processing::GapFilling::name,
      profile_processing::GapFillingEdgePreservation::name,
      profile_processing::Resampling::name,
      profile_processing::ResamplingEdgePreservation::name,
      filters::EnableNoiseRemoval::name,
      filters::NoiseRemovalIntensity::name,
      filters::EnableBlindSpotFiltering::name,
      filters::NoiseRemovalSigmaCutOff::name,
      filters::BlindSpotFilteringLevel::name,
      filters::BlindSpotFilteringInterval::name,
      filters::BlindSpotFilteringMoveDirection::name,
      filters::BlindSpotFilteringMeasureAngle::name,
      profile_alignment::EnableZAxisAlignment::name,
      profile_alignment::EnableXAxisAlignment::name,
      profile_alignment::EnableZAxisRotateAlignment::name,
      profile_alignment::ZAxisAlignmentFeature::name,
      profile_alignment::ZAxisAlignmentLowerLimit::name,
      profile_alignment::ZAxisAlignmentUpperLimit::name,
      profile_alignment::ZAxisAlignROIList::name,
      profile_alignment::XAxisAlignEdgeLevel::name,
      profile_alignment::XAxisAlignEdgeRange::name,
      profile_alignment::XAxisAlignROIList::name,
      brightness_settings::ExposureMode::name,
      brightness_settings::ExposureTime::name,
      brightness_settings::HdrExposureTimeProportion1::name,
      brightness_settings::HdrExposureTimeProportion2::name,
      brightness_settings::HdrFirstThreshold::name,
      brightness_settings::HdrSecondThreshold::name,
      brightness_settings::AnalogGain::name,
      brightness_settings::AnalogGainFor4130::name,
      brightness_settings::DigitalGain::name,
      brightness_settings::LaserPower::name,
      roi::ZDirectionRoi::name,
      roi::ROI::name,
      roi::XAxisWidth::name,
      roi::XAxisCenterPosition::name,
      roi::ZAxisHeight::name,
      trigger_settings::DataAcquisitionTriggerSource::name,
      trigger_settings::LineScanTriggerSource::name,
      trigger_settings::SoftwareTriggerRate::name,
      trigger_settings::MaxScanRate::name,
      trigger_settings::TriggerDelay::name,
      trigger_settings::EncoderTriggerDirection::name,
      trigger_settings::EncoderTriggerSignalCountingMode::name,
      trigger_settings::EncoderTriggerInterval::name,
      scan_settings::ScanLineCount::name,
      scan_settings::DataPointsPerProfile::name,
      scan_settings::ExposureDelay::name,
      scan_settings::CallbackRetrievalTimeout::name,
      scan_settings::BatchRetrievalTimeout::name,
      point_cloud_resolutions::XAxisResolution::name,
      point_cloud_resolutions::YResolution::name,
      correction::TiltCorrectionAngle::name,
      correction::HeightCorrectionRatio::name,
      transformation_setting::CoordinateTransformation::name,
  };
  // The list above names the 4130 gain as well, so that it stays the library's full list, and the
  // entry is taken out here. It must be present in the list: erase() on the end iterator that a
  // failed find returns is undefined.
  expected.erase(std::find(expected.begin(), expected.end(),
                           std::string(brightness_settings::AnalogGainFor4130::name)));
  // Only the expected list is sorted, so the comparison below also requires the library to return
  // the names in ascending byte order, without duplicates or extras.
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> names;
  ASSERT_EQ(userSet().getAvailableParameterNames(names).code, 0);
  EXPECT_EQ(names, expected);

  for (Parameter* parameter : userSet().getAvailableParameters()) {
    const std::string name = parameter->name();
    // This parameter is left out of the generic checks and is read by itself after the loop, as an
    // array of six numbers.
    if (name == transformation_setting::CoordinateTransformation::name) continue;
    EXPECT_EQ(programtest::readThroughItsClass(parameter), "") << name;
    // The post-processing details have no text of the library's: the device's is shown.
    EXPECT_FALSE(parameter->description().empty()) << name;
    EXPECT_TRUE(parameter->isReadable()) << name;
    // Both directions are checked: these two must not be writable, and every other parameter that
    // reaches this line must be.
    const bool readOnly = name == "MaxScanRate" || name == "XAxisResolution";
    EXPECT_EQ(parameter->isWritable(), !readOnly) << name;
  }
  std::vector<double> transformation;
  EXPECT_EQ(userSet().getFloatArrayValue("CoordinateTransformation", transformation).code, 0);
  EXPECT_EQ(transformation, std::vector<double>(6, 0.0));

  // The post-processing details are settings of their own, within the device's limits.
  double sigma = 0;
  ASSERT_EQ(userSet().setFloatValue("NoiseRemovalSigmaCutOff", 0.5).code, 0);
  EXPECT_EQ(userSet().getFloatValue("NoiseRemovalSigmaCutOff", sigma).code, 0);
  EXPECT_EQ(sigma, 0.5);
  // The value just accepted was 0.5, so this refusal comes from the size of the number and not
  // from the name or the type.
  EXPECT_EQ(userSet().setFloatValue("NoiseRemovalSigmaCutOff", 20).code,
            ErrorStatus::STATUS_OUT_OF_RANGE);
  // Written by the option's name and read back by its number: Backward is 1. The variable starts
  // at -1, so a read that leaves it untouched fails the check.
  ASSERT_EQ(userSet().setEnumValue("BlindSpotFilteringMoveDirection", "Backward").code, 0);
  int direction = -1;
  EXPECT_EQ(userSet().getEnumValue("BlindSpotFilteringMoveDirection", direction).code, 0);
  EXPECT_EQ(direction, 1);
  // The correction areas are set up for the scene: one area over the whole batch each.
  for (const char* list : {"ZAxisAlignROIList", "XAxisAlignROIList"}) {
    std::vector<ROI> areas;
    ASSERT_EQ(userSet().getRoiArrayValue(list, areas).code, 0) << list;
    // This has to be an ASSERT, because the lines below read areas[0], which does not exist in an
    // empty list.
    ASSERT_EQ(areas.size(), 1u) << list;
    EXPECT_EQ(areas[0].y, 0u) << list;
    EXPECT_EQ(areas[0].height, 400u) << list;
    // Here y and height count profiles and must cover the batch exactly, from 0 to 400. Across the
    // profile the area may be narrower, but it must end by point 1280.
    EXPECT_LE(areas[0].x + areas[0].width, 1280u) << list;
  }

  // The profile's region and the three keys behind it stay in step, both ways.
  ASSERT_EQ(userSet().setProfileRoiValue("ROI", ProfileROI(40, 30, 20)).code, 0);
  ProfileROI region;
  EXPECT_EQ(userSet().getProfileRoiValue("ROI", region).code, 0);
  EXPECT_EQ(region, ProfileROI(40, 30, 20));
  double centre = 0, width = 0, height = 0;
  EXPECT_EQ(userSet().getFloatValue("XAxisCenterPosition", centre).code, 0);
  EXPECT_EQ(userSet().getFloatValue("XAxisWidth", width).code, 0);
  EXPECT_EQ(userSet().getFloatValue("ZAxisHeight", height).code, 0);
  // The three numbers are put together as a region so that they are compared in the same way as
  // the region read above.
  EXPECT_EQ(ProfileROI(centre, width, height), ProfileROI(40, 30, 20));
  // The other direction: writing one key must change that part of the region and leave the rest.
  // Around centre 40 the region now reaches from 15 to 65.
  ASSERT_EQ(userSet().setFloatValue("XAxisWidth", 50).code, 0);
  EXPECT_EQ(userSet().getProfileRoiValue("ROI", region).code, 0);
  EXPECT_EQ(region, ProfileROI(40, 50, 20));
  // This region would reach from 85 to 115. Its width and height are those accepted above with
  // centre 40, so the centre alone causes the refusal.
  EXPECT_EQ(userSet().setProfileRoiValue("ROI", ProfileROI(100, 30, 20)).code,
            ErrorStatus::STATUS_OUT_OF_RANGE)
      << "beyond the right end of the profile";
}

TEST_F(ProgramProfiler, ValuesFollowTheSelectedUserSet) {
  std::vector<std::string> names;
  ASSERT_EQ(manager().getAllUserSetNames(names).code, 0);
  EXPECT_EQ(names, (std::vector<std::string>{"Default", "Fast", "Fine"}));
  std::string name;
  ASSERT_EQ(userSet().getName(name).code, 0);
  EXPECT_EQ(name, "Default");

  struct Case {
    const char* userSet;
    int exposure;
    const char* filter;
    const char* zRange;
  };
  // Default comes last although it is selected at the start, so that it is read after Fast and
  // Fine. A device that carried values over from the set before would show an exposure of 400 here
  // instead of 150.
  const Case cases[] = {
      {"Fast", 60, "None", "Half"},
      {"Fine", 400, "Median", "Full"},
      {"Default", 150, "None", "Full"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(manager().selectUserSet(c.userSet).code, 0) << c.userSet;
    ASSERT_EQ(userSet().getName(name).code, 0);
    EXPECT_EQ(name, c.userSet);
    int exposure = 0;
    EXPECT_EQ(userSet().getIntValue("ExposureTime", exposure).code, 0);
    EXPECT_EQ(exposure, c.exposure) << c.userSet;
    std::string option;
    EXPECT_EQ(userSet().getEnumValue("Filter", option).code, 0);
    EXPECT_EQ(option, c.filter) << c.userSet;
    // The string is used again without being cleared. That cannot hide a failed read, since no
    // filter name in the table equals a Z range name.
    EXPECT_EQ(userSet().getEnumValue("ZDirectionRoi", option).code, 0);
    EXPECT_EQ(option, c.zRange) << c.userSet;
  }

  // Values written stay with the user set that was selected, post-processing switches too.
  ASSERT_EQ(manager().selectUserSet("Fast").code, 0);
  ASSERT_EQ(userSet().setIntValue("ExposureTime", 77).code, 0);
  ASSERT_EQ(userSet().setBoolValue("EnableNoiseRemoval", true).code, 0);
  ASSERT_EQ(manager().selectUserSet("Default").code, 0);
  int exposure = 0;
  // Starts as true, the opposite of what Default must report, so a read that does not fill it in
  // is noticed.
  bool noiseRemoval = true;
  EXPECT_EQ(userSet().getIntValue("ExposureTime", exposure).code, 0);
  EXPECT_EQ(exposure, 150);
  EXPECT_EQ(userSet().getBoolValue("EnableNoiseRemoval", noiseRemoval).code, 0);
  EXPECT_FALSE(noiseRemoval);
  ASSERT_EQ(manager().selectUserSet("Fast").code, 0);
  EXPECT_EQ(userSet().getIntValue("ExposureTime", exposure).code, 0);
  EXPECT_EQ(exposure, 77);
  EXPECT_EQ(userSet().getBoolValue("EnableNoiseRemoval", noiseRemoval).code, 0);
  EXPECT_TRUE(noiseRemoval);

  // Reset gives the selected set the defaults.
  ASSERT_EQ(userSet().resetAllParametersToDefaultValues().code, 0);
  EXPECT_EQ(userSet().getIntValue("ExposureTime", exposure).code, 0);
  EXPECT_EQ(exposure, 150);
  EXPECT_EQ(userSet().getBoolValue("EnableNoiseRemoval", noiseRemoval).code, 0);
  EXPECT_FALSE(noiseRemoval);
}

TEST_F(ProgramProfiler, ManagesUserSetsAndTheirFile) {
  // A new set is selected at once and starts from the defaults; renamed, it keeps its values.
  ASSERT_EQ(manager().addUserSet("Belt A").code, 0);
  std::string name;
  ASSERT_EQ(userSet().getName(name).code, 0);
  EXPECT_EQ(name, "Belt A");
  int lines = 0;
  EXPECT_EQ(userSet().getIntValue("ScanLineCount", lines).code, 0);
  EXPECT_EQ(lines, 400);
  // This value and the level below differ from what the set started with, so they show after the
  // load whether the set's own values came through the rename and the file.
  ASSERT_EQ(userSet().setIntValue("ScanLineCount", 250).code, 0);
  ASSERT_EQ(userSet().setEnumValue("BlindSpotFilteringLevel", "High").code, 0);
  ASSERT_EQ(userSet().rename("Belt B").code, 0);
  EXPECT_EQ(userSet().saveAllParametersToDevice().code, 0);

  // The selected set cannot be deleted: the device says why.
  const ErrorStatus refused = manager().deleteUserSet("Belt B");
  EXPECT_EQ(refused.code, ErrorStatus::STATUS_COMMAND_FAILED);
  EXPECT_EQ(refused.message, "The selected config group cannot be deleted.");

  // The whole configuration, every set's values included, goes to a file and back.
  std::string pattern = (fs::temp_directory_path() / "orbisk-program-XXXXXX").string();
  // mkdtemp replaces the six X characters inside the string itself, so it needs a writable buffer,
  // and the path may be taken from the string only after this call.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  // The name is given without an extension and loaded below as sets.json, so saveToFile is
  // expected to add it. Belt B is the selected set at this moment, and the file records that too.
  ASSERT_EQ(manager().saveToFile((dir / "sets").string()).code, 0);
  // Another set has to be selected first, since the deletion of the selected one was refused
  // above.
  ASSERT_EQ(manager().selectUserSet("Default").code, 0);
  ASSERT_EQ(manager().deleteUserSet("Belt B").code, 0);
  // Default is changed after the save, so the load must also overwrite sets that still exist: 300
  // has to become 400 again, not just Belt B reappear.
  ASSERT_EQ(userSet().setIntValue("ScanLineCount", 300).code, 0);
  std::vector<std::string> names;
  ASSERT_EQ(manager().getAllUserSetNames(names).code, 0);
  EXPECT_EQ(names, (std::vector<std::string>{"Default", "Fast", "Fine"}));

  ASSERT_EQ(manager().loadFromFile((dir / "sets.json").string()).code, 0);
  ASSERT_EQ(manager().getAllUserSetNames(names).code, 0);
  EXPECT_EQ(names, (std::vector<std::string>{"Default", "Fast", "Fine", "Belt B"}));
  // Default was selected just before the load, so finding Belt B here shows that the selection
  // comes from the file.
  ASSERT_EQ(userSet().getName(name).code, 0);
  EXPECT_EQ(name, "Belt B");
  EXPECT_EQ(userSet().getIntValue("ScanLineCount", lines).code, 0);
  EXPECT_EQ(lines, 250);
  std::string level;
  EXPECT_EQ(userSet().getEnumValue("BlindSpotFilteringLevel", level).code, 0);
  EXPECT_EQ(level, "High");
  ASSERT_EQ(manager().selectUserSet("Default").code, 0);
  EXPECT_EQ(userSet().getIntValue("ScanLineCount", lines).code, 0);
  EXPECT_EQ(lines, 400) << "the file put back the value Default had when it was saved";
  // With an error_code, remove_all reports a failure through it instead of throwing, so a folder
  // that cannot be removed does not fail the test.
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

// What a callback keeps: a copy of the first batch after each start.
struct FirstBatch {
  // Guards batch and received, which the callback writes while the test waits for them or copies
  // them.
  std::mutex mutex;
  std::condition_variable arrived;
  // The width of 1 is a placeholder: keep() replaces the batch by one of the width that arrives.
  ProfileBatch batch{1};
  // Serves both as the condition of the wait and as the gate that turns later batches away. The
  // test clears it before each start.
  bool received = false;

  // Static, because the callback is registered as a plain function with a pointer; userData must
  // be the FirstBatch given at registration and has to exist as long as batches can arrive.
  static void keep(const ProfileBatch& batch, void* userData) {
    auto* self = static_cast<FirstBatch*>(userData);
    std::lock_guard<std::mutex> lock(self->mutex);
    // Later batches show later parts of the scene and could not be compared row by row with the
    // reference, so they are dropped until received is cleared.
    if (self->received) return;
    self->batch = ProfileBatch(batch.width());
    self->batch.append(batch);
    self->received = true;
    self->arrived.notify_all();
  }
};

// How a post-processed batch differs from the same profiles without post-processing.
struct Difference {
  size_t pointsChanged = 0;  // measured in both, at another depth
  size_t pointsRemoved = 0;  // measured before, NaN after
  // Counts profiles with at least one point changed or removed. Points that are measured only
  // afterwards do not count.
  size_t profilesChanged = 0;
  size_t profilesShiftedSideways = 0;  // equal to the profile before, moved by whole points
};

// Whether row b is row a moved sideways by 1 to 8 points (b[i] == a[i + shift] wherever both
// exist, but the points a shift keeps at the end).
bool shiftedSideways(const float* a, const float* b, size_t width) {
  // Tries both directions. For shift 3, b[0] to b[width - 4] are compared with a[3] to a[width -
  // 1]; for shift -3, b[3] to b[width - 1] with a[0] to a[width - 4]. The points left over at the
  // end are ignored. The width must be greater than 8, or width - moved would reach zero or wrap
  // around.
  for (int shift = -8; shift <= 8; ++shift) {
    if (shift == 0) continue;
    const size_t moved = static_cast<size_t>(std::abs(shift));
    const size_t from = shift < 0 ? moved : 0;
    const size_t to = shift < 0 ? width : width - moved;
    // Compares bytes, not numbers: a NaN is unequal to itself, so a comparison with == would
    // reject each row that has a gap, while memcmp accepts gaps with the same bit pattern. A shift
    // must therefore copy depths exactly, without interpolation.
    if (std::memcmp(b + from, a + from + shift, (to - from) * sizeof(float)) == 0) return true;
  }
  return false;
}

// Pairs rows by their index, so it is meaningful only for batches that start at the same place of
// the scene. Both must have the same width, since the width of the first one bounds the reads in
// both.
Difference compare(const ProfileBatch& before, const ProfileBatch& after) {
  Difference d;
  for (size_t row = 0; row < std::min(before.height(), after.height()); ++row) {
    const float* a = before.getProfile(row).depth;
    const float* b = after.getProfile(row).depth;
    size_t changedHere = 0;
    for (size_t i = 0; i < before.width(); ++i) {
      // A point without a depth in the reference has nothing to be compared with, so a gap that is
      // filled later is not counted as a change.
      if (std::isnan(a[i])) continue;
      if (std::isnan(b[i])) {
        ++d.pointsRemoved;
        ++changedHere;
      } else if (std::abs(a[i] - b[i]) > 1e-4f) {
        ++d.pointsChanged;
        ++changedHere;
      }
    }
    // Must come before the test for a shift: an unchanged row of constant depth equals a moved
    // copy of itself and would be counted as shifted. It also keeps profilesShiftedSideways from
    // exceeding profilesChanged.
    if (changedHere == 0) continue;
    ++d.profilesChanged;
    if (shiftedSideways(a, b, before.width())) ++d.profilesShiftedSideways;
  }
  return d;
}

// Every acquisition starts the scene anew, so each step works on the profiles of the reference.
TEST_F(ProgramProfiler, EveryPostProcessingStepHasSomethingToDoOnTheScene) {
  // The same strings are the parameter keys and the step names given to acquire, which compares
  // the two to decide which switch is on.
  const char* const switches[] = {"EnableNoiseRemoval", "EnableZAxisAlignment",
                                  "EnableXAxisAlignment", "EnableBlindSpotFiltering"};
  // With this source the batches come after the start alone; acquire sends no software trigger.
  ASSERT_EQ(userSet().setEnumValue("DataAcquisitionTriggerSource", "External").code, 0);
  FirstBatch first;
  ASSERT_EQ(profiler.registerAcquisitionCallback(FirstBatch::keep, &first).code, 0);
  // Returns its result through out because ASSERT needs a function that returns void. A failed
  // ASSERT in here leaves the lambda, not the test.
  auto acquire = [&](const std::string& step, ProfileBatch& out) {
    for (const char* name : switches) {
      // Writes all four switches each time, so that the step before does not stay on. With an
      // empty step name none matches and everything is off, which gives the reference.
      ASSERT_EQ(userSet().setBoolValue(name, step == name).code, 0) << name;
    }
    {
      std::lock_guard<std::mutex> lock(first.mutex);
      // Has to be cleared before the start. Afterwards it could wipe out a batch that has already
      // arrived; left set, it would end the wait at once with the batch of the step before.
      first.received = false;
    }
    ASSERT_EQ(profiler.startAcquisition().code, 0) << step;
    {
      std::unique_lock<std::mutex> lock(first.mutex);
      // The condition is checked before waiting too, so a batch that arrived between the start and
      // this line is not missed.
      ASSERT_TRUE(first.arrived.wait_for(lock, std::chrono::seconds(60), [&]() {
        return first.received;
      })) << step;
      out = ProfileBatch(first.batch.width());
      out.append(first.batch);
    }
    ASSERT_EQ(profiler.stopAcquisition().code, 0) << step;
    const ErrorStatus status = out.getErrorStatus();
    EXPECT_EQ(status.code, 0) << step << ": " << status.message;
    ASSERT_EQ(out.height(), 400u) << step;
  };

  ProfileBatch reference(1);
  acquire("", reference);
  ProfileBatch again(1);
  acquire("", again);
  const Difference none = compare(reference, again);
  // The basis of all that follows: if two runs without post-processing differed, a later
  // difference would say nothing about the step switched on. Hence an ASSERT.
  ASSERT_EQ(none.profilesChanged, 0u) << "each acquisition repeats the scene";

  ProfileBatch batch(1);
  acquire("EnableNoiseRemoval", batch);
  const Difference noise = compare(reference, batch);
  // More than 256,000 of the 512,000 points must have moved by more than the tolerance of compare.
  // Smoothing may change depths but must not drop a point.
  EXPECT_GT(noise.pointsChanged, 1280u * 400u / 2) << "speckle smoothed almost everywhere";
  EXPECT_EQ(noise.pointsRemoved, 0u);

  acquire("EnableZAxisAlignment", batch);
  const Difference z = compare(reference, batch);
  EXPECT_GT(z.profilesChanged, 40u) << "jolted profiles moved back";
  EXPECT_EQ(z.pointsRemoved, 0u);
  // A correction in depth changes the values themselves, so a changed profile must not turn out to
  // be an exact sideways copy of the old one.
  EXPECT_EQ(z.profilesShiftedSideways, 0u);

  acquire("EnableXAxisAlignment", batch);
  const Difference x = compare(reference, batch);
  EXPECT_GT(x.profilesShiftedSideways, 30u) << "jolted profiles moved back";
  // Each profile that changed must be an exact sideways copy, so this step may not alter depths.
  // One in six of 400 profiles is about 66, which lies between the bounds of 30 and 100.
  EXPECT_EQ(x.profilesShiftedSideways, x.profilesChanged);
  EXPECT_LT(x.profilesChanged, 400u / 4) << "about one profile in six is jolted sideways";

  acquire("EnableBlindSpotFiltering", batch);
  const Difference blind = compare(reference, batch);
  EXPECT_GT(blind.pointsRemoved, 500u) << "false points behind the box";
  // The filter may only take points away: those that remain keep their depth within the tolerance.
  EXPECT_EQ(blind.pointsChanged, 0u);
}

#endif

}  // namespace
