// User-set files: the text of a file read and checked as loadFromFile does, then the request
// that sends an accepted document to the device, and the selected group's name in it.

#include <json/writer.h>

#include "FuzzSupport.h"
#include "link/ProtocolVocabulary.h"
#include "parameters/UserSetFile.h"
#include "parameters/UserSetReplies.h"

using namespace vantrel::orbisk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Larger files are refused before they are read.
  if (size > kMaxUserSetFileBytes) return 0;
  Json::Value document;
  if (parseUserSetFileText(orbisk_fuzz::inputBytes(data, size), document).code !=
      ErrorStatus::STATUS_SUCCESS) {
    return 0;
  }
  std::string name;
  guardReplyHandling([&]() { return currentGroupName(document, name); });
  Json::Value request = commandRequest(vocab::kCmdSetCameraConfig);
  request[vocab::kCameraConfig] = document;
  Json::writeString(Json::StreamWriterBuilder(), request);
  return 0;
}
