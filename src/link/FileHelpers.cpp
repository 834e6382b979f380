#include "link/FileHelpers.h"

#include <json/writer.h>

#include <exception>
#include <fstream>
#include <iterator>
#include <memory>

#include "link/JsonDocument.h"

namespace vantrel {
namespace orbisk {
namespace {

std::string scalarText(const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue:
      return std::string();
    case Json::stringValue:
      return value.asString();
    case Json::booleanValue:
      return value.asBool() ? "true" : "false";
    default: {
      // Numbers in the JSON library's own number text; arrays and objects (never expected
      // here) as compact JSON rather than failing.
      Json::StreamWriterBuilder builder;
      builder["indentation"] = "";
      return Json::writeString(builder, value);
    }
  }
}

// A file stream only reports write errors such as a full disk once its buffer reaches the
// file, so the result is taken after closing.
bool closeAndCheck(std::ofstream& stream) {
  stream.flush();
  const bool good = stream.good();
  stream.close();
  return good && !stream.fail();
}

std::string upperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

bool readJsonFile(Json::Value& value, const std::string& path) {
  value = Json::Value();
  std::string text;
  if (!readFileText(path, text)) return false;
  parseJsonFileText(text, value);
  return true;
}

bool readFileText(const std::string& path, std::string& text) {
  std::ifstream stream(path);
  if (!stream.is_open()) return false;
  try {
    // libstdc++ throws from the stream buffer on a read error (a directory, an I/O error).
    text.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    return false;
  }
  return !stream.bad();
}

bool parseJsonFileText(const std::string& text, Json::Value& value) {
  value = Json::Value();
  return parseWholeJsonDocument(text, value);
}

bool readCompleteJsonFile(Json::Value& value, const std::string& path) {
  value = Json::Value();
  std::string text;
  if (readFileText(path, text) && parseJsonFileText(text, value)) return true;
  value = Json::Value();
  return false;
}

bool writeJsonFile(const Json::Value& value, const std::string& path) {
  std::ofstream stream(path, std::ios::out | std::ios::trunc);
  if (!stream.is_open()) return false;
  Json::StreamWriterBuilder builder;
  std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
  writer->write(value, &stream);
  return closeAndCheck(stream);
}

bool writeKeyValueFile(const Json::Value& object, const std::string& path) {
  std::ofstream stream(path, std::ios::out | std::ios::trunc);
  if (!stream.is_open()) return false;
  if (object.isObject()) {
    for (const std::string& name : object.getMemberNames()) {
      stream << name << "=" << scalarText(object[name]) << "\n";
    }
  }
  return closeAndCheck(stream);
}

bool endsWithIgnoreCase(const std::string& text, const std::string& suffix) {
  if (suffix.size() > text.size()) return false;
  return upperAscii(text.substr(text.size() - suffix.size())) == upperAscii(suffix);
}

std::string withSuffix(const std::string& path, const std::string& suffix) {
  return endsWithIgnoreCase(path, suffix) ? path : path + suffix;
}

}  // namespace orbisk
}  // namespace vantrel
