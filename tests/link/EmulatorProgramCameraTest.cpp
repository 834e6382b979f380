// The standalone orbisk-emulator as an application meets it: its help text, and a whole camera
// with the parameters and user sets of its model, reached through the public interface.

#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "link/EmulatorProgramSupport.h"
#include "link/ParameterReadCheck.h"
#include "orbisk/orbisk.h"

namespace {

#ifdef ORBISK_EMULATOR_PROGRAM

using programtest::ServingProgram;
using vantrel::orbisk::Camera;
using vantrel::orbisk::ErrorStatus;
using vantrel::orbisk::Parameter;
using vantrel::orbisk::RoiParameter;
using vantrel::orbisk::UserSet;
using vantrel::orbisk::UserSetManager;
namespace fs = std::filesystem;

// Runs the emulator as a separate program and drives it through the public camera interface, so
// its options, connection and parameter model are tested together. The fixture holds one program
// per test and connects a camera to it; the tests then read and write values through the current
// user set, and add, select, save and delete sets through the manager. GoogleTest builds a new
// fixture for each test, so values changed in one test do not carry over to the next. The tests
// exist only in builds that define ORBISK_EMULATOR_PROGRAM.
constexpr unsigned kConnectTimeoutMs = 5000;

TEST(EmulatorProgramOptions, HelpPrintsTheOptionsWithDefaultsAndWhatIsEmulated) {
  std::string output;
  ASSERT_EQ(programtest::runToExit({"--help"}, output), 0);
  // Each text is looked for anywhere in the output, so the help may be reordered or reworded
  // around them, but a changed default such as 1280 must be changed here too.
  for (const char* expected :
       {"--address", "--port", "default 5577", "always connects to 5577", "--width", "default 1280",
        "--height", "default 1024", "--help", "Orbisk MARDO M", "hand-eye",
        "User sets: Default Bright Fast", "Scan3DExposureTime", "ProjectorPowerLevel"}) {
    EXPECT_NE(output.find(expected), std::string::npos) << "missing: " << expected;
  }

  // A wrong option is refused on standard error, with nothing on standard output.
  output.clear();
  // Exit status 2 tells a refused command line from the 0 of a help request.
  EXPECT_EQ(programtest::runToExit({"--colour", "red"}, output), 2);
  EXPECT_EQ(output, "");
}

// A camera connected to the program.
class ProgramCamera : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body but still run TearDown, so
  // disconnect() is also called on a camera that never connected.
  void SetUp() override {
    ASSERT_TRUE(program.serving()) << "no address to serve on";
    ASSERT_EQ(camera.connect(program.address(), kConnectTimeoutMs).code, 0);
  }
  void TearDown() override { camera.disconnect(); }

  // Asked for anew at each use, so a test that has just selected, added or loaded a set works with
  // the one that is current now.
  UserSet& userSet() { return camera.currentUserSet(); }
  UserSetManager& manager() { return camera.userSetManager(); }

  // Declared before the camera and so destroyed after it: the program outlives the client
  // connected to it.
  ServingProgram program;
  Camera camera;
};

