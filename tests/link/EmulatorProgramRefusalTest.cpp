// The standalone orbisk-emulator, camera and profiler, meets what a device cannot apply: user-set
// files of another shape and requests whose members have the wrong type. It refuses them in its
// own words and stays exactly as it was, as a device does; a user-set file of the largest size
// the library sends is applied and reported as applied.

#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "link/EmulatorProgramSupport.h"
#include "link/LinkTestSupport.h"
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

struct DeviceKind {
  const char* label;
  std::vector<std::string> mode;  // the program's options before its address
};
const DeviceKind kKinds[] = {{"camera", {}}, {"profiler", {"--profiler"}}};

// The program serving a device of one kind, connected through the public interface.
class ConnectedDevice {
 public:
  explicit ConnectedDevice(const DeviceKind& kind)
      : program(kind.mode), isProfiler(!kind.mode.empty()) {
    if (!program.serving()) return;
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

std::string compact(const Json::Value& document) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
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
      {"a huge array of groups that are numbers",
       [](Json::Value d) {
         for (int i = 0; i < 200000; ++i) d["configs"].append(0);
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

    const ErrorStatus applied = device.manager().loadFromFile(folder.file("largest.json"));
    EXPECT_EQ(applied.code, 0) << kind.label << ": " << applied.message;
    std::vector<std::string> names;
    ASSERT_EQ(device.manager().getAllUserSetNames(names).code, 0) << kind.label;
    EXPECT_EQ(names.back(), "Loaded") << kind.label;
    std::string name;
    ASSERT_EQ(device.manager().currentUserSet().getName(name).code, 0) << kind.label;
    EXPECT_EQ(name, "Loaded") << kind.label;
  }
}

// Requests that no library call sends, of every command that changes something or reads by a
// name, to every kind of device the program serves: each is refused (a device refuses with a
// non-empty err_msg) by the command itself in the device's words, not by the emulator's last
// resort for a handler that failed, and the whole configuration is as before.
TEST(EmulatorProgramRefusals, RequestsWithMembersOfTheWrongTypeAreRefusedAndNothingChanges) {
  const char* const requests[] = {
      R"({"cmd": "AddConfigGroup", "config_name": [1]})",
      R"({"cmd": "AddConfigGroup", "config_name": ""})",
      R"({"cmd": "SetConfigGroup", "config_name": {"a": 1}})",
      R"({"cmd": "DeleteConfigGroup", "config_name": []})",
      R"({"cmd": "RenameConfigGroup", "config_name": 5})",
      R"({"cmd": "GetCameraParamInfo", "property_name": [1]})",
      R"({"cmd": "GetCameraParams", "property_name": {"a": 1}})",
      R"({"cmd": "SetCameraParams", "property_name": ["ExposureTime"], "property_value": 1})",
      R"({"cmd": "SetCameraConfig", "camera_config": null, "persistent": "yes"})",
      R"({"cmd": "SetCameraConfig", "camera_config": [], "persistent": false})",
      R"({"cmd": "SetCameraConfig", "camera_config": {"configs": [1, 2], "current_idx": 0}})",
      R"({"cmd": "SetCameraConfig", "camera_config": {"objectName": [1]}})",
      R"({"cmd": "SetBoardType", "property_value": "4"})",
      R"({"cmd": "AddPoseAndDetect", "property_value": [1, 2, 3]})",
      R"({"cmd": "UpdateLightIndicator", "light_indicator_status": "on"})",
  };
  const DeviceKind kinds[] = {kKinds[0],
                              kKinds[1],
                              {"legacy camera", {"--legacy", "camera", "--port", "5577"}},
                              {"legacy profiler", {"--legacy", "profiler", "--port", "5577"}}};
  for (const DeviceKind& kind : kinds) {
    ConnectedDevice device(kind);
    ASSERT_TRUE(device.program.serving()) << kind.label << ": no address to serve on";
    auto client = linktest::connectedClient(device.program.address());
    ASSERT_TRUE(client) << kind.label;
    auto ask = [&client](const std::string& request) {
      const std::string frame = client->requestReplyString(request, false, 1000);
      return frame.size() < 4 ? Json::Value() : parse(frame.substr(4));
    };
    const Json::Value before = ask(R"({"cmd": "GetCameraConfig"})")["camera_config"];
    ASSERT_TRUE(before.isObject()) << kind.label;
    for (const char* request : requests) {
      const std::string label = std::string(kind.label) + ": " + request;
      const Json::Value reply = ask(request);
      EXPECT_FALSE(reply["err_msg"].asString().empty()) << label;
      EXPECT_NE(reply["err_msg"].asString(), orbisk_emulator::kHandlerFailed) << label;
      EXPECT_EQ(ask(R"({"cmd": "GetCameraConfig"})")["camera_config"], before) << label;
    }
  }
}

#endif

}  // namespace
