// The standalone orbisk-emulator, camera, profiler and the legacy devices, meets what a device
// cannot apply: user-set files of another shape or whose values contradict each other, requests
// whose members have the wrong type, values beyond their limits or not to be written, names the
// library cannot use, more user sets than a device holds. It refuses them in its own words with a
// non-zero err_code and stays exactly as it was, as a device does; a user-set file of the largest
// size the library sends is applied and reported as applied. And it is judged from the other side
// too: what each library legitimately sends (numbers at and within its tolerance of their limits,
// the user-set names it accepts, the older interface's capture start) is taken.

#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "emulator/UserSetStore.h"
#include "link/EmulatorProgramSupport.h"
#include "link/LinkTestSupport.h"
#include "link/ParameterReadCheck.h"
#include "orbisk/legacy.h"
#include "orbisk/orbisk.h"

namespace {

#ifdef ORBISK_EMULATOR_PROGRAM

using programtest::ServingProgram;
using vantrel::orbisk::Camera;
using vantrel::orbisk::ErrorStatus;
using vantrel::orbisk::Profiler;
using vantrel::orbisk::UserSetManager;
namespace fs = std::filesystem;

constexpr unsigned kConnectTimeoutMs = 5000;
// The largest user-set file the library reads.
constexpr size_t kLargestFileBytes = 4u << 20;

// The kinds of device the program serves, each a bit of a set of kinds.
enum KindBit : unsigned { kCamera = 1, kProfiler = 2, kLegacyCamera = 4, kLegacyProfiler = 8 };
constexpr unsigned kCurrentKinds = kCamera | kProfiler;
constexpr unsigned kLegacyKinds = kLegacyCamera | kLegacyProfiler;
constexpr unsigned kEveryKind = kCurrentKinds | kLegacyKinds;

struct DeviceKind {
  const char* label;
  KindBit bit;
  std::vector<std::string> mode;  // the program's options before its address
};
const DeviceKind kKinds[] = {{"camera", kCamera, {}}, {"profiler", kProfiler, {"--profiler"}}};
const DeviceKind kAllKinds[] = {
    kKinds[0],
    kKinds[1],
    {"legacy camera", kLegacyCamera, {"--legacy", "camera", "--port", "5577"}},
    {"legacy profiler", kLegacyProfiler, {"--legacy", "profiler", "--port", "5577"}}};

// The program serving a device of one kind, a camera or a profiler connected through the public
// interface (a legacy device is not).
class ConnectedDevice {
 public:
  explicit ConnectedDevice(const DeviceKind& kind)
      : program(kind.mode), isProfiler(kind.bit == kProfiler) {
    if (!program.serving() || (kind.bit & kCurrentKinds) == 0) return;
    connected = (isProfiler ? profiler.connect(program.address(), kConnectTimeoutMs)
                            : camera.connect(program.address(), kConnectTimeoutMs))
                    .code == 0;
  }
  ~ConnectedDevice() {
    if (isProfiler) {
      profiler.disconnect();
    } else {
      camera.disconnect();
    }
  }

  UserSetManager& manager() {
    return isProfiler ? profiler.userSetManager() : camera.userSetManager();
  }

  ServingProgram program;
  bool isProfiler;
  bool connected = false;
  Camera camera;
  Profiler profiler;
};

// A private folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "orbisk-refusal-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string readBytes(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

Json::Value parse(const std::string& text) {
  Json::Value value;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
  return value;
}

// The document's text, its strings byte for byte (bytes that are not UTF-8 reach the device as
// they are, as a client other than the library may send them).
std::string compact(const Json::Value& document) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, document);
}

// The name of the first value of the group that satisfies `is`; "" when none does.
std::string firstValueWhere(const Json::Value& group,
                            const std::function<bool(const Json::Value&)>& is) {
  const Json::Value& values = group["values"];
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (is(*it)) return it.name();
  }
  return "";
}

TEST(EmulatorProgramRefusals, UserSetFilesItCannotApplyAreRefusedAndNothingChanges) {
  struct Case {
    const char* label;
    std::function<Json::Value(Json::Value)> change;  // of the device's own document
  };
  const Case cases[] = {
      {"configs of numbers",
       [](Json::Value) { return parse(R"({"configs": [1, 2, 3], "current_idx": 0})"); }},
      {"a group without a name",
       [](Json::Value d) {
         d["configs"][1].removeMember("objectName");
         return d;
       }},
      {"a group named by a number",
       [](Json::Value d) {
         d["configs"][0]["objectName"] = 7;
         return d;
       }},
      {"a group with an empty name",
       [](Json::Value d) {
         d["configs"][1]["objectName"] = "";
         return d;
       }},
      {"two groups of one name",
       [](Json::Value d) {
         d["configs"][1]["objectName"] = d["configs"][0]["objectName"];
         return d;
       }},
      {"a number given as a text",
       [](Json::Value d) {
         Json::Value& group = d["configs"][1];
         group["values"][firstValueWhere(group, [](auto& v) { return v.isDouble(); })] = "fast";
         return d;
       }},
      {"a switch given as a number",
       [](Json::Value d) {
         Json::Value& group = d["configs"][0];
         group["values"][firstValueWhere(group, [](auto& v) { return v.isBool(); })] = 1;
         return d;
       }},
      {"a region given as an array",
       [](Json::Value d) {
         Json::Value& group = d["configs"][2];
         group["values"][firstValueWhere(group, [](auto& v) { return v.isObject(); })] =
             parse("[0, 0, 8, 8]");
         return d;
       }},
      {"a region without members",
       [](Json::Value d) {
         Json::Value& group = d["configs"][1];
         group["values"][firstValueWhere(group, [](auto& v) { return v.isObject(); })] =
             Json::Value(Json::objectValue);
         return d;
       }},
      {"a group of a name over 32 bytes",
       [](Json::Value d) {
         d["configs"][1]["objectName"] = std::string(33, 'n');
         return d;
       }},
      {"a group whose name starts with a blank",
       [](Json::Value d) {
         d["configs"][2]["objectName"] = " Later";
         return d;
       }},
      {"a value of a parameter the device does not have",
       [](Json::Value d) {
         d["configs"][0]["values"]["NoSuchParameter"] = 1;
         return d;
       }},
      {"values that are not an object",
       [](Json::Value d) {
         d["configs"][0]["values"] = parse("[1, 2]");
         return d;
       }},
      // 200 times the sets a device holds, so a check that grows with the square of the groups
      // would still show as a time-out; the sanitized program parses it in about a twentieth of
      // the client's second, which leaves room on a machine busy with the suite.
      {"a huge array of groups that are numbers",
       [](Json::Value d) {
         for (int i = 0; i < 20000; ++i) d["configs"].append(0);
         return d;
       }},
  };
  for (const DeviceKind& kind : kKinds) {
    ConnectedDevice device(kind);
    ASSERT_TRUE(device.program.serving()) << kind.label << ": no address to serve on";
    ASSERT_TRUE(device.connected) << kind.label;
    ScratchFolder folder;
    // A state of its own, so that a refused file that put the defaults back would show.
    ASSERT_EQ(device.manager().addUserSet("Mine").code, 0) << kind.label;
    ASSERT_EQ(device.manager().saveToFile(folder.file("before.json")).code, 0) << kind.label;
    const std::string before = readBytes(folder.file("before.json"));
    const Json::Value own = parse(before);
    ASSERT_GE(own["configs"].size(), 3u) << kind.label;

    for (const Case& c : cases) {
      const std::string label = std::string(kind.label) + ": " + c.label;
      writeBytes(folder.file("bad.json"), compact(c.change(own)));
      const ErrorStatus refused = device.manager().loadFromFile(folder.file("bad.json"));
      EXPECT_EQ(refused.code, ErrorStatus::STATUS_COMMAND_FAILED) << label;
      EXPECT_EQ(refused.message.rfind("Invalid camera configuration", 0), 0u)
          << label << ": " << refused.message;
      ASSERT_EQ(device.manager().saveToFile(folder.file("after.json")).code, 0) << label;
      EXPECT_TRUE(readBytes(folder.file("after.json")) == before) << label;
    }
  }
}