TEST_F(ProgramCamera, ServesTheWholeParameterCatalogueOfItsModel) {
  std::vector<std::string> names;
  ASSERT_EQ(userSet().getAvailableParameterNames(names).code, 0);
  // The names are in alphabetical order, and a new parameter has to be inserted at its sorted
  // place.
  const std::vector<std::string> expected = {
      "AntiFlickerMode",
      "CoordinateTransformation",
      "DepthRange",
      "DistortionCorrection",
      "EnableDistortionCorrection",
      "FringeContrastThreshold",
      "FringeMinThreshold",
      "PointCloudEdgePreservation",
      "PointCloudGapFilling",
      "PointCloudNoiseRemoval",
      "PointCloudOutlierRemoval",
      "PointCloudSurfaceSmoothing",
      "ProjectorFringeCodingMode",
      "ProjectorPowerLevel",
      "Scan2DExpectedGrayValue",
      "Scan2DExposureMode",
      "Scan2DExposureTime",
      "Scan2DFlashAcquisitionMode",
      "Scan2DFlashExposureTime",
      "Scan2DHDRExposureSequence",
      "Scan2DPatternRoleExposureMode",
      "Scan2DPatternRoleExposureTime",
      "Scan2DROI",
      "Scan2DSharpenFactor",
      "Scan2DToneMappingEnable",
      "Scan3DExposureSequence",
      "Scan3DGain",
      "Scan3DROI",
  };
  // Comparing whole vectors checks order and number as well, so an additional parameter fails just
  // like a missing one.
  EXPECT_EQ(names, expected);
  for (Parameter* parameter : userSet().getAvailableParameters()) {
    // The helper reports by text: an empty string means the parameter could be read through the
    // class that belongs to its type.
    EXPECT_EQ(programtest::readThroughItsClass(parameter), "") << parameter->name();
    EXPECT_NE(parameter->type(), Parameter::Type::RoiArray) << parameter->name();
    EXPECT_NE(parameter->type(), Parameter::Type::ProfileRoi) << parameter->name();
    EXPECT_TRUE(parameter->isReadable()) << parameter->name();
    EXPECT_TRUE(parameter->isWritable()) << parameter->name();
  }
  // Both image areas reach up to the size of the image.
  for (const char* name : {"Scan2DROI", "Scan3DROI"}) {
    vantrel::orbisk::Size max;
    // The cast is unchecked, so a name added to this loop must belong to a parameter that really
    // is a RoiParameter.
    ASSERT_EQ(static_cast<RoiParameter*>(userSet().getParameter(name))->getMaxRoiSize(max).code, 0);
    EXPECT_EQ(max.width, 1280) << name;
    EXPECT_EQ(max.height, 1024) << name;
  }

  // A combined capture reads its exposure modes from the user set.
  ASSERT_EQ(userSet().setEnumValue("Scan2DExposureMode", "Flash").code, 0);
  vantrel::orbisk::Frame2DAnd3D frame;
  // Flash mode was written to the user set just before; the capture call itself takes no exposure
  // mode.
  ASSERT_EQ(camera.capture2DAnd3D(frame, 10000).code, 0);
  EXPECT_FALSE(frame.frame2D().isEmpty());
  EXPECT_FALSE(frame.frame3D().isEmpty());

  // Writes go through the device's limits and options.
  EXPECT_EQ(userSet().setEnumValue("ProjectorPowerLevel", "Low").code, 0);
  int level = -1;
  EXPECT_EQ(userSet().getEnumValue("ProjectorPowerLevel", level).code, 0);
  // The same option can be read as a number or as a name, depending on the type of the output
  // argument: "Low" is number 2. The start value of -1 is no option's number here.
  EXPECT_EQ(level, 2);
  EXPECT_EQ(userSet().setEnumValue("ProjectorPowerLevel", "Dim").code,
            ErrorStatus::STATUS_OUT_OF_RANGE);
  // 1000 is beyond the limit of this parameter, while "Dim" above is not among the options; both
  // give the same status.
  EXPECT_EQ(userSet().setFloatValue("Scan2DExposureTime", 1000).code,
            ErrorStatus::STATUS_OUT_OF_RANGE);
  ASSERT_EQ(userSet().setRangeValue("DepthRange", {500, 1500}).code, 0);
  vantrel::orbisk::Range<int> depth;
  EXPECT_EQ(userSet().getRangeValue("DepthRange", depth).code, 0);
  EXPECT_EQ(depth.min, 500);
  EXPECT_EQ(depth.max, 1500);
  // The sequence may change its length: the set starts with the single exposure 8 and takes three
  // here.
  ASSERT_EQ(userSet().setFloatArrayValue("Scan3DExposureSequence", {5, 10, 15}).code, 0);
  std::vector<double> sequence;
  EXPECT_EQ(userSet().getFloatArrayValue("Scan3DExposureSequence", sequence).code, 0);
  EXPECT_EQ(sequence, (std::vector<double>{5, 10, 15}));

  // The coordinate transformation reads, in the order rotations about X, Y, Z, then
  // translations; a write is refused because the device reports no array size for it.
  std::vector<double> transformation;
  EXPECT_EQ(userSet().getFloatArrayValue("CoordinateTransformation", transformation).code, 0);
  EXPECT_EQ(transformation, std::vector<double>(6, 0.0));
  // Six values match what was just read, yet the accepted sizes run from 1 to 0, an empty range,
  // so no length of array could pass.
  const ErrorStatus refused =
      userSet().setFloatArrayValue("CoordinateTransformation", {0, 0, 90, 10, 0, 0});
  EXPECT_EQ(refused.code, ErrorStatus::STATUS_OUT_OF_RANGE);
  EXPECT_EQ(refused.message,
            "The valid array size of the parameter is from 1 to 0. Please check the size of the "
            "input array.");
}

