/*
 * Checks how the current user set is built from the replies of an emulated device. A load asks for
 * the parameter information, then the camera information, and then the image format or, for a
 * profiler model, the measure sizes. Tests fill the emulator's stores first, start the device and
 * create the manager, which performs the first load; later changes to the stores are picked up by
 * an explicit reload on the manager's implementation. The reference to the set stays usable across
 * reloads, but parameters are looked up again after each one. Failed loads, odd replies and a
 * client that is not yet connected are covered as well.
 */
#include <gtest/gtest.h>

#include "orbisk/UserSet.h"
#include "parameters/SettingImpl.h"
#include "parameters/UserSetTestSupport.h"

using usersettest::commands;
using usersettest::parse;
using vantrel::orbisk::ErrorStatus;
using vantrel::orbisk::Parameter;
using vantrel::orbisk::UserSet;
using vantrel::orbisk::UserSetFactory;

namespace {

// The camera's parameters that exist even when the device lists nothing. The tests compare the
// list including its order, so the names stand here sorted.
const std::vector<std::string> kCameraFive = {"CoordinateTransformation", "DepthRange", "Scan2DROI",
                                              "Scan3DExposureSequence", "Scan3DROI"};

class UserSetLoader : public usersettest::DeviceFixture {
 protected:
  // Uses EXPECT because the fatal ASSERT macros return without a value and so cannot be used in a
  // function that returns one.
  std::vector<std::string> loadedNames(const UserSet& set) {
    std::vector<std::string> names;
    EXPECT_EQ(set.getAvailableParameterNames(names).code, 0);
    return names;
  }
};

TEST_F(UserSetLoader, CameraWithEmptyInformationStillHasTheFiveComposedParameters) {
  // The stores are filled before createManager(), because creating the manager already loads the
  // set from them.
  userSets.setPropertyInfo(Json::Value(Json::objectValue));
  startDevice();
  auto manager = createManager();
  EXPECT_EQ(loadedNames(manager.currentUserSet()), kCameraFive);
  EXPECT_EQ(commands(*device),
            (std::vector<std::string>{"GetCameraParamsInfo", "GetCameraInfo", "GetImageFormat"}));

  // Even without any property_info member in the reply.
  device->injectNext("GetCameraParamsInfo", orbisk_emulator::Reply::ok());
  // The injected reply answers just the next request of that command; the other two requests of
  // this reload get the emulator's usual answers.
  EXPECT_EQ(UserSetFactory::implOf(manager).reloadCurrentUserSet().code, 0);
  EXPECT_EQ(loadedNames(manager.currentUserSet()), kCameraFive);
}

TEST_F(UserSetLoader, ProfilerWithEmptyInformationHasOnlyTheTransformation) {
  userSets.setPropertyInfo(Json::Value(Json::objectValue));
  // Model 16 makes the load take the profiler's path: the third request becomes
  // GetProfileMeasureSize instead of GetImageFormat, and the camera's composed parameters are not
  // added.
  userSets.setModel(16);
  startDevice();
  auto manager = createManager();
  EXPECT_EQ(loadedNames(manager.currentUserSet()),
            std::vector<std::string>{"CoordinateTransformation"});
  EXPECT_EQ(commands(*device), (std::vector<std::string>{"GetCameraParamsInfo", "GetCameraInfo",
                                                         "GetProfileMeasureSize"}));
}

TEST_F(UserSetLoader, ProfilerRegionExistsOnlyWhenListedAndTakesTheMeasureSizes) {
  // The device's own entry carries other limits; the library's entry replaces it.
  userSets.setPropertyInfo(parse(R"({"ROI": {"Type": "ProfilerROI", "AccessMode": "RW",
      "Max": {"maxWidth": 1, "maxHeight": 1}}, "XAxisWidth": {"Type": "Float"}})"));
  // These sizes differ from the limit of 1 in the device's own entry, so the checks below can tell
  // which source the region used. For example, a maximum width of 80.0 can only come from here.
  userSets.setProfileMeasureSize(
      parse(R"({"minWidth": 2.5, "maxWidth": 80.0, "minHeight": 4.0, "maxHeight": 60.5})"));
  userSets.setModel(16);
  startDevice();
  auto manager = createManager();
  UserSet& set = manager.currentUserSet();
  EXPECT_EQ(loadedNames(set),
            (std::vector<std::string>{"CoordinateTransformation", "ROI", "XAxisWidth"}));
  // dynamic_cast passes a null pointer through, so the one check after it covers both a missing
  // parameter and one of another class.
  auto* roi = dynamic_cast<vantrel::orbisk::ProfileRoiParameter*>(set.getParameter("ROI"));
  ASSERT_NE(roi, nullptr);
  vantrel::orbisk::SizeF max, min;
  EXPECT_EQ(roi->getMaxRoiSize(max).code, 0);
  EXPECT_EQ(roi->getMinRoiSize(min).code, 0);
  EXPECT_DOUBLE_EQ(max.width, 80.0);
  EXPECT_DOUBLE_EQ(max.height, 60.5);
  EXPECT_DOUBLE_EQ(min.width, 2.5);
  EXPECT_DOUBLE_EQ(min.height, 4.0);