// A request whose document is as large as a file may be, tried up to three times while it times
// out: the client waits a fixed second for a reply, and the sanitized program, on a machine busy
// with the rest of the suite, can take longer than that to parse or write 4 MiB of JSON. Sending
// the same document again is harmless; a request that never works still fails.
ErrorStatus retriedOnTimeOut(const std::function<ErrorStatus()>& request) {
  ErrorStatus status = request();
  for (int attempt = 1; attempt < 3 && status.code == -9; ++attempt) status = request();
  return status;
}

TEST(EmulatorProgramRefusals, AUserSetFileOfTheLargestSizeIsApplied) {
  for (const DeviceKind& kind : kKinds) {
    ConnectedDevice device(kind);
    ASSERT_TRUE(device.program.serving()) << kind.label << ": no address to serve on";
    ASSERT_TRUE(device.connected) << kind.label;
    ScratchFolder folder;
    ASSERT_EQ(device.manager().saveToFile(folder.file("own.json")).code, 0) << kind.label;
    Json::Value document = parse(readBytes(folder.file("own.json")));
    // A set of its own, selected, and a member of the device's own that fills the file up to
    // the library's limit: rows of a table the device keeps, passed through unchanged. Rows of
    // a kilobyte keep the parsing short: a file of as many bytes in small values (700,000
    // numbers) costs the device's JSON parser most of the client's time-out under the
    // sanitizers, and more than all of it on a loaded machine.
    Json::Value loaded = document["configs"][0];
    loaded["objectName"] = "Loaded";
    document["configs"].append(loaded);
    document["current_idx"] = document["configs"].size() - 1;
    const std::string row(1024, 'c');
    Json::Value& rows = document["calibration_rows"];
    rows = Json::Value(Json::arrayValue);
    rows.append(row);
    // Each further row takes its text, two quotes and a comma; the last one is lengthened to
    // make up the rest.
    const size_t start = compact(document).size();
    ASSERT_LT(start, kLargestFileBytes) << kind.label;
    for (size_t n = (kLargestFileBytes - start) / (row.size() + 3); n > 0; --n) rows.append(row);
    std::string text = compact(document);
    ASSERT_LE(text.size(), kLargestFileBytes) << kind.label;
    rows[rows.size() - 1] = row + std::string(kLargestFileBytes - text.size(), 'c');
    text = compact(document);
    ASSERT_EQ(text.size(), kLargestFileBytes) << kind.label;
    writeBytes(folder.file("largest.json"), text);

    const ErrorStatus applied = retriedOnTimeOut(
        [&]() { return device.manager().loadFromFile(folder.file("largest.json")); });
    EXPECT_EQ(applied.code, 0) << kind.label << ": " << applied.message;
    std::vector<std::string> names;
    ASSERT_EQ(device.manager().getAllUserSetNames(names).code, 0) << kind.label;
    EXPECT_EQ(names.back(), "Loaded") << kind.label;
    std::string name;
    const ErrorStatus named =
        retriedOnTimeOut([&]() { return device.manager().currentUserSet().getName(name); });
    ASSERT_EQ(named.code, 0) << kind.label << ": " << named.message;
    EXPECT_EQ(name, "Loaded") << kind.label;
  }
}

// A request of the refusal table, made from the device's own camera_config document (a user-set
// document that differs from it in one place).
using RequestOf = std::function<Json::Value(const Json::Value& own)>;

RequestOf request(const char* text) {
  return [text](const Json::Value&) { return parse(text); };
}

RequestOf setParameter(const char* key, const char* valueText) {
  return [key, valueText](const Json::Value&) {
    Json::Value sent(Json::objectValue);
    sent["cmd"] = "SetCameraParams";
    sent["property_name"] = key;
    sent["property_value"] = parse(valueText);
    return sent;
  };
}

RequestOf nameCommand(const char* cmd, const std::string& name) {
  return [cmd, name](const Json::Value&) {
    Json::Value sent(Json::objectValue);
    sent["cmd"] = cmd;
    sent["config_name"] = name;
    return sent;
  };
}

Json::Value setCameraConfig(const Json::Value& document) {
  Json::Value sent(Json::objectValue);
  sent["cmd"] = "SetCameraConfig";
  sent["camera_config"] = document;
  sent["persistent"] = false;
  return sent;
}

// The device's own document with one value of the selected user set changed: under the set's
// "values" where the device keeps them there, else among the set's members (a legacy device).
RequestOf loadWithValue(const char* key, const char* valueText) {
  return [key, valueText](const Json::Value& own) {
    Json::Value document = own;
    Json::Value& group = document["configs"][0];
    (group.isMember("values") ? group["values"] : group)[key] = parse(valueText);
    return setCameraConfig(document);
  };
}

RequestOf loadWithName(const std::string& name) {
  return [name](const Json::Value& own) {
    Json::Value document = own;
    document["configs"][0]["objectName"] = name;
    return setCameraConfig(document);
  };
}

