// Which discovery replies become camera or profiler descriptions.

#include <gtest/gtest.h>

#include <string>

#include "link/DeviceDiscovery.h"

namespace vantrel {
namespace orbisk {
namespace {

// Feeds prepared reply texts straight to the two functions that turn a reply into a camera or a
// profiler description, with no network or worker involved. A table runs each reply through both
// functions, and the remaining tests look at parse failures and at the members carried over. This
// address stands for the sender of the datagram, which takes the place of an address the
// description lacks.
constexpr char kSender[] = "127.0.2.77";

// A row may be accepted by one function or by neither. The address is compared only for an
// accepted description, so rejected rows leave it empty.
struct Case {
  const char* name;
  const char* reply;
  bool camera;          // accepted by cameraInfoFromReply
  bool profiler;        // accepted by profilerInfoFromReply
  const char* address;  // the address of the accepted description
};

const Case kCases[] = {
    {"camera", R"({"orbiskId":"C1","model":8,"ipAddress":"127.0.2.10"})", true, false,
     "127.0.2.10"},
    {"profiler", R"({"orbiskId":"P1","model":15,"ipAddress":"127.0.2.11"})", false, true,
     "127.0.2.11"},
    {"camera without address takes the sender's", R"({"orbiskId":"C2","model":8})", true, false,
     kSender},
    {"profiler without address takes the sender's",
     R"({"orbiskId":"P2","model":15,"ipAddress":""})", false, true, kSender},
    {"camera on an invalid address", R"({"orbiskId":"C3","model":8,"ipAddress":"10.0.0.255"})",
     false, false, ""},
    {"profiler keeps its own address even when invalid",
     R"({"orbiskId":"P3","model":15,"ipAddress":"192.168.300.4"})", false, true, "192.168.300.4"},
    {"camera on another subnet is kept", R"({"orbiskId":"C4","model":8,"ipAddress":"10.9.8.7"})",
     true, false, "10.9.8.7"},
    {"virtual device", R"({"orbiskId":"C5","model":8,"isVirtual":true})", false, false, ""},
    {"unknown model", R"({"orbiskId":"C6","model":255})", false, false, ""},
    {"stopped camera service", R"({"orbiskId":"C7","model":8,"cameraServiceStatus":7})", false,
     false, ""},
    {"empty serial number", R"({"orbiskId":"","model":8})", false, false, ""},
    {"no serial number", R"({"model":15})", false, false, ""},
    {"unconvertible member", R"({"orbiskId":"C8","model":"eight"})", false, false, ""},
    {"not an object", R"([1,2])", false, false, ""},
    {"not JSON", "find_camera", false, false, ""},
};

TEST(DiscoveryReply, AcceptsOnlyUsableDescriptionsOfItsKind) {
  for (const Case& c : kCases) {
    const DiscoveryReply reply{kSender, c.reply};
    // Starting from true shows that a refusal really clears the flag.
    bool ok = true;
    const CameraInfo camera = cameraInfoFromReply(reply, ok);
    EXPECT_EQ(ok, c.camera) << c.name;
    if (c.camera) {
      EXPECT_EQ(camera.ipAddress, c.address) << c.name;
    }
    if (!ok) {
      // A refused reply gives back an empty description, not one filled up to the point of
      // failure.
      EXPECT_TRUE(camera.serialNumber.empty() && camera.ipAddress.empty()) << c.name;
    }

    // Set again because the camera call may have cleared it, and the profiler's verdict must stand
    // on its own.
    ok = true;
    const ProfilerInfo profiler = profilerInfoFromReply(reply, ok);
    EXPECT_EQ(ok, c.profiler) << c.name;
    if (c.profiler) {
      EXPECT_EQ(profiler.ipAddress, c.address) << c.name;
    }
    if (!ok) {
      EXPECT_TRUE(profiler.serialNumber.empty() && profiler.ipAddress.empty()) << c.name;
    }
  }
}

TEST(DiscoveryReply, ParseFailureIsReportedOnStandardOutput) {
  testing::internal::CaptureStdout();
  bool ok = true;
  // The text breaks off after the colon, so the value is missing and the object is never closed.
  const Json::Value value = parseJsonText("{\"orbiskId\":", ok);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ok);
  EXPECT_TRUE(value.isNull());
  // Searching backwards from position 0 can match only at the very start, which makes this a test
  // for the prefix. The parser's own wording after it is left open.
  EXPECT_EQ(printed.rfind("The following error was encountered when parsing the response from "
                          "the device: ",
                          0),
            0u)
      << printed;
  EXPECT_EQ(printed.back(), '\n');
}

TEST(DiscoveryReply, DescriptionNestedTooDeeplyIsAParseFailure) {
  // The JSON parser refuses more than 1000 levels by throwing; a datagram of 2048 bytes holds
  // 1020.
  const DiscoveryReply reply{kSender, std::string(1020, '[') + std::string(1020, ']')};
  testing::internal::CaptureStdout();
  bool cameraOk = true;
  bool profilerOk = true;
  // The parser's exception has to be caught inside the function and turned into a false flag,
  // because a caller on the worker thread could not let it escape.
  EXPECT_NO_THROW(cameraInfoFromReply(reply, cameraOk));
  EXPECT_NO_THROW(profilerInfoFromReply(reply, profilerOk));
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(cameraOk);
  EXPECT_FALSE(profilerOk);
  EXPECT_EQ(printed.rfind("The following error was encountered when parsing the response from "
                          "the device: ",
                          0),
            0u)
      << printed;
}

TEST(DiscoveryReply, AcceptedCameraCarriesTheDescription) {
  // Starts as false here, so that acceptance has to set the flag and not merely leave it alone.
  bool ok = false;
  const CameraInfo camera = cameraInfoFromReply(
      {kSender, R"({"orbiskId":"C9","model":8,"version":"2.4.0","netmask":"255.255.0.0"})"}, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(camera.serialNumber, "C9");
  // The version text is split into numbers: "2.4.0" has the minor part 4.
  EXPECT_EQ(camera.firmwareVersion.minor, 4);
  EXPECT_EQ(camera.subnetMask, "255.255.0.0");
  // The reply names no address, so the sender's is filled in.
  EXPECT_EQ(camera.ipAddress, kSender);
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