  // Not listed: no region, although its entry is written.
  userSets.setPropertyInfo(parse(R"({"XAxisWidth": {"Type": "Float"}})"));
  // The reload drops the region that roi pointed to. The set reference stays valid, but roi must
  // be fetched again before its next use.
  ASSERT_EQ(UserSetFactory::implOf(manager).reloadCurrentUserSet().code, 0);
  EXPECT_EQ(set.getParameter("ROI"), nullptr);

  // A failed size request still loads; the region then lacks the device's sizes.
  userSets.setPropertyInfo(parse(R"({"ROI": {"Type": "ProfilerROI"}})"));
  device->injectNext("GetProfileMeasureSize", orbisk_emulator::Reply::error("busy", 1));
  // The measure sizes are treated as optional: an error reply to that request does not fail the
  // load, unlike an error reply to either of the two requests before it.
  ASSERT_EQ(UserSetFactory::implOf(manager).reloadCurrentUserSet().code, 0);
  roi = dynamic_cast<vantrel::orbisk::ProfileRoiParameter*>(set.getParameter("ROI"));
  ASSERT_NE(roi, nullptr);
  // The start value is neither the device's size nor zero. The call's status is left open on
  // purpose; what matters is that 80.0 from the earlier load does not show up again.
  max = vantrel::orbisk::SizeF(7, 7);
  roi->getMaxRoiSize(max);
  EXPECT_NE(max.width, 80.0);
}

TEST_F(UserSetLoader, ClassComesFromTheRegistryAndEntriesWithoutTypeOrRegistrationAreSkipped) {
  // An entry counts only when it is an object whose "Type" is a text. A missing, null, array or
  // object type drops it, and so does a name the registry does not know.
  userSets.setPropertyInfo(parse(R"({
      "Scan2DExposureTime": {"Type": "Int", "AccessMode": "RW"},
      "Scan2DGain": {"Type": "Bool"},
      "AntiFlickerMode": {"Type": ""},
      "PointCloudSurfaceSmoothing": {"AccessMode": "RW"},
      "PointCloudOutlierRemoval": {"Type": null},
      "LaserPowerLevel": {"Type": []},
      "LaserFringeCodingMode": {"Type": {}},
      "NotARegisteredKey": {"Type": "Int"},
      "Scan2DToneMappingEnable": "Bool"})"));
  startDevice();
  auto manager = createManager();
  UserSet& set = manager.currentUserSet();
  struct Case {
    const char* name;
    bool present;
    Parameter::Type type;
  };
  // The type column is compared only for rows that are present; in the other rows Int is just a
  // filler.
  const Case cases[] = {
      {"Scan2DExposureTime", true, Parameter::Type::Float},  // the device says Int
      {"AntiFlickerMode", true, Parameter::Type::Enum},      // an empty text is still a type
      {"PointCloudSurfaceSmoothing", false, Parameter::Type::Int},
      {"PointCloudOutlierRemoval", false, Parameter::Type::Int},
      {"LaserPowerLevel", false, Parameter::Type::Int},
      {"LaserFringeCodingMode", false, Parameter::Type::Int},
      {"NotARegisteredKey", false, Parameter::Type::Int},
      {"Scan2DToneMappingEnable", false, Parameter::Type::Int},  // entry is not an object
  };
  for (const Case& c : cases) {
    Parameter* parameter = set.getParameter(c.name);
    // The check is fatal because the block below depends on its outcome. It compares presence in
    // both directions, so an unexpected parameter fails as well as a missing one.
    ASSERT_EQ(parameter != nullptr, c.present) << c.name;
    if (parameter) {
      EXPECT_EQ(parameter->type(), c.type) << c.name;
    }
  }
  // The object's class has to agree with its reported type, so the device's "Int" must not lead to
  // an IntParameter here.
  EXPECT_NE(dynamic_cast<vantrel::orbisk::FloatParameter*>(set["Scan2DExposureTime"]), nullptr);
}