// What the library reads of the values that the refusal table aims at, as one text.
std::string structuredValuesAsRead(vantrel::orbisk::UserSet& set, bool profiler) {
  using vantrel::orbisk::ROI;
  std::ostringstream text;
  text.precision(17);
  auto region = [&text](const ROI& r) {
    text << r.x << ',' << r.y << ',' << r.width << ',' << r.height << ';';
  };
  if (profiler) {
    vantrel::orbisk::ProfileROI roi;
    text << set.getProfileRoiValue("ROI", roi).code << ':' << roi.xAxisCenter << ',' << roi.width
         << ',' << roi.height << ';';
    for (const char* key : {"ZAxisAlignROIList", "XAxisAlignROIList"}) {
      std::vector<ROI> areas;
      text << set.getRoiArrayValue(key, areas).code << ':';
      for (const ROI& area : areas) region(area);
    }
    for (const char* key :
         {"XAxisCenterPosition", "XAxisWidth", "ZAxisHeight", "MaxScanRate", "XAxisResolution"}) {
      double value = 0;
      text << set.getFloatValue(key, value).code << ':' << value << ';';
    }
  } else {
    for (const char* key : {"Scan2DROI", "Scan3DROI"}) {
      ROI roi;
      text << set.getRoiValue(key, roi).code << ':';
      region(roi);
    }
    std::vector<double> times;
    text << set.getFloatArrayValue("Scan2DHDRExposureSequence", times).code << ':';
    for (double time : times) text << time << ',';
  }
  return text.str();
}

