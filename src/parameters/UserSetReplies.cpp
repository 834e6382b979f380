/*
 * Extracts user-set names from JSON replies, testing the type of each member before converting it.
 * A missing member counts as an empty answer with success, whereas a member of the wrong type ends
 * the read with a malformedReply status that names it.
 */
#include "parameters/UserSetReplies.h"

#include "link/ProtocolVocabulary.h"

namespace vantrel {
namespace orbisk {

// A whole number outside the int range, such as 3000000000, also gives 0, because isInt refuses it
// before asInt could throw.
int integerOrZero(const Json::Value& value) { return value.isInt() ? value.asInt() : 0; }

ErrorStatus currentGroupName(const Json::Value& cameraConfig, std::string& name) {
  if (!cameraConfig.isNull() && !cameraConfig.isObject()) {
    return malformedReply(std::string(vocab::kCameraConfig) + " is not an object.");
  }
  const Json::Value& index = memberOf(cameraConfig, vocab::kCurrentIdx);
  const Json::Value& configs = memberOf(cameraConfig, vocab::kConfigs);
  if (!index.isNull() && !index.isInt()) {
    return malformedReply(std::string(vocab::kCurrentIdx) + " is not an integer.");
  }
  if (!configs.isNull() && !configs.isArray()) {
    return malformedReply(std::string(vocab::kConfigs) + " is not an array.");
  }
  // A missing index selects the first group. With two groups, index 1 selects the second, while 2
  // or -1 selects `null` and so ends in an empty name with success. The sign is tested before the
  // cast, which would turn a negative index into a large unsigned one.
  const int position = index.isNull() ? 0 : index.asInt();
  static const Json::Value null;
  const Json::Value& group = (position >= 0 && configs.isArray() &&
                              static_cast<Json::ArrayIndex>(position) < configs.size())
                                 ? configs[static_cast<Json::ArrayIndex>(position)]
                                 : null;
  if (!group.isNull() && !group.isObject()) {
    return malformedReply("A user set in " + std::string(vocab::kConfigs) + " is not an object.");
  }
  const Json::Value& objectName = memberOf(group, vocab::kObjectName);
  if (!objectName.isNull() && !objectName.isString()) {
    return malformedReply(std::string(vocab::kObjectName) + " is not a string.");
  }
  name = objectName.asString();
  return ErrorStatus();
}

ErrorStatus configGroupNames(const Json::Value& reply, std::vector<std::string>& names) {
  const Json::Value& available = memberOf(reply, vocab::kAvailableConfigNames);
  if (available.isNull()) return ErrorStatus();
  if (!available.isArray()) {
    return malformedReply(std::string(vocab::kAvailableConfigNames) + " is not an array.");
  }
  for (const Json::Value& element : available) {
    // Arrays and objects are refused because asString throws on them; numbers and booleans become
    // their text, and null becomes an empty name.
    if (element.isArray() || element.isObject()) {
      return malformedReply("An element of " + std::string(vocab::kAvailableConfigNames) +
                            " is not a name.");
    }
    names.push_back(element.asString());
  }
  return ErrorStatus();
}

}  // namespace orbisk
}  // namespace vantrel