TEST_F(UserSetLoader, CameraEntriesTakeTheirLimitsFromTheDevicesOwnEntries) {
  // The lower and upper entries have different values on purpose, so that a mix-up of the two
  // shows. The expected minimum 5 and step 2 come from DepthLowerLimit, and the maximum 4000 comes
  // from DepthUpperLimit.
  userSets.setPropertyInfo(parse(R"({
      "DepthLowerLimit": {"Type": "Int", "Min": 5, "Max": 900, "Inc": 2, "Unit": "mm"},
      "DepthUpperLimit": {"Type": "Int", "Min": 10, "Max": 4000, "Inc": 1, "Unit": "mm"},
      "Scan3DExposureTime": {"Type": "Float", "Min": 0.5, "Max": 90, "Inc": 0.5, "Unit": "ms"},
      "Scan3DExposureCount": {"Type": "Int", "Min": 1, "Max": 3},
      "Scan2DExposureTime": {"Type": "Float", "Min": 0.1, "Max": 999, "Inc": 0.1, "Unit": "ms"},
      "Scan2DHDRExposureSequence": {"Type": "FloatArray", "MaxSize": 2},
      "LaserFrameAmplitude": {"Type": "Int", "Min": 7, "Max": 100}})"));
  // Each pair is width and height in that order. The 2D and 3D sizes differ so that each region
  // can be matched to its own source.
  userSets.setImageFormat(parse(R"({"imageSize2D": [2448, 2048], "imageSize3D": [1224, 1024]})"));
  startDevice();
  auto manager = createManager();
  UserSet& set = manager.currentUserSet();

  auto* depth = dynamic_cast<vantrel::orbisk::RangeParameter*>(set["DepthRange"]);
  ASSERT_NE(depth, nullptr);
  int min = 0, max = 0, step = 0;
  std::string unit;
  EXPECT_EQ(depth->getMin(min).code, 0);
  EXPECT_EQ(depth->getMax(max).code, 0);
  EXPECT_EQ(depth->getStep(step).code, 0);
  EXPECT_EQ(depth->getUnit(unit).code, 0);
  EXPECT_EQ(min, 5);
  EXPECT_EQ(max, 4000);
  EXPECT_EQ(step, 2);
  EXPECT_EQ(unit, "mm");

  // This parameter combines two device entries: the largest number of elements is the "Max" of
  // Scan3DExposureCount, here 3, and the limit of one element is the "Max" of Scan3DExposureTime,
  // here 90.
  auto* sequence =
      dynamic_cast<vantrel::orbisk::FloatArrayParameter*>(set["Scan3DExposureSequence"]);
  ASSERT_NE(sequence, nullptr);
  int maxSize = 0;
  double elementMax = 0;
  EXPECT_EQ(sequence->getMaxArraySize(maxSize).code, 0);
  EXPECT_EQ(sequence->getMax(elementMax).code, 0);
  EXPECT_EQ(maxSize, 3);
  EXPECT_DOUBLE_EQ(elementMax, 90.0);

  auto* hdr = dynamic_cast<vantrel::orbisk::FloatArrayParameter*>(set["Scan2DHDRExposureSequence"]);
  ASSERT_NE(hdr, nullptr);
  EXPECT_EQ(hdr->getMaxArraySize(maxSize).code, 0);
  EXPECT_EQ(maxSize, 5);  // the library's bound replaces the device's

  // The device sends no entry named LaserFrameRange. The parameter is composed because
  // LaserFrameAmplitude is there, and takes its upper limit of 100 from it.
  auto* frames = dynamic_cast<vantrel::orbisk::RangeParameter*>(set["LaserFrameRange"]);
  ASSERT_NE(frames, nullptr);
  EXPECT_EQ(frames->getMax(max).code, 0);
  EXPECT_EQ(max, 100);

  vantrel::orbisk::Size size2d, size3d;
  auto* roi2d = dynamic_cast<vantrel::orbisk::RoiParameter*>(set["Scan2DROI"]);
  auto* roi3d = dynamic_cast<vantrel::orbisk::RoiParameter*>(set["Scan3DROI"]);
  ASSERT_TRUE(roi2d && roi3d);
  EXPECT_EQ(roi2d->getMaxRoiSize(size2d).code, 0);
  EXPECT_EQ(roi3d->getMaxRoiSize(size3d).code, 0);
  EXPECT_EQ(size2d.width, 2448u);
  EXPECT_EQ(size2d.height, 2048u);
  EXPECT_EQ(size3d.width, 1224u);
  EXPECT_EQ(size3d.height, 1024u);

  // The conditional entries are absent when their device keys are.
  userSets.setPropertyInfo(Json::Value(Json::objectValue));
  ASSERT_EQ(UserSetFactory::implOf(manager).reloadCurrentUserSet().code, 0);
  EXPECT_EQ(set["Scan2DHDRExposureSequence"], nullptr);
  EXPECT_EQ(set["LaserFrameRange"], nullptr);
}