// Requests that no library call sends, of every command that changes something or reads by a
// name, and values that a device refuses however they arrive (a parameter, a user-set document):
// regions and lists that are not whole or leave their ranges, read-only parameters, user-set
// names the library cannot use, a legacy device's profile count and keys it does not have. Each
// kind of device the program serves refuses each in its own words, in its usual form (err_code
// 1) where the row gives the text, never by the emulator's last resort for a handler that
// failed; its whole configuration (every value of every set, the list of sets, the selected
// one) and the value asked for are as before, byte for byte. The library then reads every
// parameter as before, and saves the same file.
TEST(EmulatorProgramRefusals, RequestsItCannotApplyAreRefusedAndNothingChanges) {
  struct Case {
    unsigned kinds;
    const char* label;
    RequestOf request;
    const char* message;  // the err_msg with err_code 1; nullptr: any refusal of the device's
  };
  const std::string badName = "Invalid config group name.";
  const std::string over32(33, 'n');
  const std::string twoMegabytes(2u << 20, 'n');
  const char* lineCount = "DepthLineNum must be a whole number from 1 to 2000.";
  const Case cases[] = {
      // Members of the wrong type.
      {kEveryKind, "name of a list", request(R"({"cmd": "AddConfigGroup", "config_name": [1]})"),
       nullptr},
      {kEveryKind, "empty name", request(R"({"cmd": "AddConfigGroup", "config_name": ""})"),
       nullptr},
      {kEveryKind, "select by object",
       request(R"({"cmd": "SetConfigGroup", "config_name": {"a": 1}})"), nullptr},
      {kEveryKind, "delete by list", request(R"({"cmd": "DeleteConfigGroup", "config_name": []})"),
       nullptr},
      {kEveryKind, "rename to number", request(R"({"cmd": "RenameConfigGroup", "config_name": 5})"),
       nullptr},
      {kEveryKind, "information of a list",
       request(R"({"cmd": "GetCameraParamInfo", "property_name": [1]})"), nullptr},
      {kEveryKind, "value of an object",
       request(R"({"cmd": "GetCameraParams", "property_name": {"a": 1}})"), nullptr},
      {kEveryKind, "write of a list name",
       request(R"({"cmd": "SetCameraParams", "property_name": ["ExposureTime"],
                   "property_value": 1})"),
       nullptr},
      {kEveryKind, "persistent flag of text",
       request(R"({"cmd": "SetCameraConfig", "camera_config": null, "persistent": "yes"})"),
       nullptr},
      {kEveryKind, "configuration of a list",
       request(R"({"cmd": "SetCameraConfig", "camera_config": [], "persistent": false})"), nullptr},
      {kEveryKind, "groups of numbers", request(R"({"cmd": "SetCameraConfig",
                   "camera_config": {"configs": [1, 2], "current_idx": 0}})"),
       nullptr},
      {kEveryKind, "a configuration that renames",
       request(R"({"cmd": "SetCameraConfig", "camera_config": {"objectName": [1]}})"), nullptr},
      {kEveryKind, "board of text", request(R"({"cmd": "SetBoardType", "property_value": "4"})"),
       nullptr},
      {kEveryKind, "pose of numbers",
       request(R"({"cmd": "AddPoseAndDetect", "property_value": [1, 2, 3]})"), nullptr},
      {kEveryKind, "light of text",
       request(R"({"cmd": "UpdateLightIndicator", "light_indicator_status": "on"})"), nullptr},

      // User-set names that the library's own name check refuses or would change.
      {kEveryKind, "add 33 bytes", nameCommand("AddConfigGroup", over32), badName.c_str()},
      {kEveryKind, "add 2 MB", nameCommand("AddConfigGroup", twoMegabytes), badName.c_str()},
      {kCurrentKinds, "add a leading blank", nameCommand("AddConfigGroup", " Lead"),
       badName.c_str()},
      {kCurrentKinds, "add a leading tab", nameCommand("AddConfigGroup", "\tTab"), badName.c_str()},
      {kCurrentKinds, "add a leading line break", nameCommand("AddConfigGroup", "\nName"),
       badName.c_str()},
      {kCurrentKinds, "rename to 33 bytes", nameCommand("RenameConfigGroup", over32),
       badName.c_str()},
      {kCurrentKinds, "rename to 2 MB", nameCommand("RenameConfigGroup", twoMegabytes),
       badName.c_str()},
      {kCurrentKinds, "rename to a leading blank", nameCommand("RenameConfigGroup", "  Default"),
       badName.c_str()},
      {kCurrentKinds, "rename to a leading carriage return",
       nameCommand("RenameConfigGroup", "\rDefault"), badName.c_str()},
      {kEveryKind, "add a name that is not UTF-8", nameCommand("AddConfigGroup", "\xff"),
       badName.c_str()},
      {kEveryKind, "add another name that is not UTF-8", nameCommand("AddConfigGroup", "\xfe"),
       badName.c_str()},
      {kEveryKind, "add a name cut inside a character", nameCommand("AddConfigGroup", "Gr\xc3"),
       badName.c_str()},
      {kEveryKind, "add a name of a UTF-16 surrogate",
       nameCommand("AddConfigGroup", "\xed\xa0\x80"), badName.c_str()},
      {kEveryKind, "add a name of an overlong slash", nameCommand("AddConfigGroup", "\xc0\xaf"),
       badName.c_str()},
      {kCurrentKinds, "rename to a name that is not UTF-8",
       nameCommand("RenameConfigGroup", "\xff"), badName.c_str()},
      {kEveryKind, "a set named by bytes that are not UTF-8", loadWithName("\xff"),
       "Invalid camera configuration: config group 0 has an invalid name."},
      {kEveryKind, "a set of 33 bytes", loadWithName(over32),
       "Invalid camera configuration: config group 0 has an invalid name."},
      {kCurrentKinds, "a set with a leading blank", loadWithName(" Default"),
       "Invalid camera configuration: config group 0 has an invalid name."},
      {kCurrentKinds, "a set with a leading vertical tab", loadWithName("\vDefault"),
       "Invalid camera configuration: config group 0 has an invalid name."},

      // The profiler's region, its correction areas and what it only reports.
      {kProfiler, "ROI of texts", setParameter("ROI", R"({"X": "a", "Width": "w", "Height": "h"})"),
       "Value of the wrong type"},
      {kProfiler, "ROI without members", setParameter("ROI", "{}"), "Value of the wrong type"},
      {kProfiler, "ROI without a height", setParameter("ROI", R"({"X": 0, "Width": 50})"),
       "Value of the wrong type"},
      {kProfiler, "ROI with a Y",
       setParameter("ROI", R"({"X": 0, "Y": 0, "Width": 50, "Height": 30})"),
       "Value of the wrong type"},
      {kProfiler, "ROI of huge numbers",
       setParameter("ROI", R"({"X": -1e300, "Width": 1e300, "Height": -5})"), "Value out of range"},
      {kProfiler, "ROI beyond the right end",
       setParameter("ROI", R"({"X": 80, "Width": 50, "Height": 30})"), "Value out of range"},
      {kProfiler, "ROI narrower than its least width",
       setParameter("ROI", R"({"X": 0, "Width": 2, "Height": 30})"), "Value out of range"},
      {kProfiler, "ROI higher than the Z range",
       setParameter("ROI", R"({"X": 0, "Width": 50, "Height": 61})"), "Value out of range"},
      {kProfiler, "a centre that moves the ROI beyond the right end",
       setParameter("XAxisCenterPosition", "80"), "Value out of range: ROI"},
      {kProfiler, "a Z area of text", setParameter("ZAxisAlignROIList", R"(["x"])"),
       "Value of the wrong type"},
      {kProfiler, "Z areas of an object",
       setParameter("ZAxisAlignROIList", R"({"X": 0, "Y": 0, "Width": 5, "Height": 5})"),
       "Value of the wrong type"},
      {kProfiler, "an X area of negative width",
       setParameter("XAxisAlignROIList", R"([{"X": 0, "Y": 0, "Width": -1, "Height": 5}])"),
       "Value out of range"},
      {kProfiler, "MaxScanRate", setParameter("MaxScanRate", "1.0"), "Parameter is read only"},
      {kProfiler, "XAxisResolution", setParameter("XAxisResolution", "9.0"),
       "Parameter is read only"},
      {kProfiler, "a set whose ROI disagrees with XAxisWidth and ZAxisHeight",
       loadWithValue("ROI", R"({"X": 0, "Width": 10, "Height": 10})"),
       "Invalid camera configuration: config group 0: Values that contradict each other: ROI, "
       "XAxisCenterPosition."},
      {kProfiler, "a set whose centre puts the full-width ROI off the sensor",
       loadWithValue("XAxisCenterPosition", "0"),
       "Invalid camera configuration: config group 0: Values that contradict each other: ROI, "
       "XAxisCenterPosition."},
      {kProfiler, "a set of only a centre that puts the ROI off the sensor",
       [](const Json::Value& own) {
         Json::Value document = own;
         Json::Value& values = document["configs"][0]["values"];
         values = Json::Value(Json::objectValue);
         values["XAxisCenterPosition"] = 0;
         return setCameraConfig(document);
       },
       "Invalid camera configuration: config group 0: Value out of range: ROI."},
      {kProfiler, "a set whose XAxisWidth alone is narrower than its ROI",
       loadWithValue("XAxisWidth", "10"),
       "Invalid camera configuration: config group 0: Values that contradict each other: ROI, "
       "XAxisWidth."},
      {kProfiler, "a set with ROI {}", loadWithValue("ROI", "{}"),
       "Invalid camera configuration: config group 0: Value of the wrong type: ROI."},
      {kProfiler, "a set with an ROI of huge numbers",
       loadWithValue("ROI", R"({"X": -1e300, "Width": 1e300, "Height": -5})"),
       "Invalid camera configuration: config group 0: Value out of range: ROI."},
      {kProfiler, "a set with a Z area of text", loadWithValue("ZAxisAlignROIList", R"(["x"])"),
       "Invalid camera configuration: config group 0: Value of the wrong type: "
       "ZAxisAlignROIList."},
      {kProfiler, "a set with another MaxScanRate", loadWithValue("MaxScanRate", "1.0"),
       "Invalid camera configuration: config group 0: Parameter is read only: MaxScanRate."},
      {kProfiler, "a set with another XAxisResolution", loadWithValue("XAxisResolution", "9.0"),
       "Invalid camera configuration: config group 0: Parameter is read only: XAxisResolution."},

      // The camera's regions, its exposure text and its event channel.
      {kCamera, "Scan2DROI without members", setParameter("Scan2DROI", "{}"),
       "Value of the wrong type"},
      {kCamera, "Scan2DROI of a fraction",
       setParameter("Scan2DROI", R"({"X": 0.5, "Y": 0, "Width": 8, "Height": 8})"),
       "Value of the wrong type"},
      {kCamera, "Scan2DROI beyond the image",
       setParameter("Scan2DROI", R"({"X": 1, "Y": 0, "Width": 1280, "Height": 1024})"),
       "Value out of range"},
      {kCamera, "Scan3DROI left of the image",
       setParameter("Scan3DROI", R"({"X": -1, "Y": 0, "Width": 8, "Height": 8})"),
       "Value out of range"},
      {kCamera, "HDR sequence of no time", setParameter("Scan2DHDRExposureSequence", R"("x")"),
       "Value of the wrong type"},
      {kCamera, "HDR sequence with other text",
       setParameter("Scan2DHDRExposureSequence", R"("5ms,x")"), "Value of the wrong type"},
      {kCamera, "HDR sequence with a blank", setParameter("Scan2DHDRExposureSequence", R"("5 ms")"),
       "Value of the wrong type"},
      {kCamera, "HDR sequence of numbers", setParameter("Scan2DHDRExposureSequence", "[5, 10]"),
       "Value of the wrong type"},
      {kCamera, "HDR sequence empty", setParameter("Scan2DHDRExposureSequence", R"("")"),
       "Value out of range"},
      {kCamera, "HDR sequence too long a time",
       setParameter("Scan2DHDRExposureSequence", R"("5ms,1000ms")"), "Value out of range"},
      {kCamera, "HDR sequence of six times",
       setParameter("Scan2DHDRExposureSequence", R"("1ms,2ms,3ms,4ms,5ms,6ms")"),
       "Value out of range"},
      {kCamera, "a set with Scan2DROI {}", loadWithValue("Scan2DROI", "{}"),
       "Invalid camera configuration: config group 0: Value of the wrong type: Scan2DROI."},
      {kCamera, "a set with an HDR sequence of no time",
       loadWithValue("Scan2DHDRExposureSequence", R"("x")"),
       "Invalid camera configuration: config group 0: Value of the wrong type: "
       "Scan2DHDRExposureSequence."},
      {kCamera, "event channel switched by text",
       request(R"({"cmd": "ToggleMessageChannel", "enable": "yes", "port": 5000})"),
       "Invalid event channel request."},
      {kCamera, "event channel on a port of text",
       request(R"({"cmd": "ToggleMessageChannel", "enable": true, "port": "5000"})"),
       "Invalid event channel request."},
      {kCamera, "event channel on a port beyond 65535",
       request(R"({"cmd": "ToggleMessageChannel", "enable": true, "port": 70000})"),
       "Invalid event channel request."},
      {kCamera, "event channel on port 0",
       request(R"({"cmd": "ToggleMessageChannel", "enable": true, "port": 0})"),
       "Invalid event channel request."},

      // Hand-eye settings a device does not know, and commands it does not have.
      {kCamera | kLegacyKinds, "mounting mode 2",
       request(R"({"cmd": "SetCalibrateType", "property_value": 2})"),
       "Unknown camera mounting method."},
      {kCamera | kLegacyKinds, "mounting mode 3",
       request(R"({"cmd": "SetCalibrateType", "property_value": 3})"),
       "Unknown camera mounting method."},
      {kCamera | kLegacyKinds, "mounting mode 99",
       request(R"({"cmd": "SetCalibrateType", "property_value": 99})"),
       "Unknown camera mounting method."},
      {kCamera | kLegacyKinds, "board model 10",
       request(R"({"cmd": "SetBoardType", "property_value": 10})"),
       "Unknown calibration board model."},
      {kEveryKind, "a command no device has", request(R"({"cmd": "NoSuchCommand"})"),
       "Unknown command: NoSuchCommand"},

      // The legacy devices: their keys, the profile count, regions and exposure text.
      {kLegacyKinds, "a key the device does not have", setParameter("NoSuchKey", "1"),
       "No such property: NoSuchKey"},
      {kLegacyKinds, "a set with a key the device does not have", loadWithValue("NoSuchKey", "1"),
       "Invalid camera configuration: config group 0: No such property: NoSuchKey"},
      {kLegacyProfiler, "DepthLineNum 0", setParameter("DepthLineNum", "0"), lineCount},
      {kLegacyProfiler, "DepthLineNum 1e308", setParameter("DepthLineNum", "1e308"), lineCount},
      {kLegacyProfiler, "DepthLineNum 2.5", setParameter("DepthLineNum", "2.5"), lineCount},
      {kLegacyProfiler, "a partial configuration of 10,000,000 lines",
       request(R"({"cmd": "SetCameraConfig", "camera_config": {"DepthLineNum": 10000000},
                   "persistent": false})"),
       lineCount},
      {kLegacyProfiler, "a partial configuration of a key the device does not have",
       request(R"({"cmd": "SetCameraConfig", "camera_config": {"NoSuchKey": 1},
                   "persistent": false})"),
       "No such property: NoSuchKey"},
      {kLegacyProfiler, "a set of 10,000,000 lines", loadWithValue("DepthLineNum", "10000000"),
       "Invalid camera configuration: config group 0: DepthLineNum must be a whole number from 1 "
       "to 2000."},
      {kLegacyProfiler, "a set whose line count is text", loadWithValue("DepthLineNum", R"("50")"),
       "Invalid camera configuration: config group 0: Value of the wrong type: DepthLineNum"},
      {kLegacyCamera, "a threshold of text", setParameter("FringeContrastThreshold", R"("high")"),
       "Value of the wrong type: FringeContrastThreshold"},
      // Whole-number settings, which the older interface reads into an int.
      {kLegacyCamera, "a threshold of 0.5", setParameter("FringeContrastThreshold", "0.5"),
       "Value of the wrong type: FringeContrastThreshold"},
      {kLegacyCamera, "a threshold beyond 32 bits",
       setParameter("FringeContrastThreshold", "4294967296"),
       "Value out of range: FringeContrastThreshold"},
      {kLegacyCamera, "a threshold of 1e300", setParameter("FringeContrastThreshold", "1e300"),
       "Value out of range: FringeContrastThreshold"},
      {kLegacyCamera, "a depth limit just beyond 32 bits",
       setParameter("DepthLowerLimit", "2147483648"), "Value out of range: DepthLowerLimit"},
      {kLegacyCamera, "a set with a threshold of 0.5",
       loadWithValue("FringeContrastThreshold", "0.5"),
       "Invalid camera configuration: config group 0: Value of the wrong type: "
       "FringeContrastThreshold"},
      {kLegacyProfiler, "an exposure of 0.5", setParameter("ScanExposureTime", "0.5"),
       "Value of the wrong type: ScanExposureTime"},
      {kLegacyProfiler, "an exposure of 1e300", setParameter("ScanExposureTime", "1e300"),
       "Value out of range: ScanExposureTime"},
      {kLegacyProfiler, "a negative exposure beyond 32 bits",
       setParameter("ScanExposureTime", "-2147483649"), "Value out of range: ScanExposureTime"},
      {kLegacyProfiler, "a partial configuration with a gain of 0.5",
       request(R"({"cmd": "SetCameraConfig", "camera_config": {"DigitalGain": 0.5},
                   "persistent": false})"),
       "Value of the wrong type: DigitalGain"},
      {kLegacyProfiler, "a set with a frame rate beyond 32 bits",
       loadWithValue("FrameRate", "1e10"),
       "Invalid camera configuration: config group 0: Value out of range: FrameRate"},
      {kLegacyCamera, "Scan2DROI without members", setParameter("Scan2DROI", "{}"),
       "Value of the wrong type: Scan2DROI"},
      {kLegacyCamera, "Scan3DROI beyond the image",
       setParameter("Scan3DROI", R"({"X": 0, "Y": 1, "Width": 1280, "Height": 1024})"),
       "Value out of range: Scan3DROI"},
      {kLegacyCamera, "HDR sequence of no time",
       setParameter("Scan2DHDRExposureSequence", R"("x")"),
       "Value of the wrong type: Scan2DHDRExposureSequence"},
      {kLegacyCamera, "a set with Scan2DROI {}", loadWithValue("Scan2DROI", "{}"),
       "Invalid camera configuration: config group 0: Value of the wrong type: Scan2DROI"},
  };
  for (const DeviceKind& kind : kAllKinds) {
    ConnectedDevice device(kind);
    ASSERT_TRUE(device.program.serving()) << kind.label << ": no address to serve on";
    const bool current = (kind.bit & kCurrentKinds) != 0;
    ASSERT_EQ(device.connected, current) << kind.label;
    auto client = linktest::connectedClient(device.program.address());
    ASSERT_TRUE(client) << kind.label;
    auto frameOf = [&client](const Json::Value& sent) {
      return client->requestReplyString(compact(sent), false, 5000);
    };
    auto ask = [&frameOf](const char* text) { return frameOf(parse(text)); };
    const std::string own = ask(R"({"cmd": "GetCameraConfig"})");
    ASSERT_GT(own.size(), 4u) << kind.label;
    const Json::Value ownDocument = parse(own.substr(4))["camera_config"];
    ASSERT_TRUE(ownDocument.isObject()) << kind.label;
    const std::string groups = ask(R"({"cmd": "GetConfigGroup"})");
    ScratchFolder folder;
    vantrel::orbisk::UserSet& set =
        device.isProfiler ? device.profiler.currentUserSet() : device.camera.currentUserSet();
    std::string readBefore;
    if (current) {
      ASSERT_EQ(device.manager().saveToFile(folder.file("before.json")).code, 0) << kind.label;
      readBefore = structuredValuesAsRead(set, device.isProfiler);
    }

    for (const Case& c : cases) {
      if ((c.kinds & kind.bit) == 0) continue;
      const std::string label = std::string(kind.label) + ": " + c.label;
      const Json::Value sent = c.request(ownDocument);
      // The value asked for, as the device reports it before and after.
      Json::Value readBack(Json::objectValue);
      readBack["cmd"] = "GetCameraParams";
      readBack["property_name"] = sent["property_name"].isString() ? sent["property_name"] : "";
      const std::string valueBefore = frameOf(readBack);

      const std::string frame = frameOf(sent);
      ASSERT_GT(frame.size(), 4u) << label;
      const Json::Value reply = parse(frame.substr(4));
      EXPECT_NE(reply["err_msg"].asString(), orbisk_emulator::kHandlerFailed) << label;
      // A client that looks at the code sees the refusal too.
      EXPECT_TRUE(reply["err_code"].isInt() && reply["err_code"].asInt() != 0) << label;
      if (c.message == nullptr) {
        EXPECT_FALSE(reply["err_msg"].asString().empty()) << label;
      } else {
        EXPECT_EQ(reply["err_code"], 1) << label;
        EXPECT_EQ(reply["err_msg"].asString(), c.message) << label;
      }
      EXPECT_TRUE(ask(R"({"cmd": "GetCameraConfig"})") == own) << label;
      EXPECT_EQ(ask(R"({"cmd": "GetConfigGroup"})"), groups) << label;
      EXPECT_EQ(frameOf(readBack), valueBefore) << label;
    }

    if (!current) continue;
    ASSERT_EQ(device.manager().saveToFile(folder.file("after.json")).code, 0) << kind.label;
    EXPECT_TRUE(readBytes(folder.file("after.json")) == readBytes(folder.file("before.json")))
        << kind.label;
    EXPECT_EQ(structuredValuesAsRead(set, device.isProfiler), readBefore) << kind.label;
    for (vantrel::orbisk::Parameter* parameter : set.getAvailableParameters()) {
      if (parameter->name() == std::string("CoordinateTransformation")) continue;
      EXPECT_EQ(programtest::readThroughItsClass(parameter), "")
          << kind.label << ": " << parameter->name();
    }
  }
}

