#include <gtest/gtest.h>

#include <sstream>

#include "link/HostNetwork.h"

using vantrel::InterfaceAddress;
using vantrel::listInterfaceAddresses;
using vantrel::selectHostEthernetAddress;

namespace {

const std::string kNone =
    "Failed to obtain the IP address of the computer Ethernet port connected to the device. "
    "Please check if the corresponding Ethernet interface card is enabled.\n";
const std::string kSeveral =
    "Failed to obtain the IP address of the computer Ethernet port connected to the device. "
    "Please try disabling the Ethernet interface cards not connected to the device.\n";

// The baseline entry that the selection accepts. The loopback and wireless flags keep their
// defaults, which must be false for the single-interface cases to pass.
InterfaceAddress wired(const std::string& name, const std::string& address) {
  InterfaceAddress entry;
  entry.name = name;
  entry.address = address;
  entry.isEthernet = true;
  entry.isLinkUp = true;
  entry.hasHardwareDevice = true;
  return entry;
}

TEST(HostEthernetAddress, SelectsTheOnlyConnectedWiredInterface) {
  // Each of these five differs from the accepted baseline in one property, so a filter that
  // stopped checking that property would return an address where the ignored-only case expects
  // none.
  InterfaceAddress loopback = wired("lo", "127.0.0.1");
  loopback.isLoopback = true;
  InterfaceAddress wireless = wired("wlan0", "192.168.5.2");
  wireless.isWireless = true;
  InterfaceAddress down = wired("eth1", "10.1.0.2");
  down.isLinkUp = false;
  InterfaceAddress virtualBridge = wired("br0", "172.17.0.1");
  virtualBridge.hasHardwareDevice = false;
  InterfaceAddress tunnel = wired("tun0", "10.8.0.1");
  tunnel.isEthernet = false;
  const InterfaceAddress first = wired("eth0", "192.168.1.10");
  const InterfaceAddress second = wired("eth2", "192.168.2.10");

  struct Case {
    const char* name;
    std::vector<InterfaceAddress> interfaces;
    std::string address;
    std::string diagnostics;
  };
  const std::vector<InterfaceAddress> ignored = {loopback, wireless, down, virtualBridge, tunnel};
  std::vector<InterfaceAddress> oneAmongIgnored = ignored;
  oneAmongIgnored.push_back(first);
  const Case cases[] = {
      {"no interfaces", {}, "", kNone},
      {"only interfaces that do not count", ignored, "", kNone},
      {"one wired interface", {first}, "192.168.1.10", ""},
      {"one wired among others", oneAmongIgnored, "192.168.1.10", ""},
      {"two wired interfaces", {first, second}, "", kSeveral},
      {"two addresses on one interface", {first, wired("eth0", "192.168.1.11")}, "", kSeveral},
  };
  for (const auto& c : cases) {
    std::ostringstream diagnostics;
    EXPECT_EQ(selectHostEthernetAddress(c.interfaces, diagnostics), c.address) << c.name;
    EXPECT_EQ(diagnostics.str(), c.diagnostics) << c.name;
  }
}

TEST(HostEthernetAddress, ListsTheLoopbackInterfaceOfThisComputer) {
  std::vector<InterfaceAddress> interfaces;
  std::string error;
  ASSERT_TRUE(listInterfaceAddresses(interfaces, error)) << error;
  bool sawLoopback = false;
  for (const auto& entry : interfaces) {
    if (entry.address == "127.0.0.1") {
      sawLoopback = true;
      EXPECT_TRUE(entry.isLoopback);
    }
  }
  EXPECT_TRUE(sawLoopback);
}

}  // namespace
