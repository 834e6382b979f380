/*
 * Drives a UserSet through a connected client against an emulated device and looks at both ends:
 * the status and outputs the caller gets, and the requests and stored values on the device. Each
 * test calls start() first, which loads the set and then clears the request log, so later counts
 * cover only the test's own traffic. Refusals follow a fixed order: lost connection (-1), unknown
 * name or wrong class (-5), then the parameter's own checks. Refused calls are expected to leave
 * their outputs alone, and several tests seed them to prove it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "orbisk/UserSet.h"
#include "parameters/UserSetTestSupport.h"

using orbisk_emulator::Reply;
using usersettest::commands;
using usersettest::parse;
using vantrel::orbisk::ErrorStatus;
using vantrel::orbisk::ProfileROI;
using vantrel::orbisk::Range;
using vantrel::orbisk::ROI;
using vantrel::orbisk::UserSet;

namespace {

using usersettest::kInvalidDevice;
using usersettest::kNotFound;

// The manager is a member of the derived fixture, so it is destroyed before the client and the
// device, which belong to the base.
class UserSetOnDevice : public usersettest::DeviceFixture {
 protected:
  // Has to run before set(), which dereferences the manager. The non-empty list shows that the
  // parameters were really loaded. Clearing the log comes last, so nothing sent while connecting
  // and loading is counted by a test.
  void start() {
    startDevice();
    manager = std::make_unique<vantrel::orbisk::UserSetManager>(createManager());
    ASSERT_FALSE(set().getAvailableParameters().empty());
    device->clearRequests();
  }
  UserSet& set() { return manager->currentUserSet(); }

  std::unique_ptr<vantrel::orbisk::UserSetManager> manager;
};

TEST_F(UserSetOnDevice, TypedAccessChecksConnectionThenNameThenClassBeforeSendingAnything) {
  start();
  struct Case {
    const char* label;
    std::function<ErrorStatus(UserSet&)> call;
    const char* name;  // the parameter the call names
  };
  // The lambdas below capture these outputs by reference, so they must outlive the table. Their
  // values are not checked, only the statuses.
  int i = 0;
  double d = 0;
  bool b = false;
  std::string s;
  ROI roi;
  std::vector<double> doubles;
  ProfileROI profileRoi;
  std::vector<ROI> rois;
  // Each call names a parameter of another class than the one it requires.
  const Case cases[] = {
      {"getIntValue on an enumeration",
       [&](UserSet& u) { return u.getIntValue("PointCloudSurfaceSmoothing", i); },
       "PointCloudSurfaceSmoothing"},
      {"setIntValue on a float", [&](UserSet& u) { return u.setIntValue("Scan2DExposureTime", 3); },
       "Scan2DExposureTime"},
      {"getFloatValue on a bool",
       [&](UserSet& u) { return u.getFloatValue("Scan2DToneMappingEnable", d); },
       "Scan2DToneMappingEnable"},
      {"setBoolValue on a float",
       [&](UserSet& u) { return u.setBoolValue("Scan2DExposureTime", true); },
       "Scan2DExposureTime"},
      {"getEnumValue(int) on a bool",
       [&](UserSet& u) { return u.getEnumValue("Scan2DToneMappingEnable", i); },
       "Scan2DToneMappingEnable"},
      {"setEnumValue(name) on a ROI",
       [&](UserSet& u) { return u.setEnumValue("Scan2DROI", "Off"); }, "Scan2DROI"},
      {"getRoiValue on a range", [&](UserSet& u) { return u.getRoiValue("DepthRange", roi); },
       "DepthRange"},
      {"setRangeValue on a ROI",
       [&](UserSet& u) {
         return u.setRangeValue("Scan3DROI", Range<int>{1, 2});
       },
       "Scan3DROI"},
      {"getFloatArrayValue on a range",
       [&](UserSet& u) { return u.getFloatArrayValue("DepthRange", doubles); }, "DepthRange"},
      {"getProfileRoiValue on a ROI",
       [&](UserSet& u) { return u.getProfileRoiValue("Scan2DROI", profileRoi); }, "Scan2DROI"},
      {"getRoiArrayValue on a ROI",
       [&](UserSet& u) { return u.getRoiArrayValue("Scan2DROI", rois); }, "Scan2DROI"},
      {"getBoolValue on an int",
       [&](UserSet& u) { return u.getBoolValue("LaserFramePartitionCount", b); },
       "LaserFramePartitionCount"},
      {"getEnumValue(name) on a float",
       [&](UserSet& u) { return u.getEnumValue("Scan2DExposureTime", s); }, "Scan2DExposureTime"},
  };
  for (const Case& c : cases) {
    // Guards the table itself: an unknown name and a wrong class share the code -5, so a misspelt
    // name would otherwise show up only as a different message.
    ASSERT_NE(set().getParameter(c.name), nullptr) << c.label;
    ErrorStatus status = c.call(set());
    EXPECT_EQ(status.code, -5) << c.label;
    EXPECT_EQ(status.message, usersettest::typeMismatch(c.name)) << c.label;
  }
  ErrorStatus status = set().getIntValue("NoSuchParameter", i);
  EXPECT_EQ(status.code, -5);
  EXPECT_EQ(status.message, kNotFound);
  status = set().setFloatArrayValue("depthrange", {1.0});  // names are case-sensitive
  EXPECT_EQ(status.message, kNotFound);
  // Covers the setters as well as the getters: name and class are judged before a request goes
  // out.
  EXPECT_TRUE(device->requests().empty());

  // Disconnected: -1 comes first, also for unknown names and wrong classes.
  disconnect();
  // The same rows that gave -5 above must now give -1, which proves that the connection is tested
  // before the class.
  for (const Case& c : cases) {
    status = c.call(set());
    EXPECT_EQ(status.code, -1) << c.label;
    EXPECT_EQ(status.message, kInvalidDevice) << c.label;
  }
  EXPECT_EQ(set().getIntValue("NoSuchParameter", i).code, -1);
  EXPECT_TRUE(device->requests().empty());
}

TEST_F(UserSetOnDevice, TypedAccessOfTheRightClassReachesTheDevice) {
  start();
  int smoothing = -1;
  // The sample device holds 2 for this enumeration, and reading it by name gives Normal. Writing
  // the name Strong stores the number 3, so names are translated on the way to the device.
  ASSERT_EQ(set().getEnumValue("PointCloudSurfaceSmoothing", smoothing).code, 0);
  EXPECT_EQ(smoothing, 2);
  std::string smoothingName;
  ASSERT_EQ(set().getEnumValue("PointCloudSurfaceSmoothing", smoothingName).code, 0);
  EXPECT_EQ(smoothingName, "Normal");
  ASSERT_EQ(set().setEnumValue("PointCloudSurfaceSmoothing", "Strong").code, 0);
  EXPECT_EQ(parameterStore.value("PointCloudSurfaceSmoothing"), Json::Value(3));

  ASSERT_EQ(set().setFloatValue("Scan2DExposureTime", 12.5).code, 0);
  double exposure = 0;
  ASSERT_EQ(set().getFloatValue("Scan2DExposureTime", exposure).code, 0);
  EXPECT_DOUBLE_EQ(exposure, 12.5);

  ASSERT_EQ(set().setBoolValue("Scan2DToneMappingEnable", true).code, 0);
  bool toneMapping = false;
  ASSERT_EQ(set().getBoolValue("Scan2DToneMappingEnable", toneMapping).code, 0);
  EXPECT_TRUE(toneMapping);

  // The parameter's own refusal comes through unchanged: out of the limits.
  const ErrorStatus refused = set().setFloatValue("Scan2DExposureTime", 5000.0);
  // This code differs from the -5 of a wrong name or class, so the call got as far as the
  // parameter. The store still holds 12.5 from the write above, which shows that 5000 did not
  // replace it.
  EXPECT_EQ(refused.code, -4);
  EXPECT_EQ(parameterStore.value("Scan2DExposureTime"), Json::Value(12.5));

  std::vector<ROI> rois;
  ASSERT_EQ(set().getRoiArrayValue("ZAxisAlignROIList", rois).code, 0);
  ASSERT_EQ(rois.size(), 2u);
  EXPECT_EQ(rois[0].width, 640u);
}

TEST_F(UserSetOnDevice, ComposedTransformationEntryHasNoLimitsSoItsWriteIsRefused) {
  start();
  // The library's own entry replaces the device's and carries no limits or size.
  const ErrorStatus status =
      set().setFloatArrayValue("CoordinateTransformation", {0, 0, 0, 0, 0, 0});
  // Any failure code will do here. The count below matters more: the write has to be stopped
  // before a request is sent.
  EXPECT_NE(status.code, 0);
  EXPECT_EQ(device->countRequests("SetCameraParams"), 0u);
}

TEST_F(UserSetOnDevice, SeveralThreadsReadAndWriteByNameAtOnce) {
  start();
  constexpr int kThreads = 4;
  constexpr int kRounds = 25;
  std::vector<std::thread> threads;
  // One slot per thread, sized before the threads start, so that no two threads write the same
  // element and no lock is needed for the counters.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    // The index t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([this, t, &failures]() {
      for (int round = 0; round < kRounds; ++round) {
        double exposure = 0;
        bool toneMapping = false;
        std::vector<std::string> names;
        if (set().getFloatValue("Scan2DExposureTime", exposure).code != 0) ++failures[t];
        // All threads write this parameter, so another one may change it before the read on the
        // next line. That is why only the statuses are counted and the value read back is not
        // compared.
        if (set().setBoolValue("Scan2DToneMappingEnable", round % 2 == 0).code != 0) ++failures[t];
        if (set().getBoolValue("Scan2DToneMappingEnable", toneMapping).code != 0) ++failures[t];
        if (set().getAvailableParameterNames(names).code != 0 || names.empty()) ++failures[t];
      }
    });
  }
  // The joins must come before the counters are read, and before the locals captured by reference
  // go out of scope.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
  // Each round makes two reads, exposure and tone mapping, so 2 * 4 * 25 = 200 requests are
  // expected. An exact match means that every read goes to the device and that writing and listing
  // add no reads of their own.
  EXPECT_EQ(device->countRequests("GetCameraParams"), static_cast<size_t>(2 * kThreads * kRounds));
}

TEST_F(UserSetOnDevice, ParametersStayReachableByNameWhileDisconnected) {
  start();
  // Kept to compare addresses: losing the connection must not recreate or drop the parameter
  // objects, so pointers held by a caller still match the lookup.
  vantrel::orbisk::Parameter* before = set().getParameter("DepthRange");
  ASSERT_NE(before, nullptr);
  disconnect();
  EXPECT_EQ(set().getParameter("DepthRange"), before);
  EXPECT_EQ(set()["DepthRange"], before);
  EXPECT_EQ(set().getParameter("NoSuchParameter"), nullptr);
  std::vector<std::string> names{"untouched"};
  // Listing, unlike lookup by name, needs the connection. This form reports -1 and leaves its
  // output alone, while getAvailableParameters has no status to return and gives an empty vector.
  EXPECT_EQ(set().getAvailableParameterNames(names).code, -1);
  EXPECT_EQ(names, std::vector<std::string>{"untouched"});
  EXPECT_TRUE(set().getAvailableParameters().empty());
}

TEST_F(UserSetOnDevice, ListingIsInByteOrderAndPointersMatchTheNames) {
  start();
  // The seeded entry must be gone afterwards: on success the output is replaced, not appended to.
  std::vector<std::string> names{"stale"};
  ASSERT_EQ(set().getAvailableParameterNames(names).code, 0);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(std::count(names.begin(), names.end(), "stale"), 0);
  const std::vector<vantrel::orbisk::Parameter*> parameters = set().getAvailableParameters();
  // Has to be an ASSERT, since the loop below uses one index for both vectors.
  ASSERT_EQ(parameters.size(), names.size());
  for (size_t k = 0; k < names.size(); ++k) EXPECT_EQ(parameters[k]->name(), names[k]);
  // A copy of the handle shares the set.
  UserSet copy = set();
  EXPECT_EQ(copy.getParameter("DepthRange"), set().getParameter("DepthRange"));
}

TEST_F(UserSetOnDevice, NameOperationsSendTheirCommands) {
  start();
  std::string name;
  ASSERT_EQ(set().getName(name).code, 0);
  EXPECT_EQ(name, "Default");

  // The leading blanks are dropped and the two trailing ones kept, as the request bytes and the
  // stored group name below show.
  ASSERT_EQ(set().rename("  Night shift  ").code, 0);
  ASSERT_EQ(set().resetAllParametersToDefaultValues().code, 0);
  ASSERT_EQ(set().saveAllParametersToDevice().code, 0);
  // Taken before the second getName, so it holds exactly one request for each of the four calls so
  // far.
  const auto requests = device->requests();
  ASSERT_EQ(requests.size(), 4u);
  // Whole messages are compared byte for byte, so tabs, line breaks and the order of the members
  // are fixed by this test too.
  EXPECT_EQ(requests[0].bytes, "{\n\t\"cmd\" : \"GetCameraConfig\"\n}");
  EXPECT_EQ(requests[1].bytes,
            "{\n\t\"cmd\" : \"RenameConfigGroup\",\n\t\"config_name\" : \"Night shift  \"\n}");
  EXPECT_EQ(requests[2].bytes, "{\n\t\"cmd\" : \"ResetCurrentConfig\"\n}");
  EXPECT_EQ(requests[3].bytes,
            "{\n\t\"camera_config\" : null,\n\t\"cmd\" : \"SetCameraConfig\",\n\t\"persistent\" : "
            "true\n}");
  EXPECT_EQ(userSets.groupNames(), std::vector<std::string>{"Night shift  "});
  EXPECT_EQ(userSets.persistentSaves(), 1);
  ASSERT_EQ(set().getName(name).code, 0);
  EXPECT_EQ(name, "Night shift  ");
  // None of these reloads the parameters.
  EXPECT_EQ(device->countRequests("GetCameraParamsInfo"), 0u);
}

TEST_F(UserSetOnDevice, RenameRefusesEmptyAndOverlongNamesWithoutSending) {
  start();
  struct Case {
    std::string name;
    std::string message;
  };
  const Case cases[] = {
      {"", "Input user set name is empty."},
      {"   ", "Input user set name is empty."},
      {std::string(33, 'x'), "Input user set name is too long."},
  };
  for (const Case& c : cases) {
    const ErrorStatus status = set().rename(c.name);
    EXPECT_EQ(status.code, -7) << c.name;
    EXPECT_EQ(status.message, c.message) << c.name;
  }
  EXPECT_TRUE(device->requests().empty());
  // 32 bytes is the longest accepted name, one less than the 33 refused above. This rename does
  // reach the device, so it comes after the check for an empty log.
  ASSERT_EQ(set().rename(std::string(32, 'x')).code, 0);
  EXPECT_EQ(userSets.groupNames(), std::vector<std::string>{std::string(32, 'x')});
  // The device's refusal comes through.
  device->injectNext("RenameConfigGroup", Reply::error("Name in use", 1));
  const ErrorStatus refused = set().rename("Other");
  EXPECT_EQ(refused.code, -11);
  EXPECT_EQ(refused.message, "Name in use");
}

TEST_F(UserSetOnDevice, UserSetOperationsRefuseADisconnectedDevice) {
  start();
  disconnect();
  std::string name = "untouched";
  // All four calls finish, in the order written, before the loop body checks the first status.
  for (const ErrorStatus& status :
       {set().getName(name), set().rename("A"), set().resetAllParametersToDefaultValues(),
        set().saveAllParametersToDevice()}) {
    EXPECT_EQ(status.code, -1);
    EXPECT_EQ(status.message, kInvalidDevice);
  }
  EXPECT_EQ(name, "untouched");
  EXPECT_TRUE(device->requests().empty());
}

TEST_F(UserSetOnDevice, GetNameReadsMissingMembersAsEmptyAndRefusesOddTypes) {
  start();
  struct Case {
    const char* config;
    int code;
    std::string name;
  };
  // A missing current_idx reads as 0, so the second row gives A. An index outside the array, such
  // as 5 or -1 with one entry, is no error and gives an empty name. A member of the wrong type,
  // such as the index as a string, gives -15.
  const Case cases[] = {
      {R"({"current_idx": 1, "configs": [{"objectName": "A"}, {"objectName": "B"}]})", 0, "B"},
      {R"({"configs": [{"objectName": "A"}]})", 0, "A"},
      {R"({"current_idx": 0})", 0, ""},
      {R"({"current_idx": 5, "configs": [{"objectName": "A"}]})", 0, ""},
      {R"({"current_idx": 0, "configs": [{}]})", 0, ""},
      {"null", 0, ""},
      {R"({"current_idx": -1, "configs": [{"objectName": "A"}]})", 0, ""},
      {R"({"current_idx": "0", "configs": [{"objectName": "A"}]})", -15, "kept"},
      {R"({"current_idx": 0, "configs": {"0": {"objectName": "A"}}})", -15, "kept"},
      {R"({"current_idx": 0, "configs": ["A"]})", -15, "kept"},
      {R"({"current_idx": 0, "configs": [{"objectName": ["A"]}]})", -15, "kept"},
      {R"([1, 2])", -15, "kept"},
  };
  for (const Case& c : cases) {
    Json::Value members(Json::objectValue);
    members["camera_config"] = parse(c.config);
    device->injectNext("GetCameraConfig", Reply::ok(members));
    // Tells the two outcomes apart: missing data succeeds and overwrites the seed with an empty
    // name, while an odd type fails and leaves it in place.
    std::string name = "kept";
    const ErrorStatus status = set().getName(name);
    EXPECT_EQ(status.code, c.code) << c.config << ": " << status.message;
    EXPECT_EQ(name, c.name) << c.config;
  }
}

}  // namespace
