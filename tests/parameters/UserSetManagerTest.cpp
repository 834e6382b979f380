/*
 * Runs the public user set operations against an emulated device that holds the sets Default,
 * Bright and Dark. Each test first calls start(), which seeds the emulator, creates the manager
 * and then forgets the requests of the first load, so recorded requests begin with the test's own
 * calls. Results are checked on up to three sides: the returned status, the bytes or number of
 * requests sent, and the state left in the emulator or on disk. The recurring rule is that bad
 * names and bad files are refused locally, before a request goes out, while the device's own
 * refusals are passed on to the caller.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "link/FileHelpers.h"
#include "orbisk/UserSetManager.h"
#include "parameters/UserSetTestSupport.h"

namespace fs = std::filesystem;
using orbisk_emulator::Reply;
using usersettest::commands;
using usersettest::parse;
using vantrel::orbisk::ErrorStatus;
using vantrel::orbisk::UserSetManager;

namespace {

using usersettest::kInvalidDevice;

// Reads without any conversion, because the tests compare saved files byte for byte and cut them
// at exact positions.
std::string readAll(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Joins the emulated device with a temporary directory for the saved files. The directory exists
// before the test body runs; the device and the manager exist only after start().
class UserSetManagerOnDevice : public usersettest::DeviceFixture {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "orbisk-usersets-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  void start() {
    userSets = orbisk_emulator::UserSetStore({"Default", "Bright", "Dark"}, 0);
    // The groups' values live in the parameter store while a group is selected.
    orbisk_emulator::ParameterStore store = parameterStore;
    // The bridge connects the two stores: the first function collects the values of the selected
    // group, the second puts a group's values into effect. Both hold copies of the parameter
    // store, so the tests depend on such copies sharing their values. The second is mutable
    // because setValue() changes its captured copy.
    userSets.setValueBridge(
        [store]() {
          Json::Value values(Json::objectValue);
          values["Scan2DExposureTime"] = store.value("Scan2DExposureTime");
          return values;
        },
        [store](const Json::Value& values) mutable {
          store.setValue("Scan2DExposureTime", values["Scan2DExposureTime"]);
        });
    // Indexes follow the list of names above: 1 is Bright with 40.0 and 2 is Dark with 2.5.
    // Default is selected at the start, and the tests read 20.0 for it. Three different values
    // make it visible which group is in effect.
    userSets.setGroupValues(1, parse(R"({"Scan2DExposureTime": 40.0})"));
    userSets.setGroupValues(2, parse(R"({"Scan2DExposureTime": 2.5})"));
    userSets.setDefaultValues(parse(R"({"Scan2DExposureTime": 20.0})"));
    startDevice();
    manager = std::make_unique<UserSetManager>(createManager());
    // Creating the manager has already sent the requests of a load. They are dropped here so that
    // tests can index and count from zero.
    device->clearRequests();
  }

  fs::path dir;
  // Held by pointer because the manager can be created only once the device is running, which is
  // after the fixture has been constructed.
  std::unique_ptr<UserSetManager> manager;
};

TEST_F(UserSetManagerOnDevice, ListsNamesInTheDevicesOrder) {
  start();
  // The list starts with an entry so that the comparison below also shows that the names replace
  // the old contents instead of being appended.
  std::vector<std::string> names{"stale"};
  ASSERT_EQ(manager->getAllUserSetNames(names).code, 0);
  EXPECT_EQ(names, (std::vector<std::string>{"Default", "Bright", "Dark"}));
  EXPECT_EQ(device->requests()[0].bytes, "{\n\t\"cmd\" : \"GetConfigGroup\"\n}");

  // A failed request leaves the list empty; so does a reply the library cannot read.
  struct Case {
    const char* label;
    Reply reply;
    int code;
  };
  // A refusal by the device gives -11, while a reply whose list or elements have the wrong shape
  // gives -15. The row with "A" before the nested array shows that names read before the bad
  // element are discarded too.
  const Case cases[] = {
      {"refused", Reply::error("busy", 1), -11},
      {"element is an array", Reply::ok(parse(R"({"available_config_names": ["A", ["B"]]})")), -15},
      {"element is an object", Reply::ok(parse(R"({"available_config_names": [{"n": 1}]})")), -15},
      {"list is an object", Reply::ok(parse(R"({"available_config_names": {"a": "A"}})")), -15},
  };
  for (const Case& c : cases) {
    // Refilled in each round, so an empty list afterwards is the work of this call and not of the
    // one before.
    names = {"stale"};
    device->injectNext("GetConfigGroup", c.reply);
    EXPECT_EQ(manager->getAllUserSetNames(names).code, c.code) << c.label;
    EXPECT_TRUE(names.empty()) << c.label;
  }
  // Scalars are converted to texts.
  device->injectNext("GetConfigGroup",
                     Reply::ok(parse(R"({"available_config_names": ["A", 7, true]})")));
  ASSERT_EQ(manager->getAllUserSetNames(names).code, 0);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "7", "true"}));
}

TEST_F(UserSetManagerOnDevice, EveryOperationRefusesADisconnectedDeviceWithoutSending) {
  start();
  disconnect();
  std::vector<std::string> names{"untouched"};
  // The braced list is evaluated completely before the first check, so all the calls have been
  // made by the time the loop body runs.
  for (const ErrorStatus& status :
       {manager->getAllUserSetNames(names), manager->addUserSet("A"), manager->deleteUserSet("A"),
        manager->selectUserSet("A"), manager->saveToFile((dir / "sets").string()),
        manager->loadFromFile((dir / "sets.json").string())}) {
    EXPECT_EQ(status.code, -1);
    EXPECT_EQ(status.message, kInvalidDevice);
  }
  // Without a connection the list stays as it was, unlike after a failed request, which empties
  // it.
  EXPECT_EQ(names, std::vector<std::string>{"untouched"});
  EXPECT_TRUE(device->requests().empty());
  // Nothing was saved, and saved files do not exist at this point. The load still reported the
  // missing connection and not a missing file, so the connection is checked first.
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(UserSetManagerOnDevice, AddSelectsTheNewSetAndARefusedAddSelectsNothing) {
  start();
  // The leading spaces are removed before sending: both requests below carry "Evening", so the set
  // that is selected is the one that was added.
  ASSERT_EQ(manager->addUserSet("  Evening").code, 0);
  const auto requests = device->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].bytes,
            "{\n\t\"cmd\" : \"AddConfigGroup\",\n\t\"config_name\" : \"Evening\"\n}");
  EXPECT_EQ(requests[1].bytes,
            "{\n\t\"cmd\" : \"SetConfigGroup\",\n\t\"config_name\" : \"Evening\"\n}");
  // The new set is appended behind the three existing ones and therefore has index 3.
  EXPECT_EQ(userSets.currentIndex(), 3);

  device->clearRequests();
  const ErrorStatus refused = manager->addUserSet("Bright");  // exists already
  EXPECT_EQ(refused.code, -11);
  // Only the add was sent. Selecting after a refused add would switch to the older set that
  // already has this name.
  EXPECT_EQ(commands(*device), std::vector<std::string>{"AddConfigGroup"});
  EXPECT_EQ(userSets.currentIndex(), 3);

  // The group exists but the select fails: the select's status is the result.
  device->clearRequests();
  device->injectNext("SetConfigGroup", Reply::error("cannot switch now", 4098));
  const ErrorStatus selectFailed = manager->addUserSet("Late");
  EXPECT_EQ(selectFailed.code, -2);
  EXPECT_EQ(selectFailed.message, "cannot switch now");
  // The failed select is not rolled back: the set stays on the device, so a caller who gets an
  // error here may still find the name in the list.
  EXPECT_EQ(userSets.groupNames().back(), "Late");
}

TEST_F(UserSetManagerOnDevice, NamesAreCheckedBeforeAnythingIsSent) {
  start();
  // With 33 characters the name is refused as too long. A name of white space alone is refused
  // with the same code -7, as normalizing leaves nothing of it.
  const std::string tooLong(33, 'n');
  for (const ErrorStatus& status :
       {manager->addUserSet(""), manager->deleteUserSet(" \t"), manager->selectUserSet(tooLong),
        manager->addUserSet(tooLong)}) {
    EXPECT_EQ(status.code, -7);
  }
  // The code is -7 in both cases, so only the message tells a caller whether the name was empty or
  // too long.
  EXPECT_EQ(manager->deleteUserSet(tooLong).message, "Input user set name is too long.");
  EXPECT_EQ(manager->selectUserSet("").message, "Input user set name is empty.");
  EXPECT_TRUE(device->requests().empty());
}

TEST_F(UserSetManagerOnDevice, DeleteAndSelectSendTheNormalizedName) {
  start();
  // Dark is not the selected set, so deleting it leaves the selection and the indexes of the sets
  // before it alone.
  ASSERT_EQ(manager->deleteUserSet(" Dark").code, 0);
  ASSERT_EQ(manager->selectUserSet("\tBright").code, 0);
  const auto requests = device->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].bytes,
            "{\n\t\"cmd\" : \"DeleteConfigGroup\",\n\t\"config_name\" : \"Dark\"\n}");
  EXPECT_EQ(requests[1].bytes,
            "{\n\t\"cmd\" : \"SetConfigGroup\",\n\t\"config_name\" : \"Bright\"\n}");
  EXPECT_EQ(userSets.groupNames(), (std::vector<std::string>{"Default", "Bright"}));
  EXPECT_EQ(userSets.currentIndex(), 1);
  // The name itself is valid, so this request goes out, and -11 is the device's answer about a set
  // that was just deleted.
  const ErrorStatus unknown = manager->selectUserSet("Dark");
  EXPECT_EQ(unknown.code, -11);
}

TEST_F(UserSetManagerOnDevice, SelectedSetIsReadThroughTheSameParametersWithoutAReload) {
  start();
  vantrel::orbisk::UserSet& set = manager->currentUserSet();
  // The address is kept to prove later that selecting another set did not replace the parameter
  // object.
  vantrel::orbisk::Parameter* before = set.getParameter("Scan2DExposureTime");
  double exposure = 0;
  ASSERT_EQ(set.getFloatValue("Scan2DExposureTime", exposure).code, 0);
  EXPECT_DOUBLE_EQ(exposure, 20.0);
  ASSERT_EQ(manager->selectUserSet("Dark").code, 0);
  // The change from 20.0 to 2.5 arrives through the same object because the value is read from the
  // device at each call. A value cached at load time would still be 20.0.
  ASSERT_EQ(set.getFloatValue("Scan2DExposureTime", exposure).code, 0);
  EXPECT_DOUBLE_EQ(exposure, 2.5);
  EXPECT_EQ(set.getParameter("Scan2DExposureTime"), before);
  EXPECT_EQ(device->countRequests("GetCameraParamsInfo"), 0u);
  // The reference stays that of the manager, also through a copy of the handle.
  UserSetManager copy = *manager;
  EXPECT_EQ(&copy.currentUserSet(), &set);
}

TEST_F(UserSetManagerOnDevice, SaveWritesTheDevicesConfigurationAsItCame) {
  start();
  // A member the library has no use for has to reach the file unchanged, so that loading the file
  // later can give it back to the device.
  userSets.setConfigMember("firmware_private", parse(R"({"b": [1, 2], "a": "x"})"));
  const Json::Value expected = userSets.cameraConfig();

  struct Case {
    const char* path;
    const char* written;
  };
  const Case cases[] = {{"plain", "plain.json"},
                        {"upper.JSON", "upper.JSON"},
                        {"mixed.jSoN", "mixed.jSoN"},
                        {"other.txt", "other.txt.json"}};
  for (const Case& c : cases) {
    ASSERT_EQ(manager->saveToFile((dir / c.path).string()).code, 0) << c.path;
    ASSERT_TRUE(fs::exists(dir / c.written)) << c.path;
    // The reference file is produced by the library's general JSON writer, so the comparison
    // covers the formatting as well as the contents. Its name is outside the names the rows write,
    // and it is removed in each round.
    const std::string expectedFile = (dir / "expected.out").string();
    ASSERT_TRUE(vantrel::orbisk::writeJsonFile(expected, expectedFile));
    EXPECT_EQ(readAll(dir / c.written), readAll(expectedFile)) << c.path;
    fs::remove(expectedFile);
  }
  EXPECT_EQ(device->requests()[0].bytes, "{\n\t\"cmd\" : \"GetCameraConfig\"\n}");

  // A failed request writes nothing.
  device->injectNext("GetCameraConfig", Reply::error("busy", 1));
  EXPECT_EQ(manager->saveToFile((dir / "failed").string()).code, -11);
  EXPECT_FALSE(fs::exists(dir / "failed.json"));
  // A failed write keeps the earlier file.
  const std::string before = readAll(dir / "plain.json");
  // The target's directory does not exist, so the configuration is fetched successfully and only
  // the write fails.
  const ErrorStatus unwritable = manager->saveToFile((dir / "missing" / "plain").string());
  EXPECT_EQ(unwritable.code, -8);
  EXPECT_EQ(unwritable.message, "Failed to save user set file.");
  EXPECT_EQ(readAll(dir / "plain.json"), before);
}

TEST_F(UserSetManagerOnDevice, LoadSendsTheWholeFileWithoutPersistentAndRefusesBadFiles) {
  start();
  ASSERT_EQ(manager->saveToFile((dir / "saved").string()).code, 0);
  // Edit the file: select the third group and rename it.
  Json::Value edited;
  ASSERT_TRUE(vantrel::orbisk::readJsonFile(edited, (dir / "saved.json").string()));
  // Index 2 is the third group, whose name is changed next. Both edits can be recognized in the
  // emulator afterwards, which shows that the file and not the old state was applied.
  edited["current_idx"] = 2;
  edited["configs"][2]["objectName"] = "Edited";
  ASSERT_TRUE(vantrel::orbisk::writeJsonFile(edited, (dir / "edited.JSON").string()));
  // Forgets the request made by saving, so that the load's request is the first and only one.
  device->clearRequests();

  ASSERT_EQ(manager->loadFromFile((dir / "edited.JSON").string()).code, 0);
  ASSERT_EQ(device->requests().size(), 1u);
  // The whole request is compared, not single members. Any extra member, such as "persistent",
  // would make the objects unequal.
  Json::Value expectedRequest(Json::objectValue);
  expectedRequest["cmd"] = "SetCameraConfig";
  expectedRequest["camera_config"] = edited;
  EXPECT_EQ(device->requests()[0].json, expectedRequest);
  EXPECT_EQ(userSets.currentIndex(), 2);
  EXPECT_EQ(userSets.groupNames()[2], "Edited");
  EXPECT_EQ(device->countRequests("GetCameraParamsInfo"), 0u);  // no reload

  struct Case {
    const char* file;
    const char* text;  // written unless null
    const char* message;
  };
  // The rows cover the refusals that need no device: suffix, missing file, an index of 3 for three
  // groups, a negative or textual index, and a list that is not an array.
  const Case cases[] = {
      {"sets.txt", R"({"current_idx": 0, "configs": [{}]})", "Wrong file name passed."},
      {"absent.json", nullptr, "Failed to open file."},
      {"three.json", R"({"current_idx": 3, "configs": [{}, {}, {}]})", "File format error."},
      {"negative.json", R"({"current_idx": -1, "configs": [{}, {}, {}]})", "File format error."},
      {"text.json", R"({"current_idx": "2", "configs": [{}, {}, {}]})", "File format error."},
      {"object.json", R"({"current_idx": 0, "configs": {"a": {}}})", "File format error."},
  };
  device->clearRequests();
  for (const Case& c : cases) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is loaded. A null text leaves the file absent.
    if (c.text) std::ofstream(dir / c.file) << c.text;
    const ErrorStatus status = manager->loadFromFile((dir / c.file).string());
    EXPECT_EQ(status.code, -8) << c.file;
    EXPECT_EQ(status.message, c.message) << c.file;
  }
  EXPECT_TRUE(device->requests().empty());

  // The device's refusal comes through.
  std::ofstream(dir / "two.json") << R"({"current_idx": 2, "configs": [{}, {}, {}]})";
  // Index 2 of three groups passes the local checks, so this file does reach the device, and the
  // refusal can only be the injected one.
  device->injectNext("SetCameraConfig", Reply::error("rejected", 1));
  const ErrorStatus refused = manager->loadFromFile((dir / "two.json").string());
  EXPECT_EQ(refused.code, -11);
  EXPECT_EQ(refused.message, "rejected");
}

// The file replaces the device's whole list of sets: a set that the file does not hold is gone,
// and the file's selection is the device's.
TEST_F(UserSetManagerOnDevice, LoadReplacesTheDevicesListOfSets) {
  start();
  ASSERT_EQ(manager->saveToFile((dir / "saved").string()).code, 0);
  Json::Value edited;
  ASSERT_TRUE(vantrel::orbisk::readJsonFile(edited, (dir / "saved.json").string()));
  Json::Value configs(Json::arrayValue);
  // The new list is Dark followed by Default, with Bright left out. Index 0 therefore means Dark
  // now, although it meant Default before.
  configs.append(edited["configs"][2]);
  configs.append(edited["configs"][0]);
  edited["configs"] = configs;
  edited["current_idx"] = 0;
  ASSERT_TRUE(vantrel::orbisk::writeJsonFile(edited, (dir / "two.json").string()));

  ASSERT_EQ(manager->loadFromFile((dir / "two.json").string()).code, 0);
  std::vector<std::string> names;
  ASSERT_EQ(manager->getAllUserSetNames(names).code, 0);
  EXPECT_EQ(names, (std::vector<std::string>{"Dark", "Default"}));
  EXPECT_EQ(userSets.currentIndex(), 0);
  const ErrorStatus gone = manager->selectUserSet("Bright");
  // The code and message come from the device, which no longer knows the set. The library sends
  // the name without comparing it with a list of its own.
  EXPECT_EQ(gone.code, -11);
  EXPECT_EQ(gone.message, "No such config group.");
}

// A file cut short parses into the groups before the cut; sent, it would rename or drop the
// device's sets. It is refused before anything is sent, wherever the cut falls.
TEST_F(UserSetManagerOnDevice, ATruncatedFileIsRefusedAndTheDevicesSetsStay) {
  start();
  ASSERT_EQ(manager->saveToFile((dir / "whole").string()).code, 0);
  const std::string whole = readAll(dir / "whole.json");
  const std::vector<std::string> before = userSets.groupNames();
  ASSERT_EQ(before, (std::vector<std::string>{"Default", "Bright", "Dark"}));
  // Searches from the end, with the quotes included, to find the name of the last group in the
  // saved text.
  const size_t lastName = whole.rfind("\"Dark\"");
  ASSERT_NE(lastName, std::string::npos);
  struct Case {
    const char* label;
    size_t length;
  };
  // Adding 3 keeps the quote and the letters D and a, so the cut falls inside a string. Cutting at
  // the last brace removes little more than that brace: all groups are complete by then, and only
  // the missing end gives the file away.
  const Case cases[] = {
      {"inside the last group's name", lastName + 3},
      {"before the last group's name", lastName},
      {"before the last closing brace", whole.rfind('}')},
      {"half of the file", whole.size() / 2},
  };
  device->clearRequests();
  for (const Case& c : cases) {
    std::ofstream(dir / "cut.json", std::ios::binary | std::ios::trunc)
        << whole.substr(0, c.length);
    const ErrorStatus status = manager->loadFromFile((dir / "cut.json").string());
    EXPECT_EQ(status.code, -8) << c.label;
    EXPECT_EQ(status.message, "File format error.") << c.label;
  }
  EXPECT_TRUE(device->requests().empty());
  // Unchanged names together with the absence of requests show that none of the cuts had an effect
  // on the device.
  EXPECT_EQ(userSets.groupNames(), before);

  // The whole file still loads.
  ASSERT_EQ(manager->loadFromFile((dir / "whole.json").string()).code, 0);
  EXPECT_EQ(userSets.groupNames(), before);
}

// A file is one JSON document and nothing else: the first of two documents, or a document
// followed by words, is not the file's content and never reaches the device. White space (and
// comments) after the document are fine.
TEST_F(UserSetManagerOnDevice, TextAfterTheDocumentIsRefusedAndTheDevicesSetsStay) {
  start();
  ASSERT_EQ(manager->saveToFile((dir / "whole").string()).code, 0);
  const std::string whole = readAll(dir / "whole.json");
  const std::vector<std::string> before = userSets.groupNames();
  // Remembered because a refused file must keep both the names and the selection. The accepted
  // rows hold the device's own saved state, so the same comparison applies to them.
  const int selected = userSets.currentIndex();
  struct Case {
    const char* label;
    std::string text;
    bool loads;
  };
  // The NUL byte is added as a one-character string, since a literal would end at it. What follows
  // it must still be seen as extra text, so the check cannot stop at the first NUL.
  const Case cases[] = {
      {"words after", whole + "\n this is not json", false},
      {"a second document", whole + " {}", false},
      {"the saved document twice", whole + "\n" + whole, false},
      {"a small document and an empty one", R"({"current_idx":0,"configs":[{}]} {})", false},
      {"a closing bracket too many", whole + "]", false},
      {"a NUL byte and a document", whole + std::string(1, '\0') + R"({"current_idx":0})", false},
      {"white space after", whole + "\n\t  \r\n", true},
      {"a comment after", whole + "\n// kept for the night shift\n", true},
  };
  for (const Case& c : cases) {
    // Cleared in each round, so that the count of 1 or 0 belongs to this row alone.
    device->clearRequests();
    std::ofstream(dir / "file.json", std::ios::binary | std::ios::trunc) << c.text;
    const ErrorStatus status = manager->loadFromFile((dir / "file.json").string());
    if (c.loads) {
      EXPECT_EQ(status.code, 0) << c.label;
      EXPECT_EQ(device->countRequests("SetCameraConfig"), 1u) << c.label;
    } else {
      EXPECT_EQ(status.code, -8) << c.label;
      EXPECT_EQ(status.message, "File format error.") << c.label;
      EXPECT_TRUE(device->requests().empty()) << c.label;
    }
    EXPECT_EQ(userSets.groupNames(), before) << c.label;
    EXPECT_EQ(userSets.currentIndex(), selected) << c.label;
  }
}

TEST_F(UserSetManagerOnDevice, ReloadRebuildsTheSetAndCopiedParametersOutliveIt) {
  start();
  // The tests reload through the implementation object, which sends the full sequence of load
  // requests again.
  auto& impl = vantrel::orbisk::UserSetFactory::implOf(*manager);
  ASSERT_EQ(impl.reloadCurrentUserSet().code, 0);
  EXPECT_EQ(commands(*device),
            (std::vector<std::string>{"GetCameraParamsInfo", "GetCameraInfo", "GetImageFormat"}));
  // A copy of a parameter outlives the reload and keeps working.
  auto* exposure = dynamic_cast<vantrel::orbisk::FloatParameter*>(
      manager->currentUserSet().getParameter("Scan2DExposureTime"));
  ASSERT_NE(exposure, nullptr);
  // The pointer above belongs to the set and must not be used once the reload has rebuilt it. The
  // copy is a separate object and keeps what it needs to reach the device.
  vantrel::orbisk::FloatParameter kept = *exposure;
  ASSERT_EQ(impl.reloadCurrentUserSet().code, 0);
  double value = 0;
  EXPECT_EQ(kept.getValue(value).code, 0);
  // Default is still selected, so a live read through the copy gives its 20.0.
  EXPECT_DOUBLE_EQ(value, 20.0);
}

}  // namespace
