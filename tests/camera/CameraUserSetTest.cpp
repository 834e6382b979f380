// The user-set manager and current user set as an application reaches them: through a
// connected Camera.
#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

#include "CameraTestSupport.h"

namespace vantrel {
namespace orbisk {
namespace {

using cameratest::Bench;
using orbisk_emulator::Reply;

TEST(CameraUserSetTest, ManagerOfAConnectedCameraTalksToItsDevice) {
  Bench bench;
  ASSERT_TRUE(bench.started);
  bench.device.setHandler("GetConfigGroup", [](const Json::Value&, const std::string&) {
    Json::Value members;
    members["available_config_names"].append("Default");
    members["available_config_names"].append("Bright");
    return Reply::ok(members);
  });
  bench.device.setHandler("SetConfigGroup",
                          [](const Json::Value&, const std::string&) { return Reply::ok(); });

  std::vector<std::string> names;
  EXPECT_EQ(bench.camera.userSetManager().getAllUserSetNames(names).code,
            ErrorStatus::STATUS_INVALID_DEVICE)
      << "nothing is sent before the camera connects";

  ASSERT_EQ(bench.connect().code, 0);
  ASSERT_EQ(bench.camera.userSetManager().getAllUserSetNames(names).code, 0);
  EXPECT_EQ(names, (std::vector<std::string>{"Default", "Bright"}));

  bench.device.clearRequests();
  ASSERT_EQ(bench.camera.userSetManager().selectUserSet("Bright").code, 0);
  bool selected = false;
  for (const auto& request : bench.device.requests()) {
    if (request.cmd == "SetConfigGroup" && request.json["config_name"].asString() == "Bright") {
      selected = true;
    }
  }
  EXPECT_TRUE(selected);

  // A copy of the camera handle shares the connection, so its disconnect ends the manager's too.
  Camera copy = bench.camera;
  copy.disconnect();
  const ErrorStatus status = bench.camera.userSetManager().getAllUserSetNames(names);
  EXPECT_EQ(status.code, ErrorStatus::STATUS_INVALID_DEVICE);
  EXPECT_EQ(status.message, "Invalid device. Please use connect() to connect to a device.");
}

}  // namespace
}  // namespace orbisk
}  // namespace vantrel
