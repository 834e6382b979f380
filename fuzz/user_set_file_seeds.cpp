// Seeds of user_set_file: the emulated device's configuration document as a save writes it,
// and the files the user-set tests refuse.

#include <json/writer.h>

#include "SeedRegistry.h"
#include "emulator/UserSetStore.h"

// Gives the user-set file parser one document saved by the emulated store, the same text behind a
// comment line, and short handwritten documents that each break one expectation.
ORBISK_FUZZ_SEEDS(user_set_file) {
  orbisk_emulator::UserSetStore sets({"Default", "Bright", "Dark"}, 2);
  Json::Value values(Json::objectValue);
  // 12.5 and 3 put both a fractional and an integer number into the saved text.
  values["exposure_time"] = 12.5;
  values["gain"] = 3;
  sets.setGroupValues(2, values);
  sets.setConfigMember("device_private", "kept as it is");
  const std::string saved = Json::writeString(Json::StreamWriterBuilder(), sets.cameraConfig());
  // Three configs have indices 0 to 2, so 3 is the first one past the end. In index-text the value
  // would fit, and only its type is wrong.
  return {
      {"saved", saved},
      {"with-comment", "// saved by hand\n" + saved},
      {"index-past-the-end", R"({"current_idx":3,"configs":[{},{},{}]})"},
      {"negative-index", R"({"current_idx":-1,"configs":[{}]})"},
      {"index-text", R"({"current_idx":"0","configs":[{}]})"},
      {"configs-object", R"({"current_idx":0,"configs":{"a":1}})"},
      {"object-name-number", R"({"current_idx":0,"configs":[{"objectName":5}]})"},
      {"unfinished", R"({"current_idx":0,"configs":[)"},
      {"empty", ""},
      {"json-nested-too-deeply", orbisk_fuzz::deeplyNestedJson()},
  };
}
