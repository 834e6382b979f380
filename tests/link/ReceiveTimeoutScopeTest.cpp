// The receive time-out that long device operations set for their duration.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "link/LinkTestSupport.h"
#include "link/ReceiveTimeoutScope.h"

namespace vantrel {
namespace {

int currentTimeout(ZmqClientImpl& client) {
  int ms = -2;
  EXPECT_TRUE(client.receiveTimeout(ms));
  return ms;
}

TEST(ReceiveTimeoutScopeTest, SetsForItsLifeAndRestoresTheDefaultOnEveryExit) {
  const auto device = linktest::startDevice();
  ASSERT_NE(device, nullptr);
  auto client = linktest::connectedClient(device->address());
  ASSERT_NE(client, nullptr);

  {
    ReceiveTimeoutScope scope(client, 100000);
    EXPECT_EQ(currentTimeout(*client), 100000);
  }
  EXPECT_EQ(currentTimeout(*client), 1000);

  // Leaving by an exception restores it too; so does a zero time-out, passed on as it is.
  try {
    ReceiveTimeoutScope scope(client, 0);
    EXPECT_EQ(currentTimeout(*client), 0);
    throw std::runtime_error("leave");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(currentTimeout(*client), 1000);

  client->disconnect();
}

TEST(ReceiveTimeoutScopeTest, ClientWithoutConnectionIsLeftAlone) {
  auto client = std::make_shared<ZmqClientImpl>();
  { ReceiveTimeoutScope scope(client, 5000); }
  int ms = 0;
  EXPECT_FALSE(client->receiveTimeout(ms));
  { ReceiveTimeoutScope scope(nullptr, 5000); }
}

}  // namespace
}  // namespace vantrel