TEST_F(ProgramCamera, ValuesFollowTheSelectedUserSet) {
  std::vector<std::string> names;
  ASSERT_EQ(manager().getAllUserSetNames(names).code, 0);
  EXPECT_EQ(names, (std::vector<std::string>{"Default", "Bright", "Fast"}));
  std::string name;
  ASSERT_EQ(userSet().getName(name).code, 0);
  EXPECT_EQ(name, "Default");

  struct Case {
    const char* userSet;
    double exposure2D;
    std::vector<double> sequence3D;
    const char* projectorPower;
  };
  // Default is selected from the start, so it comes last: each step then really changes the set,
  // and the 2D exposure goes from 40 to 10 to 20.
  const Case cases[] = {
      {"Bright", 40, {20, 40}, "High"},
      {"Fast", 10, {4}, "Normal"},
      {"Default", 20, {8}, "Normal"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(manager().selectUserSet(c.userSet).code, 0) << c.userSet;
    ASSERT_EQ(userSet().getName(name).code, 0);
    EXPECT_EQ(name, c.userSet);
    double exposure = 0;
    EXPECT_EQ(userSet().getFloatValue("Scan2DExposureTime", exposure).code, 0);
    EXPECT_EQ(exposure, c.exposure2D) << c.userSet;
    std::vector<double> sequence;
    EXPECT_EQ(userSet().getFloatArrayValue("Scan3DExposureSequence", sequence).code, 0);
    EXPECT_EQ(sequence, c.sequence3D) << c.userSet;
    std::string power;
    EXPECT_EQ(userSet().getEnumValue("ProjectorPowerLevel", power).code, 0);
    EXPECT_EQ(power, c.projectorPower) << c.userSet;
  }

  // A value written stays with the user set that was selected.
  ASSERT_EQ(manager().selectUserSet("Bright").code, 0);
  // 55 differs from the 40 Bright starts with and from the 20 of Default, so the two reads below
  // show both that it did not leak and that it was kept.
  ASSERT_EQ(userSet().setFloatValue("Scan2DExposureTime", 55).code, 0);
  ASSERT_EQ(manager().selectUserSet("Default").code, 0);
  double exposure = 0;
  EXPECT_EQ(userSet().getFloatValue("Scan2DExposureTime", exposure).code, 0);
  EXPECT_EQ(exposure, 20);
  ASSERT_EQ(manager().selectUserSet("Bright").code, 0);
  EXPECT_EQ(userSet().getFloatValue("Scan2DExposureTime", exposure).code, 0);
  EXPECT_EQ(exposure, 55);

  // Reset gives the selected set the defaults.
  ASSERT_EQ(userSet().resetAllParametersToDefaultValues().code, 0);
  EXPECT_EQ(userSet().getFloatValue("Scan2DExposureTime", exposure).code, 0);
  // The result is the default of 20, not the 40 that Bright had when the program started.
  EXPECT_EQ(exposure, 20);
}

TEST_F(ProgramCamera, ManagesUserSetsAndTheirFile) {
  // A new set is selected at once and starts from the defaults; renamed, it keeps its values.
  ASSERT_EQ(manager().addUserSet("Mine").code, 0);
  std::string name;
  ASSERT_EQ(userSet().getName(name).code, 0);
  EXPECT_EQ(name, "Mine");
  // Written before the rename, so reading 180 afterwards shows that the values moved along with
  // the new name.
  ASSERT_EQ(userSet().setIntValue("Scan2DExpectedGrayValue", 180).code, 0);
  ASSERT_EQ(userSet().rename("Ours").code, 0);
  EXPECT_EQ(userSet().saveAllParametersToDevice().code, 0);
  int grey = 0;
  EXPECT_EQ(userSet().getIntValue("Scan2DExpectedGrayValue", grey).code, 0);
  EXPECT_EQ(grey, 180);
  std::vector<std::string> names;
  ASSERT_EQ(manager().getAllUserSetNames(names).code, 0);
  // The added set stands last, and renaming leaves it in that place.
  EXPECT_EQ(names, (std::vector<std::string>{"Default", "Bright", "Fast", "Ours"}));

  // The whole configuration goes to a file and back.
  std::string pattern = (fs::temp_directory_path() / "orbisk-program-XXXXXX").string();
  // mkdtemp writes the final name over the six X characters, so it needs a writable buffer, and
  // the path must be taken from the string after this call.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  // The name is given without an extension and the file appears as sets.json; loading below uses
  // the full name.
  ASSERT_EQ(manager().saveToFile((dir / "sets").string()).code, 0);
  Json::Value saved;
  {
    std::ifstream stream(dir / "sets.json");
    ASSERT_TRUE(stream.good());
    Json::CharReaderBuilder builder;
    std::string errors;
    ASSERT_TRUE(Json::parseFromStream(builder, stream, &saved, &errors)) << errors;
  }
  // The index counts from 0, so 3 is the fourth set, "Ours", which is still selected at the time
  // of saving.
  EXPECT_EQ(saved["current_idx"].asInt(), 3);
  ASSERT_EQ(saved["configs"].size(), 4u);
  EXPECT_EQ(saved["configs"][3]["objectName"].asString(), "Ours");

  // The selected set cannot be deleted, so another one has to be selected before "Ours" can go.
  ASSERT_EQ(manager().selectUserSet("Default").code, 0);
  ASSERT_EQ(manager().deleteUserSet("Ours").code, 0);
  ASSERT_EQ(manager().getAllUserSetNames(names).code, 0);
  EXPECT_EQ(names, (std::vector<std::string>{"Default", "Bright", "Fast"}));
  EXPECT_NE(manager().deleteUserSet("Default").code, 0) << "the selected set stays";

  ASSERT_EQ(manager().loadFromFile((dir / "sets.json").string()).code, 0);
  ASSERT_EQ(manager().getAllUserSetNames(names).code, 0);
  EXPECT_EQ(names, (std::vector<std::string>{"Default", "Bright", "Fast", "Ours"}));
  // No set is selected between loading and this read, so the value comes from the set that the
  // loaded file made current.
  EXPECT_EQ(userSet().getIntValue("Scan2DExpectedGrayValue", grey).code, 0);
  EXPECT_EQ(grey, 180);
  // The overload with an error code does not throw, so a directory that cannot be removed does not
  // fail the test.
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

#endif

}  // namespace