TEST_F(UserSetLoader, AntiFlickerIsDroppedOnlyForModelThree) {
  userSets.setPropertyInfo(parse(R"({"AntiFlickerMode": {"Type": "Enum"}})"));
  startDevice();
  auto manager = createManager();
  EXPECT_NE(manager.currentUserSet()["AntiFlickerMode"], nullptr);
  // The parameter information stays the same for both loads, so only the changed model number can
  // explain the missing parameter.
  userSets.setModel(3);
  ASSERT_EQ(UserSetFactory::implOf(manager).reloadCurrentUserSet().code, 0);
  EXPECT_EQ(manager.currentUserSet()["AntiFlickerMode"], nullptr);
  // Guards against passing for the wrong reason: a set left empty by a failed load would also lack
  // AntiFlickerMode.
  EXPECT_NE(manager.currentUserSet()["DepthRange"], nullptr);
}

TEST_F(UserSetLoader, ProfilerLimitsOfTheDynamicListAreReadLiveCameraLimitsNever) {
  userSets.setPropertyInfo(parse(R"({"ExposureTime": {"Type": "Int", "Min": 10, "Max": 500},
                                     "Scan2DExposureTime": {"Type": "Float", "Max": 50}})"));
  // The live limits contradict the listed ones, 800 against 500 and 80 against 50, so the value
  // returned tells whether getMax() used the live limit or the one received with the load.
  parameterStore.setLive("ExposureTime", "Max", 800);
  parameterStore.setLive("Scan2DExposureTime", "Max", 80);
  userSets.setModel(16);
  startDevice();
  auto manager = createManager();
  int intMax = 0;
  auto* exposure =
      dynamic_cast<vantrel::orbisk::IntParameter*>(manager.currentUserSet()["ExposureTime"]);
  ASSERT_NE(exposure, nullptr);
  EXPECT_EQ(exposure->getMax(intMax).code, 0);
  EXPECT_EQ(intMax, 800);

  // Switches the same manager to the camera's path. There getMax() returns the listed 50 although
  // the live value is 80.
  userSets.setModel(13);
  ASSERT_EQ(UserSetFactory::implOf(manager).reloadCurrentUserSet().code, 0);
  double floatMax = 0;
  auto* exposure2d = dynamic_cast<vantrel::orbisk::FloatParameter*>(
      manager.currentUserSet()["Scan2DExposureTime"]);
  ASSERT_NE(exposure2d, nullptr);
  EXPECT_EQ(exposure2d->getMax(floatMax).code, 0);
  EXPECT_DOUBLE_EQ(floatMax, 50.0);
}