// Adds config groups by the raw request until the device refuses one; the number taken.
size_t addGroupsUntilRefused(const std::function<Json::Value(const Json::Value&)>& send,
                             const std::string& label, Json::Value& refusal) {
  for (size_t taken = 0; taken <= orbisk_emulator::kMaxConfigGroups; ++taken) {
    Json::Value add(Json::objectValue);
    add["cmd"] = "AddConfigGroup";
    add["config_name"] = "Set " + std::to_string(taken);
    const Json::Value reply = send(add);
    if (reply["err_msg"].asString().empty()) continue;
    refusal = reply;
    return taken;
  }
  ADD_FAILURE() << label << ": more than " << orbisk_emulator::kMaxConfigGroups << " sets taken";
  return orbisk_emulator::kMaxConfigGroups + 1;
}

// A device's memory is finite: it holds at most kMaxConfigGroups user sets, refuses another one
// in its usual form and stays as it was, however many more are asked for; a user-set document of
// more sets is refused as well. Counted, not timed: what the device keeps cannot grow, so a
// long run of adds neither costs more memory nor makes each add slower than the last.
TEST(EmulatorProgramRefusals, UserSetsBeyondTheDevicesMaximumAreRefused) {
  for (const DeviceKind& kind : kAllKinds) {
    ServingProgram program(kind.mode);
    ASSERT_TRUE(program.serving()) << kind.label << ": no address to serve on";
    auto client = linktest::connectedClient(program.address());
    ASSERT_TRUE(client) << kind.label;
    auto send = [&client](const Json::Value& sent) {
      const std::string frame = client->requestReplyString(compact(sent), false, 5000);
      return frame.size() > 4 ? parse(frame.substr(4)) : Json::Value();
    };
    const Json::Value getGroups = parse(R"({"cmd": "GetConfigGroup"})");
    const size_t before = send(getGroups)["available_config_names"].size();
    ASSERT_GE(before, 1u) << kind.label;

    Json::Value refusal;
    const size_t taken = addGroupsUntilRefused(send, kind.label, refusal);
    EXPECT_EQ(taken, orbisk_emulator::kMaxConfigGroups - before) << kind.label;
    EXPECT_EQ(refusal["err_code"], 1) << kind.label;
    EXPECT_EQ(refusal["err_msg"].asString().rfind("No room for another config group", 0), 0u)
        << kind.label << ": " << refusal["err_msg"].asString();
    const Json::Value full = send(parse(R"({"cmd": "GetCameraConfig"})"));
    ASSERT_EQ(full["camera_config"]["configs"].size(), orbisk_emulator::kMaxConfigGroups)
        << kind.label;
    for (int i = 0; i < 200; ++i) {
      Json::Value add(Json::objectValue);
      add["cmd"] = "AddConfigGroup";
      add["config_name"] = "More " + std::to_string(i);
      EXPECT_EQ(send(add)["err_code"], 1) << kind.label << ": add " << i;
    }
    EXPECT_EQ(send(parse(R"({"cmd": "GetCameraConfig"})")), full) << kind.label;

    // A document of one set more than the device holds.
    Json::Value document = full["camera_config"];
    Json::Value extra = document["configs"][0];
    extra["objectName"] = "One too many";
    document["configs"].append(extra);
    const Json::Value tooMany = send(setCameraConfig(document));
    EXPECT_EQ(tooMany["err_code"], 1) << kind.label;
    EXPECT_EQ(tooMany["err_msg"].asString(),
              "Invalid camera configuration: the device holds at most " +
                  std::to_string(orbisk_emulator::kMaxConfigGroups) + " config groups.")
        << kind.label;
    EXPECT_EQ(send(parse(R"({"cmd": "GetCameraConfig"})")), full) << kind.label;
  }
}

