#pragma once

// The table from device model codes to display names, the model families that features test,
// and the compatibility tables through which a connect refuses devices this version no longer
// supports. Built once, read-only afterwards: no locking.

#include <map>
#include <string>

namespace vantrel {
namespace orbisk {

inline constexpr int kUnknownModelCode = 255;

// Code -> "Orbisk " + model name, in ascending code order.
const std::map<int, std::string>& modelNameTable();

// The display name of a code; "Orbisk " alone for a code not in the table.
std::string modelNameFromCode(int code);
// The first code (ascending) whose display name is a prefix of name; 255 when none is.
int modelCodeFromName(const std::string& name);
// name starts with the display name of code.
bool isModel(const std::string& name, int code);
bool startsWith(const std::string& text, const std::string& prefix);
bool isProfilerModel(int code);

bool isKrantelFamilyModel(const std::string& name);
bool isKrtDovraModel(const std::string& name);
bool isNimraMardoModel(const std::string& name);
bool isNimraMardoXsModel(const std::string& name);
bool isNimraVeltMardoModel(const std::string& name);
bool isZulModel(const std::string& name);

// True (and sdkVersion set) when the model table refuses this model and hardware version.
bool findMaxSdkVersion(const std::string& modelName, const std::string& hardwareVersion,
                       std::string& sdkVersion);
// True (and sdkVersion set) when the platform table refuses this camera platform.
bool findMaxSdkVersionForPlatform(int platform, std::string& sdkVersion);

}  // namespace orbisk
}  // namespace vantrel
