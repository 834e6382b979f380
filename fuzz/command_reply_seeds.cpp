// Seeds of command_reply: the emulated camera's replies to the commands whose members the
// library reads, status replies, and the malformed frames the command-path tests use.

#include "SeedRegistry.h"
#include "emulator/CameraDevice.h"
#include "emulator/DeviceEmulator.h"
#include "emulator/UserSetStore.h"

using namespace orbisk_emulator;

namespace {

// Makes complete reply frames in two ways: from the emulator's own documents through Reply, and
// from raw text placed behind the reply prefix. The raw route is needed for text that a
// Json::Value cannot represent, such as truncated JSON or trailing words. The prefix is copied by
// explicit length, so a zero byte within it would not end the copy.
std::string prefixed(const std::string& json) { return std::string(kReplyPrefix, 4) + json; }

// Nests value under one member name; replies whose members belong at the top level go straight to
// Reply::ok instead.
std::string okFrame(const char* member, const Json::Value& value) {
  Json::Value members(Json::objectValue);
  members[member] = value;
  return Reply::ok(members).frame();
}

}  // namespace

ORBISK_FUZZ_SEEDS(command_reply) {
  // Never started: only its reply documents are used.
  DeviceEmulator device("127.0.0.1");
  const CameraDevice camera(device);
  const UserSetStore sets({"Default", "Bright", "Dark"}, 1);
  Json::Value names(Json::arrayValue);
  for (const std::string& name : sets.groupNames()) names.append(name);
  Json::Value frameStartFailed(Json::objectValue);
  // Indexing a missing member creates it, so this also makes the acquisition_start object. The
  // target reads every frame twice, once naming that member, which is when this status counts.
  frameStartFailed["acquisition_start"]["err_status"] = false;
  frameStartFailed["err_msg"] = "T";
  Json::Value channel(Json::objectValue);
  channel["ip"] = "127.0.0.1";

  // The explicit 3 in three-bytes matters: without it the string constructor would stop at the
  // first zero byte and give an empty seed.
  return {
      {"camera-info", okFrame("camera_info", camera.cameraInfo())},
      {"intrinsics", Reply::ok(camera.intrinsics()).frame()},
      {"config-group-names", okFrame("available_config_names", names)},
      {"camera-config", okFrame("camera_config", sets.cameraConfig())},
      {"channel-opened", Reply::ok(channel).frame()},
      {"device-error", Reply::error("busy", 4098).frame()},
      {"unsupported-command", Reply::error("Unsupported command.", 2).frame()},
      {"channel-refused", Reply::error("refused", 2564).frame()},
      {"err-status-false", Reply::json(frameStartFailed).frame()},
      {"prefix-only", std::string(kReplyPrefix, 4)},
      {"three-bytes", std::string("\0\0\0", 3)},
      {"truncated-json", prefixed("{\"err_msg\":\"T")},
      {"array", prefixed("[1,2]")},
      {"err-msg-object", prefixed(R"({"err_msg":{"a":1}})")},
      {"err-code-text", prefixed(R"({"err_msg":"T","err_code":"4098"})")},
      {"err-status-text", prefixed(R"({"acquisition_start":{"err_status":"no"}})")},
      {"names-holding-an-object", prefixed(R"({"available_config_names":["a",{"b":1}]})")},
      {"trailing-text", prefixed(R"({"err_msg":"T"} trailing words)")},
      {"json-nested-too-deeply", prefixed(orbisk_fuzz::deeplyNestedJson())},
  };
}