TEST_F(UserSetLoader, FailedLoadLeavesTheSetEmptyAndReturnsTheStatus) {
  startDevice();
  auto manager = createManager();
  UserSet& set = manager.currentUserSet();
  // Makes sure there is something to lose, so that the empty set after the first failure is an
  // effect of that failure.
  ASSERT_FALSE(set.getAvailableParameters().empty());

  struct Case {
    const char* label;
    const char* command;
    orbisk_emulator::Reply reply;
    int code;
  };
  // The device's error 1 becomes -11 and its error 4098 becomes -2. A reply of the wrong shape
  // gives -15, and no reply at all gives -9. The rows for GetCameraInfo fail after the parameter
  // information has already arrived, so they show that no half-built set stays behind.
  const Case cases[] = {
      {"information refused", "GetCameraParamsInfo", orbisk_emulator::Reply::error("no", 1), -11},
      {"device info refused", "GetCameraInfo", orbisk_emulator::Reply::error("no", 4098), -2},
      {"information not an object", "GetCameraParamsInfo",
       orbisk_emulator::Reply::ok(parse(R"({"property_info": [1, 2]})")), -15},
      {"device info timed out", "GetCameraInfo", orbisk_emulator::Reply::none(), -9},
  };
  for (const Case& c : cases) {
    device->injectNext(c.command, c.reply);
    const ErrorStatus status = UserSetFactory::implOf(manager).reloadCurrentUserSet();
    EXPECT_EQ(status.code, c.code) << c.label << ": " << status.message;
    EXPECT_TRUE(set.getAvailableParameters().empty()) << c.label;
    EXPECT_EQ(set.getParameter("DepthRange"), nullptr) << c.label;
  }
  // With the injected replies used up, the same manager recovers by a plain reload, and the
  // reference taken at the start shows the new contents.
  ASSERT_EQ(UserSetFactory::implOf(manager).reloadCurrentUserSet().code, 0);
  EXPECT_NE(set.getParameter("DepthRange"), nullptr);
}

TEST_F(UserSetLoader, OddlyShapedRepliesLoadWithoutLimitsInsteadOfFailing) {
  userSets.setPropertyInfo(parse(R"({"DepthLowerLimit": 12, "Scan3DExposureTime": [1],
                                     "Scan3DExposureCount": "three"})"));
  // Starts without a client so that the handlers below are in place before any connection; each
  // round of the loop then connects and creates its own manager.
  startDevice(/*connect=*/false);
  device->setHandler("GetImageFormat", [](const Json::Value&, const std::string&) {
    return orbisk_emulator::Reply::ok(parse(R"({"image_format": [1920, 1200]})"));
  });
  for (const char* cameraInfo :
       {R"({"camera_info": "not an object"})", R"({"camera_info": {"model": "sixteen"}})"}) {
    // The pointer is captured by value and refers to a string literal, so the handler can be
    // called safely at any time after the loop has moved on.
    device->setHandler("GetCameraInfo", [cameraInfo](const Json::Value&, const std::string&) {
      return orbisk_emulator::Reply::ok(parse(cameraInfo));
    });
    connectClient();
    auto manager = createManager();
    std::vector<std::string> names;
    ASSERT_EQ(manager.currentUserSet().getAvailableParameterNames(names).code, 0) << cameraInfo;
    // A model that cannot be read as a number does not fail the load. The set is then composed as
    // for a camera, and the text "sixteen" does not select the profiler.
    EXPECT_EQ(names, kCameraFive) << cameraInfo;
  }
}

TEST_F(UserSetLoader, SetOfANeverConnectedDeviceIsEmptyUntilTheReloadAfterConnect) {
  startDevice(/*connect=*/false);
  auto unconnected = std::make_shared<vantrel::ZmqClientImpl>();
  unconnected->setHostAddressLookup([]() { return std::string(); });
  // createManager() works with the fixture's client, so replacing that member gives the manager
  // one that has never been connected.
  client = unconnected;
  auto manager = createManager();
  UserSet& set = manager.currentUserSet();
  std::vector<std::string> names{"untouched"};
  EXPECT_EQ(set.getAvailableParameterNames(names).code, -1);
  // Without a connection the output list is left alone rather than cleared, which is why it starts
  // with a recognizable entry.
  EXPECT_EQ(names, std::vector<std::string>{"untouched"});
  EXPECT_TRUE(set.getAvailableParameters().empty());
  EXPECT_EQ(set.getParameter("DepthRange"), nullptr);
  EXPECT_EQ(device->requests().size(), 0u);
  EXPECT_EQ(UserSetFactory::implOf(manager).reloadCurrentUserSet().code, -1);

  std::string error;
  // This connects the very client the manager already holds, so neither the manager nor the
  // reference to its set has to be obtained again.
  ASSERT_TRUE(client->connect(address, 1000, error, 5577));
  ASSERT_EQ(UserSetFactory::implOf(manager).reloadCurrentUserSet().code, 0);
  EXPECT_EQ(set.getAvailableParameterNames(names).code, 0);
  EXPECT_NE(set.getParameter("DepthRange"), nullptr);
}

}  // namespace
