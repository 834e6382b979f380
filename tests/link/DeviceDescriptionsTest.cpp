/*
 * Checks how the JSON object that describes a device becomes a CameraInfo or a ProfilerInfo, and
 * how a ProfilerInfo is written back to JSON. The same object can be given to both parsers; the
 * model code decides which record is filled, and the other stays at its defaults. The convert
 * forms return an empty optional for a description they can't read, where the parse forms give a
 * default record. The ParseVersion tests cover the version scanner, with a regular expression as
 * the yardstick.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <regex>

#include "link/DeviceDescriptions.h"
#include "link/ModelTable.h"

namespace vantrel::orbisk {
namespace {

Json::Value parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream stream(text);
  // Expected, not asserted, because ASSERT_TRUE can't be used in a function that returns a value.
  // A typing error in a test's JSON then fails the test and doesn't pass unnoticed as a null
  // document.
  EXPECT_TRUE(Json::parseFromStream(builder, stream, &value, &errors)) << text << errors;
  return value;
}

// Compares with a freshly made record, so the tests needn't repeat what the defaults are.
bool isDefault(const CameraInfo& info) {
  const CameraInfo d;
  return info.model == d.model && info.serialNumber == d.serialNumber &&
         info.platform == d.platform && info.ipAddress == d.ipAddress &&
         info.subnetMask == d.subnetMask && info.port == d.port &&
         versionEquals(info.firmwareVersion, d.firmwareVersion);
}

bool isDefault(const ProfilerInfo& info) {
  const ProfilerInfo d;
  return info.model == d.model && info.serialNumber == d.serialNumber &&
         info.controllerSerialNumber == d.controllerSerialNumber && info.ipAddress == d.ipAddress &&
         info.subnetMask == d.subnetMask && info.port == d.port &&
         versionEquals(info.firmwareVersion, d.firmwareVersion);
}

TEST(DeviceDescriptions, CameraFromDiscoveryObject) {
  const Json::Value info = parse(R"({"model": 8, "orbiskId": "SN123", "camVersion": "V1.2.3",
      "version": "2.4.1", "ipAddress": "192.168.1.10", "netmask": "255.255.0.0",
      "ipStatusType": 2, "port": 5577, "serverPlatform": 4})");
  const CameraInfo camera = parseCameraInfo(info);
  EXPECT_EQ(camera.model, modelNameFromCode(8));
  EXPECT_EQ(camera.serialNumber, "SN123");
  // The leading V of "V1.2.3" is passed over; the scanner looks for the first place where three
  // numbers fit.
  EXPECT_EQ(camera.hardwareVersion.major, 1);
  EXPECT_EQ(camera.hardwareVersion.patch, 3);
  EXPECT_TRUE(versionEquals(camera.firmwareVersion, Version{2, 4, 1}));
  EXPECT_EQ(camera.ipAddress, "192.168.1.10");
  EXPECT_EQ(camera.subnetMask, "255.255.0.0");
  EXPECT_EQ(camera.ipStatusType, 2);
  EXPECT_EQ(camera.port, 5577);
  EXPECT_EQ(camera.platform, 4) << "serverPlatform taken as it is without isUbuntu18";
  EXPECT_TRUE(isDefault(parseProfilerInfo(info))) << "model 8 is a camera";
}

TEST(DeviceDescriptions, SkippedDescriptionsGiveDefaultRecords) {
  // An empty array counts as skipped, while [1, 2] in the next test is a failure. A description
  // with a model and an id is still skipped if the device is virtual, if cameraServiceStatus is 7
  // or if the model is 255.
  const char* texts[] = {
      "null",
      "{}",
      "[]",
      R"({"model": 8, "orbiskId": "A", "isVirtual": true})",
      R"({"model": 15, "orbiskId": "A", "isVirtual": true})",
      R"({"model": 8, "orbiskId": "A", "cameraServiceStatus": 7})",
      R"({"model": 255, "orbiskId": "A"})",
  };
  for (const char* text : texts) {
    const Json::Value info = parse(text);
    EXPECT_TRUE(isSkippedDevice(info)) << text;
    EXPECT_TRUE(isDefault(parseCameraInfo(info))) << text;
    EXPECT_TRUE(isDefault(parseProfilerInfo(info))) << text;
    // A skipped device gives an optional that holds a default record; the empty optional is kept
    // for failures.
    EXPECT_TRUE(convertCameraInfo(info).has_value()) << text << ": skipped is not a failure";
  }
}

TEST(DeviceDescriptions, UnconvertibleDescriptionsFailAsAWhole) {
  // One bad member is enough to reject the whole description, even beside a usable model: text or
  // an object in the wrong place, a negative port, or a version number that doesn't fit in 32
  // bits.
  const char* texts[] = {
      "42",
      R"("text")",
      "[1, 2]",
      R"({"model": "eight", "orbiskId": "A"})",
      R"({"model": 8, "orbiskId": {"a": 1}})",
      R"({"model": 8, "camVersion": {"major": 1}})",
      R"({"model": 8, "serverPlatform": "RK3399"})",
      R"({"model": 8, "isVirtual": "yes"})",
      R"({"model": 8, "cameraServiceStatus": "seven"})",
      R"({"model": 8, "port": -1})",
      R"({"model": 8, "version": "99999999999.1.1"})",
      R"({"model": 15, "camA": 5})",
      R"({"model": 15, "camA": {"detectorSn": [1]}})",
  };
  for (const char* text : texts) {
    const Json::Value info = parse(text);
    // One refusal is enough: a description concerns one kind of device, and the converter for the
    // other kind may pass over it, which counts as success.
    EXPECT_FALSE(convertCameraInfo(info).has_value() && convertProfilerInfo(info).has_value())
        << text;
    // The forgiving forms never throw and never hand out a half-filled record.
    EXPECT_NO_THROW({
      const CameraInfo camera = parseCameraInfo(info);
      const ProfilerInfo profiler = parseProfilerInfo(info);
      EXPECT_TRUE(isDefault(camera) || isDefault(profiler)) << text;
      if (!convertCameraInfo(info)) {
        // Ties the two forms together: where convert refuses, parse must give the default record.
        EXPECT_TRUE(isDefault(camera)) << text;
      }
      if (!convertProfilerInfo(info)) {
        EXPECT_TRUE(isDefault(profiler)) << text;
      }
    }) << text;
  }
}

TEST(DeviceDescriptions, DefaultsForMissingMembers) {
  const CameraInfo camera = parseCameraInfo(parse(R"({"model": 0, "port": 70000})"));
  EXPECT_EQ(camera.subnetMask, "255.255.255.0");
  EXPECT_EQ(camera.ipStatusType, 0);
  // 70000 - 65536 = 4464. That the port arrives at all also shows that an explicit model 0 is read
  // as a device, unlike {}, which is skipped.
  EXPECT_EQ(camera.port, 4464) << "port kept in 16 bits";
  EXPECT_EQ(camera.model, modelNameFromCode(0));
  EXPECT_TRUE(versionEquals(camera.hardwareVersion, Version{0, 0, 0}));
}

TEST(DeviceDescriptions, CameraPlatform) {
  struct Case {
    const char* json;
    int platform;
  };
  // With isUbuntu18 present, serverPlatform is text and is searched for a board name: RK3399 gives
  // 4, RK3588 gives 6 and Xavier gives 3. The search respects case, so "rk3399" finds nothing.
  // arm64, or isLinux with an unknown board, gives 2 on Ubuntu 18 and 1 otherwise; with neither of
  // them the result is 0. Without isUbuntu18, serverPlatform is itself the number.
  const Case cases[] = {
      {R"({"isUbuntu18": false, "serverPlatform": "RK3399"})", 4},
      {R"({"isUbuntu18": true, "serverPlatform": "board RK3588"})", 6},
      {R"({"isUbuntu18": true, "serverPlatform": "Jetson Xavier"})", 3},
      {R"({"isUbuntu18": true, "serverPlatform": "arm64"})", 2},
      {R"({"isUbuntu18": false, "serverPlatform": "arm64"})", 1},
      {R"({"isUbuntu18": false, "serverPlatform": "x86", "isLinux": true})", 1},
      {R"({"isUbuntu18": true, "serverPlatform": "x86", "isLinux": true})", 2},
      {R"({"isUbuntu18": false, "serverPlatform": "rk3399", "isLinux": true})", 1},
      {R"({"isUbuntu18": false, "serverPlatform": "x86"})", 0},
      {R"({"isUbuntu18": false})", 0},
      {R"({"serverPlatform": 6})", 6},
      {R"({})", 0},
  };
  for (const Case& c : cases) {
    Json::Value info = parse(c.json);
    // Model 8 makes the description one of a camera, so that parseCameraInfo fills the record.
    info["model"] = 8;
    EXPECT_EQ(parseCameraInfo(info).platform, c.platform) << c.json;
  }
}

TEST(DeviceDescriptions, ModelNameOverrides) {
  Json::Value camera = parse(R"({"model": 8, "modelName": "Custom"})");
  EXPECT_EQ(parseCameraInfo(camera).model, "Custom");
  // An empty modelName doesn't override the name from the table.
  camera["modelName"] = "";
  EXPECT_EQ(parseCameraInfo(camera).model, modelNameFromCode(8));

  // For a profiler the firmware version decides: modelName is ignored at 2.2.1 and taken at 2.2.2.
  // The camera above states no version and still takes its modelName.
  Json::Value profiler = parse(R"({"model": 15, "modelName": "Custom", "version": "2.2.1"})");
  EXPECT_EQ(parseProfilerInfo(profiler).model, modelNameFromCode(15))
      << "firmware 2.2.1 keeps the table name";
  profiler["version"] = "2.2.2";
  EXPECT_EQ(parseProfilerInfo(profiler).model, "Custom");
}

TEST(DeviceDescriptions, ProfilerFields) {
  const Json::Value info = parse(R"({"model": 15, "orbiskId": "P1", "camA": {"detectorSn": "D9"},
      "camVersion": "3.0.0", "version": "2.4.1", "ipAddress": "10.0.0.5", "port": 5577})");
  const ProfilerInfo profiler = parseProfilerInfo(info);
  EXPECT_EQ(profiler.model, modelNameFromCode(15));
  EXPECT_EQ(profiler.serialNumber, "P1");
  // The controller's serial number sits one level down, in the camA object.
  EXPECT_EQ(profiler.controllerSerialNumber, "D9");
  EXPECT_EQ(profiler.ipAddress, "10.0.0.5");
  EXPECT_TRUE(isDefault(parseCameraInfo(info))) << "model 15 is a profiler";
}

TEST(DeviceDescriptions, ProfilerJsonRoundTrip) {
  ProfilerInfo info;
  info.model = modelNameFromCode(24);
  info.serialNumber = "S";
  info.controllerSerialNumber = "C";
  info.hardwareVersion = {1, 2, 3};
  info.firmwareVersion = {2, 4, 1};
  info.ipAddress = "192.168.0.7";
  info.subnetMask = "255.0.0.0";
  info.ipStatusType = 1;
  info.port = 5577;

  const Json::Value json = profilerInfoToJson(info);
  // Nine fields were set above, and nine members come out.
  EXPECT_EQ(json.getMemberNames().size(), 9u);
  // JSON carries the model as its code, so the name has to be looked up in the table on the way
  // out and again on the way back.
  EXPECT_EQ(json["model"].asInt(), 24);
  EXPECT_EQ(json["camVersion"].asString(), "1.2.3");
  EXPECT_EQ(json["camA"]["detectorSn"].asString(), "C");

  const ProfilerInfo back = parseProfilerInfo(json);
  EXPECT_EQ(back.model, info.model);
  EXPECT_EQ(back.serialNumber, info.serialNumber);
  EXPECT_EQ(back.controllerSerialNumber, info.controllerSerialNumber);
  EXPECT_TRUE(versionEquals(back.hardwareVersion, info.hardwareVersion));
  EXPECT_EQ(back.subnetMask, info.subnetMask);
  EXPECT_EQ(back.ipStatusType, 1);
  EXPECT_EQ(back.port, 5577);
}

TEST(DeviceDescriptions, ProfilerJsonOfNamesThatDoNotMapBack) {
  ProfilerInfo info;
  info.model = modelNameFromCode(21);
  // Looking up the name of code 21 gives 19, so the code itself doesn't survive the round trip,
  // and the next check compares with the name of 19.
  EXPECT_EQ(profilerInfoToJson(info)["model"].asInt(), 19);
  EXPECT_EQ(parseProfilerInfo(profilerInfoToJson(info)).model, modelNameFromCode(19));

  info.model = "Something else";
  // A name outside the table is written as 255, a code that parsing skips, so the way back ends in
  // a default record.
  EXPECT_EQ(profilerInfoToJson(info)["model"].asInt(), 255);
  EXPECT_TRUE(isDefault(parseProfilerInfo(profilerInfoToJson(info))));
}

TEST(ParseVersion, Cases) {
  struct Case {
    const char* text;
    Version expected;
  };
  // A separator may be any character except a line break, even a digit: "12345" reads as 1, 3, 5
  // with 2 and 4 as separators. In "1\n2.3.4" the line break can't separate, so the match starts
  // at 2. In "x 3..4.5.6" the 3 is followed by two dots where one is allowed, so the match starts
  // at 4.
  const Case cases[] = {
      {"V2.4.1", {2, 4, 1}},
      {"2-4-1", {2, 4, 1}},
      {"2.4", {0, 0, 0}},
      {"1.2.3.4", {1, 2, 3}},
      {"", {0, 0, 0}},
      {"12345", {1, 3, 5}},
      {"10.20.30", {10, 20, 30}},
      {"a1b2c3", {1, 2, 3}},
      {"1\n2.3.4", {2, 3, 4}},
      {"x 3..4.5.6", {4, 5, 6}},
      {"2147483647.0.1", {2147483647, 0, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(versionEquals(parseVersion(c.text), c.expected)) << c.text;
  }
  // One above the largest signed 32-bit value: parseVersion falls back to zeros, while
  // parseVersionChecked returns an empty optional.
  EXPECT_TRUE(versionEquals(parseVersion("2147483648.0.1"), Version{0, 0, 0}));
  EXPECT_FALSE(parseVersionChecked("2147483648.0.1").has_value());
}

// The scanner must find exactly what the ECMAScript expression finds.
TEST(ParseVersion, AgreesWithTheRegularExpression) {
  // The dots are not escaped, so they match digits too but no line break. The alphabet below
  // covers the cases that differ: digits, the dot, another character and a newline.
  const std::regex pattern("(\\d+).(\\d+).(\\d+)", std::regex::ECMAScript);
  const char alphabet[] = {'1', '2', '.', 'x', '\n', '0'};
  // Every text of up to 6 characters over a small alphabet.
  for (int length = 0; length <= 6; ++length) {
    // Ends as 6 to the power of length, the number of texts of that length; lengths 0 to 6
    // together make 55,987 texts.
    int total = 1;
    for (int i = 0; i < length; ++i) total *= 6;
    for (int n = 0; n < total; ++n) {
      std::string text;
      // Reads n as a number in base 6, lowest digit first. With length 2, n = 8 gives 8 % 6 = 2,
      // the dot, then 8 / 6 = 1, the '2', so the text is ".2".
      for (int i = 0, v = n; i < length; ++i, v /= 6) text += alphabet[v % 6];
      std::smatch match;
      // Stays at its default when the expression finds nothing, and parseVersion must give the
      // same then.
      Version expected;
      if (std::regex_search(text, match, pattern)) {
        // stoi can't overflow here: three numbers and two separators take at least five of the six
        // characters, so a number has two digits at most.
        expected = {std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3])};
      }
      ASSERT_TRUE(versionEquals(parseVersion(text), expected)) << "[" << text << "]";
    }
  }
}

TEST(ParseVersion, LongTextDoesNotExhaustTheStack) {
  // The first number takes as many digits as it can and leaves four for the rest: 199,996 sevens,
  // then separator, digit, separator, digit. A matcher that recursed for each character could run
  // out of stack on a text this long.
  const std::string digits(200000, '7');
  const Version version = parseVersion("v" + digits);
  // The leftmost match splits the run; its first number does not fit in 32 bits.
  EXPECT_TRUE(versionEquals(version, Version{0, 0, 0}));
  // Here the search has to move past 100,000 characters before a match can start.
  EXPECT_TRUE(versionEquals(parseVersion(std::string(100000, 'x') + "1.2.3"), Version{1, 2, 3}));
}

}  // namespace
}  // namespace vantrel::orbisk