// The limits of a number the test writes: the advertised ones, except for the centre of the
// profiler's region, which the region's width bounds (a centre that puts the region off the
// sensor is refused as a device refuses it).
void limitsOf(vantrel::orbisk::UserSet& set, const std::string& name, double& min, double& max) {
  if (name != "XAxisCenterPosition") return;
  double width = 0;
  ASSERT_EQ(set.getFloatValue("XAxisWidth", width).code, 0);
  const double low = min;
  const double high = max;
  min = low + width / 2;
  max = high - width / 2;
}

// Values a real-number parameter takes through the library: its limits, and the values the
// library's own check lets through beyond them (within 1e-6), the next double above the
// maximum among them.
std::vector<double> floatEdges(double min, double max) {
  return {min, max, min - 0.9e-6, max + 0.9e-6, std::nextafter(max, max + 1), max, min};
}

// Everything the library sends for a number of the current interface's parameters at the ends of
// its range is taken: each Int and Float at its advertised limits, the Floats also within the
// library's tolerance of them (its own check passes 1e-6 beyond a bound), the ranges and the
// lists of exposure times likewise. The value then reads back as written, and the original value
// is put back.
TEST(EmulatorProgramAcceptance, EveryNumberAtItsLimitsAndTheLibrarysToleranceIsTaken) {
  using vantrel::orbisk::Parameter;
  for (const DeviceKind& kind : kKinds) {
    ConnectedDevice device(kind);
    ASSERT_TRUE(device.program.serving()) << kind.label << ": no address to serve on";
    ASSERT_TRUE(device.connected) << kind.label;
    vantrel::orbisk::UserSet& set =
        device.isProfiler ? device.profiler.currentUserSet() : device.camera.currentUserSet();
    size_t floatsTried = 0;
    for (Parameter* parameter : set.getAvailableParameters()) {
      // The transformation has no limits; the library refuses to write back what it reads.
      if (!parameter->isWritable() ||
          parameter->name() == std::string("CoordinateTransformation")) {
        continue;
      }
      const std::string label = std::string(kind.label) + ": " + parameter->name();
      switch (parameter->type()) {
        case Parameter::Type::Int: {
          auto* p = static_cast<vantrel::orbisk::IntParameter*>(parameter);
          int original = 0, min = 0, max = 0;
          ASSERT_EQ(p->getValue(original).code, 0) << label;
          ASSERT_EQ(p->getMin(min).code, 0) << label;
          ASSERT_EQ(p->getMax(max).code, 0) << label;
          for (int value : {min, max, original}) {
            const ErrorStatus written = p->setValue(value);
            EXPECT_EQ(written.code, 0) << label << " = " << value << ": " << written.message;
          }
          break;
        }
        case Parameter::Type::Float: {
          auto* p = static_cast<vantrel::orbisk::FloatParameter*>(parameter);
          double original = 0, min = 0, max = 0;
          ASSERT_EQ(p->getValue(original).code, 0) << label;
          ASSERT_EQ(p->getMin(min).code, 0) << label;
          ASSERT_EQ(p->getMax(max).code, 0) << label;
          limitsOf(set, parameter->name(), min, max);
          std::vector<double> values = floatEdges(min, max);
          values.push_back(original);
          for (double value : values) {
            const ErrorStatus written = p->setValue(value);
            EXPECT_EQ(written.code, 0)
                << label << " = " << std::to_string(value) << " (" << value - max
                << " beyond the maximum): " << written.message;
            double read = 0;
            EXPECT_EQ(p->getValue(read).code, 0) << label;
            if (written.code == 0) {
              EXPECT_EQ(read, value) << label;
            }
          }
          ++floatsTried;
          break;
        }
        case Parameter::Type::Range: {
          auto* p = static_cast<vantrel::orbisk::RangeParameter*>(parameter);
          vantrel::orbisk::Range<int> original;
          int min = 0, max = 0;
          ASSERT_EQ(p->getValue(original).code, 0) << label;
          ASSERT_EQ(p->getMin(min).code, 0) << label;
          ASSERT_EQ(p->getMax(max).code, 0) << label;
          for (const vantrel::orbisk::Range<int>& value :
               {vantrel::orbisk::Range<int>{min, max}, original}) {
            const ErrorStatus written = p->setValue(value);
            EXPECT_EQ(written.code, 0) << label << ": " << written.message;
          }
          break;
        }
        case Parameter::Type::FloatArray: {
          auto* p = static_cast<vantrel::orbisk::FloatArrayParameter*>(parameter);
          std::vector<double> original;
          double min = 0, max = 0;
          int size = 0;
          ASSERT_EQ(p->getValue(original).code, 0) << label;
          ASSERT_EQ(p->getMin(min).code, 0) << label;
          ASSERT_EQ(p->getMax(max).code, 0) << label;
          ASSERT_EQ(p->getMaxArraySize(size).code, 0) << label;
          ASSERT_GE(size, 1) << label;
          std::vector<std::vector<double>> lists;
          for (double value : floatEdges(min, max)) lists.push_back({value});
          lists.push_back(std::vector<double>(static_cast<size_t>(size), max + 0.9e-6));
          lists.push_back(original);
          for (const std::vector<double>& list : lists) {
            const ErrorStatus written = p->setValue(list);
            EXPECT_EQ(written.code, 0) << label << " = [" << list.size() << " x "
                                       << std::to_string(list[0]) << "]: " << written.message;
          }
          break;
        }
        default:
          break;
      }
    }
    EXPECT_GE(floatsTried, device.isProfiler ? 18u : 5u) << kind.label;
  }
}

