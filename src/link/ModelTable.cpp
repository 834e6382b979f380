/*
 * Turns device model codes and names into each other, sorts names into families, and looks up SDK
 * versions for models and platforms. The path from name to code and each family test rest on the
 * same prefix comparison against the display names built at load, so the spelling and order of the
 * rows decide the results. The two compatibility tables are parsed from built-in JSON on first use
 * and keyed by the code written as decimal text.
 */
#include "link/ModelTable.h"

#include <json/json.h>

#include <initializer_list>

#include "link/JsonDocument.h"

namespace vantrel {
namespace orbisk {
namespace {

constexpr char kProductPrefix[] = "Orbisk ";

std::map<int, std::string> buildModelNameTable() {
  // Codes have gaps, so they are stored beside the names instead of serving as an array index.
  // Matching is case-sensitive: "Dovra" (1) and "DOVRA" (9) are separate models.
  static const std::pair<int, const char*> rows[] = {
      {0, "Velt M"},
      {1, "Dovra"},
      {2, "NIMRA"},
      {3, "MARDO XS"},
      {4, "Krantel L"},
      {5, "Mardo L Enhanced"},
      {6, "ZERV-4180A"},
      {7, "Mardo M Enhanced"},
      {8, "ZUL-260"},
      {9, "DOVRA"},
      {10, "KRT S"},
      {11, "KRT L"},
      {12, "MARDO S"},
      {13, "MARDO M"},
      {14, "VELT M"},
      {15, "ZERV-4100C"},
      {16, "ZERV-4180"},
      {17, "ZERV-4130"},
      {18, "ZERV-4400"},
      {19, "ZERV-3630"},
      {20, "ZERV-3680"},
      {21, "ZERV-36300"},
      {22, "ZERV-3600C"},
      {23, "KRT XL"},
      {24, "ZERV-36150"},
      {25, "ZERV-3615"},
      {96, "Fendar"},
      {97, "QT-K22"},
      {99, "NIMRA ULTRA"},
      {100, "Velt S"},
      {104, "Krantel L Enhanced"},
      {105, "Mardo Max"},
      {107, "Mardo S Enhanced"},
      {255, "Unknown"},
  };
  std::map<int, std::string> table;
  // emplace keeps the first row of a repeated code and drops later ones. The std::string is needed
  // because two C strings cannot be joined with +.
  for (const auto& row : rows) table.emplace(row.first, std::string(kProductPrefix) + row.second);
  return table;
}

// Built at library load, before any exported function can run.
const std::map<int, std::string> gModelNameTable = buildModelNameTable();

// Pass codes from the table only: for another code isModel compares with the bare "Orbisk ", which
// every name in the table starts with.
bool isAnyModel(const std::string& name, std::initializer_list<int> codes) {
  for (int code : codes) {
    if (isModel(name, code)) return true;
  }
  return false;
}

Json::Value parseBuiltInTable(const char* text) {
  Json::Value value;
  // The parse result is not checked here; the lookups test isObject() before they use the value.
  parseJsonDocument(text, value);
  return value;
}

const Json::Value& modelCompatibilityTable() {
  // A local static is built on the first call, once even when threads race. The outer key is a
  // model code, the inner one a hardware version.
  static const Json::Value table = parseBuiltInTable(R"({"6":{"5.0.0":"2.2.0"}})");
  return table;
}

const Json::Value& platformCompatibilityTable() {
  static const Json::Value table = parseBuiltInTable(R"({"1":"2.3.4"})");
  return table;
}

}  // namespace

const std::map<int, std::string>& modelNameTable() { return gModelNameTable; }

std::string modelNameFromCode(int code) {
  auto it = gModelNameTable.find(code);
  // Code 26, for example, has no row and yields the prefix with its trailing space.
  if (it == gModelNameTable.end()) return kProductPrefix;
  return it->second;
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}

int modelCodeFromName(const std::string& name) {
  // Order decides when several names fit: "Orbisk ZERV-4180A" also starts with the name of code
  // 16, but code 6 is met first and returned.
  for (const auto& entry : gModelNameTable) {
    if (startsWith(name, entry.second)) return entry.first;
  }
  return kUnknownModelCode;
}

bool isModel(const std::string& name, int code) {
  return startsWith(name, modelNameFromCode(code));
}

bool isProfilerModel(int code) {
  // Code 23 is left out of the range because its row is a KRT model; the codes accepted here are
  // those of the ZERV rows.
  return code == 6 || (code >= 15 && code <= 22) || code == 24 || code == 25;
}

bool isKrantelFamilyModel(const std::string& name) {
  return isAnyModel(name, {10, 11, 9, 23, 4, 104});
}
bool isKrtDovraModel(const std::string& name) { return isAnyModel(name, {10, 11, 9, 23}); }
bool isNimraMardoModel(const std::string& name) { return isAnyModel(name, {2, 13, 12}); }
bool isNimraMardoXsModel(const std::string& name) { return isAnyModel(name, {2, 13, 12, 3}); }
bool isNimraVeltMardoModel(const std::string& name) {
  // 7 and 107 need their own entries: their names are written "Mardo", which the upper-case
  // "MARDO" of 12 and 13 does not match.
  return isAnyModel(name, {2, 13, 12, 3, 0, 100, 14, 107, 7});
}
bool isZulModel(const std::string& name) { return isAnyModel(name, {8}); }

bool findMaxSdkVersion(const std::string& modelName, const std::string& hardwareVersion,
                       std::string& sdkVersion) {
  const Json::Value& table = modelCompatibilityTable();
  const std::string code = std::to_string(modelCodeFromName(modelName));
  if (!table.isObject() || !table.isMember(code)) return false;
  const Json::Value& versions = table[code];
  if (!versions.isObject() || !versions.isMember(hardwareVersion)) return false;
  // Written only on success, so a caller's string is unchanged after false. "Orbisk ZERV-4180A"
  // with "5.0.0" gives code "6" and then "2.2.0"; any other hardware version gives false.
  sdkVersion = versions[hardwareVersion].asString();
  return true;
}

bool findMaxSdkVersionForPlatform(int platform, std::string& sdkVersion) {
  const Json::Value& table = platformCompatibilityTable();
  const std::string code = std::to_string(platform);
  // Platform 1 finds key "1" and yields "2.3.4"; every other number returns false.
  if (!table.isObject() || !table.isMember(code)) return false;
  sdkVersion = table[code].asString();
  return true;
}

}  // namespace orbisk
}  // namespace vantrel
