// Copies and assignments of the legacy device objects share one implementation: nothing is
// freed twice, the source keeps working, and the connection lives as long as an object uses it.

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "legacy/LegacyTestSupport.h"
#include "orbisk/legacy.h"

namespace vantrel {
namespace api {
namespace {

using namespace legacy_test;

template <typename Device>
void checkSharing(LegacyDeviceProfile profile) {
  auto emulated = startDevice(profile);
  ASSERT_TRUE(emulated);
  OrbiskDeviceInfo info;

  auto original = std::make_unique<Device>();
  ASSERT_EQ(original->connect("127.0.0.1", emulated->port(), kConnectTimeoutMs).code, 0);

  // Copy construction shares the connection; the source keeps working.
  Device copy(*original);
  EXPECT_EQ(copy.getDeviceInfo(info).code, 0);
  EXPECT_EQ(original->getDeviceInfo(info).code, 0);

  // Assignment: the target drops its own (unconnected) implementation and drives the source's.
  Device assigned;
  EXPECT_EQ(assigned.getDeviceInfo(info).code, -1);
  assigned = *original;
  EXPECT_EQ(assigned.getDeviceInfo(info).code, 0);
  EXPECT_EQ(info.id, profile.serial);

  // Self-assignment, also through a reference the compiler cannot see through.
  Device& alias = assigned;
  assigned = alias;
  EXPECT_EQ(assigned.getDeviceInfo(info).code, 0);

  // Destroying the original leaves the shared connection to the others.
  original.reset();
  EXPECT_EQ(copy.getDeviceInfo(info).code, 0);
  EXPECT_EQ(assigned.getDeviceInfo(info).code, 0);

  // A disconnect through one object is seen by every object that shares it.
  copy.disconnect();
  EXPECT_EQ(assigned.getDeviceInfo(info).code, -1);

  // Moving copies (there is no move of its own): both stay usable.
  Device moved(std::move(copy));
  EXPECT_EQ(moved.getDeviceInfo(info).code, -1);
  EXPECT_EQ(copy.getDeviceInfo(info).code, -1);
  ASSERT_EQ(moved.connect("127.0.0.1", emulated->port(), kConnectTimeoutMs).code, 0);
  EXPECT_EQ(copy.getDeviceInfo(info).code, 0);

  // Re-pointing an object lets go of what it drove before.
  Device other;
  copy = other;
  EXPECT_EQ(copy.getDeviceInfo(info).code, -1);
  EXPECT_EQ(moved.getDeviceInfo(info).code, 0);
}

TEST(LegacyDeviceOwnershipTest, CameraObjectsShareOneImplementation) {
  checkSharing<OrbiskDevice>(LegacyDeviceProfile());
}

TEST(LegacyDeviceOwnershipTest, ProfilerObjectsShareOneImplementation) {
  checkSharing<zervapi::OrbiskDevice>(LegacyDeviceProfile::profiler());
}

TEST(LegacyDeviceOwnershipTest, ObjectsInContainersSurviveReallocation) {
  auto emulated = startDevice();
  ASSERT_TRUE(emulated);
  std::vector<OrbiskDevice> cameras(1);
  ASSERT_EQ(cameras[0].connect("127.0.0.1", emulated->port(), kConnectTimeoutMs).code, 0);
  for (int i = 0; i < 20; ++i) cameras.push_back(cameras[0]);
  OrbiskDeviceInfo info;
  for (OrbiskDevice& camera : cameras) EXPECT_EQ(camera.getDeviceInfo(info).code, 0);
  cameras.erase(cameras.begin());
  EXPECT_EQ(cameras.back().getDeviceInfo(info).code, 0);
}

}  // namespace
}  // namespace api
}  // namespace vantrel