// Every user-set name that a library's own check passes is one the device takes: the current
// interface's (sent as it normalizes them, without leading white space) and the older
// interface's, which sends a name of 1 to 32 bytes as it is, leading blanks included. Each can
// then be listed, selected and deleted by that name.
TEST(EmulatorProgramAcceptance, UserSetNamesEachLibraryAcceptsAreTaken) {
  const std::vector<std::string> names = {
      "x",
      "  lead",
      "\tTabbed",
      "trailing  ",
      std::string(32, 'n'),
      "Gr\xc3\xb6\xc3\x9f"
      "e",
      "\xe6\xb8\xac\xe5\xae\x9a",  // two characters of three bytes each
      "Emoji \xf0\x9f\x93\xb7",
      "a\"quote\\and\\slash",
      "semi;colon,comma"};
  for (const DeviceKind& kind : kAllKinds) {
    ConnectedDevice device(kind);
    ASSERT_TRUE(device.program.serving()) << kind.label << ": no address to serve on";
    std::vector<std::string> listed;
    if (kind.bit & kCurrentKinds) {
      ASSERT_TRUE(device.connected) << kind.label;
      for (const std::string& name : names) {
        const std::string label = std::string(kind.label) + ": \"" + name + "\"";
        const ErrorStatus added = device.manager().addUserSet(name);
        EXPECT_EQ(added.code, 0) << label << ": " << added.message;
      }
      ASSERT_EQ(device.manager().getAllUserSetNames(listed).code, 0) << kind.label;
      for (const std::string& name : names) {
        const std::string label = std::string(kind.label) + ": \"" + name + "\"";
        EXPECT_EQ(device.manager().selectUserSet(name).code, 0) << label;
        EXPECT_EQ(device.manager().selectUserSet(listed[0]).code, 0) << label;
        EXPECT_EQ(device.manager().deleteUserSet(name).code, 0) << label;
      }
    } else {
      auto add = [&](auto& legacy) {
        ASSERT_EQ(legacy.connect(device.program.address(), linktest::kCommandPort, 5000).code, 0)
            << kind.label;
        std::vector<std::string> first;
        ASSERT_EQ(legacy.getAllUserSets(first).code, 0) << kind.label;
        for (const std::string& name : names) {
          const std::string label = std::string(kind.label) + ": \"" + name + "\"";
          const vantrel::api::ErrorStatus added = legacy.addUserSet(name);
          EXPECT_EQ(added.code, 0) << label << ": " << added.message;
        }
        ASSERT_EQ(legacy.getAllUserSets(listed).code, 0) << kind.label;
        for (const std::string& name : names) {
          const std::string label = std::string(kind.label) + ": \"" + name + "\"";
          EXPECT_EQ(legacy.setCurrentUserSet(name).code, 0) << label;
          EXPECT_EQ(legacy.setCurrentUserSet(first[0]).code, 0) << label;
          EXPECT_EQ(legacy.deleteUserSet(name).code, 0) << label;
        }
        legacy.disconnect();
      };
      if (kind.bit == kLegacyCamera) {
        vantrel::api::OrbiskDevice camera;
        add(camera);
      } else {
        vantrel::api::zervapi::OrbiskDevice profiler;
        add(profiler);
      }
    }
    // Listed once each, as the library sent them: the current interface without the leading
    // white space it removes.
    for (const std::string& name : names) {
      const std::string sent =
          (kind.bit & kCurrentKinds) ? name.substr(name.find_first_not_of(" \t")) : name;
      EXPECT_EQ(std::count(listed.begin(), listed.end(), sent), 1) << kind.label << ": " << name;
    }
  }
}

