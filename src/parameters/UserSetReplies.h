#pragma once

// Reading the device's replies to the user-set commands without trusting their shape: members
// of unexpected JSON types become a -15 status instead of an exception.
//
// Thread safety: stateless; any thread may call these.

#include <json/value.h>

#include <exception>
#include <string>
#include <vector>

// commandRequest, memberOf and malformedReply, which the readers here and their callers use,
// live with the command path.
#include "link/CommandPath.h"
#include "link/StatusMessages.h"
#include "orbisk/Common.h"

namespace vantrel {
namespace orbisk {

// The value as a 32-bit integer when it is one; 0 for null or any other type.
int integerOrZero(const Json::Value& value);

// Runs `body`; an exception thrown while a reply is read becomes malformedReply.
template <typename Body>
ErrorStatus guardReplyHandling(Body body) {
  try {
    return body();
  } catch (const std::exception& error) {
    return malformedReply(error.what());
  }
}

// The "objectName" of element "current_idx" of "configs" in a camera_config document. Missing
// members read as null and give an empty name; members of other types give -15.
ErrorStatus currentGroupName(const Json::Value& cameraConfig, std::string& name);

// The elements of "available_config_names" as texts, appended to `names`. A missing array gives
// none; a member that is not an array, or an element that is an array or object, gives -15.
ErrorStatus configGroupNames(const Json::Value& reply, std::vector<std::string>& names);

}  // namespace orbisk
}  // namespace vantrel
