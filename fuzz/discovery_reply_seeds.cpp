// Seeds of discovery_reply: the emulator's description of a camera and of a profiler, and the
// unusable or malformed descriptions the discovery tests use.

#include <json/writer.h>

#include "SeedRegistry.h"
#include "emulator/DeviceEmulator.h"

using orbisk_emulator::DeviceEmulator;

namespace {

std::string text(const Json::Value& value) {
  return Json::writeString(Json::StreamWriterBuilder(), value);
}

}  // namespace

ORBISK_FUZZ_SEEDS(discovery_reply) {
  const Json::Value camera = DeviceEmulator::defaultCameraInfo("192.168.1.20");
  Json::Value profiler = camera;
  profiler["model"] = 15;
  profiler["camA"]["detectorSn"] = "CTL0001";
  profiler["modelName"] = "custom name";
  Json::Value ubuntu = camera;
  ubuntu["isUbuntu18"] = true;
  ubuntu["serverPlatform"] = "Xavier arm";
  Json::Value numericPlatform = camera;
  numericPlatform.removeMember("isUbuntu18");
  numericPlatform["serverPlatform"] = 6;

  return {
      {"camera", text(camera)},
      {"profiler", text(profiler)},
      {"camera-on-ubuntu", text(ubuntu)},
      {"numeric-platform", text(numericPlatform)},
      {"no-address", R"({"orbiskId":"C2","model":8})"},
      {"invalid-address", R"({"orbiskId":"C3","model":8,"ipAddress":"10.0.0.255"})"},
      {"virtual-device", R"({"orbiskId":"C5","model":8,"isVirtual":true})"},
      {"stopped-service", R"({"orbiskId":"C7","model":8,"cameraServiceStatus":7})"},
      {"port-beyond-16-bits", R"({"orbiskId":"C9","model":8,"port":70000})"},
      {"version-beyond-32-bits", R"({"orbiskId":"C9","model":8,"version":"99999999999.1.1"})"},
      {"unconvertible-member", R"({"orbiskId":"C8","model":"eight"})"},
      {"not-an-object", "[1,2]"},
      {"not-json", "find_camera"},
      // A datagram fits 2048 bytes, deep enough for the parser's nesting limit.
      {"json-nested-too-deeply", orbisk_fuzz::deeplyNestedJson(1020)},
  };
}