// Every capture start of the older profiler interface writes its output format before it starts
// the scan; the device takes that write (its format is then 1) and the start itself.
TEST(EmulatorProgramAcceptance, TheOlderInterfacesCaptureStartIsTaken) {
  ConnectedDevice device(kAllKinds[3]);
  ASSERT_TRUE(device.program.serving()) << "no address to serve on";
  vantrel::api::zervapi::OrbiskDevice profiler;
  ASSERT_EQ(profiler.connect(device.program.address(), linktest::kCommandPort, 5000).code, 0);
  auto client = linktest::connectedClient(device.program.address());
  ASSERT_TRUE(client);
  const std::string readFormat =
      R"({"cmd": "GetCameraParams", "property_name": "ProfileOutputFormat"})";
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(profiler.startZervCaptureImage().code, 0) << "start " << round;
    const std::string frame = client->requestReplyString(readFormat, false, 5000);
    ASSERT_GT(frame.size(), 4u);
    const Json::Value format = parse(frame.substr(4));
    EXPECT_EQ(format["err_msg"].asString(), "") << "start " << round;
    EXPECT_EQ(format["property_value"], 1) << "start " << round;
    EXPECT_EQ(profiler.stopZervCaptureImage().code, 0) << "stop " << round;
  }
  profiler.disconnect();
}

// What the device refuses reaches the application as a refusal through each library: a mounting
// mode the device does not know.
TEST(EmulatorProgramAcceptance, HandEyeRefusalsReachTheApplication) {
  {
    ConnectedDevice device(kKinds[0]);
    ASSERT_TRUE(device.connected);
    for (int mode : {3, 99}) {
      const ErrorStatus refused = vantrel::orbisk::HandEyeCalibration::initializeCalibration(
          device.camera, static_cast<vantrel::orbisk::HandEyeCalibration::CameraMountingMode>(mode),
          vantrel::orbisk::HandEyeCalibration::BOARD_MODEL_0);
      EXPECT_NE(refused.code, 0) << mode;
      EXPECT_NE(refused.message.find("Unknown camera mounting method."), std::string::npos)
          << mode << ": " << refused.message;
    }
  }
  ConnectedDevice device(kAllKinds[2]);
  ASSERT_TRUE(device.program.serving());
  vantrel::api::OrbiskDevice camera;
  ASSERT_EQ(camera.connect(device.program.address(), linktest::kCommandPort, 5000).code, 0);
  // (The older interface's enumeration holds no value beyond 3.)
  for (int mode : {3}) {
    const vantrel::api::ErrorStatus refused = camera.setCalibrateType(
        static_cast<vantrel::api::HandeyeCalibrationSettings::calibrationType>(mode));
    EXPECT_EQ(refused.code, -4) << mode;
    EXPECT_EQ(refused.message, "Unknown camera mounting method.") << mode;
  }
  camera.disconnect();
}

#endif

}  // namespace
