#pragma once

// Guard for tests that broadcast: they run only where every interface that is up is a loopback
// interface, i.e. inside the private network namespace that run-in-netns.sh makes. Anywhere
// else they skip instead of broadcasting on a real network.

#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <set>
#include <string>

namespace discovery_test {

// Empty when broadcasting is safe here, else the reason it is not.
inline std::string whyNotPrivateNetwork() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "cannot list the network interfaces";
  std::set<std::string> exposed;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if ((entry->ifa_flags & IFF_UP) && !(entry->ifa_flags & IFF_LOOPBACK)) {
      exposed.insert(entry->ifa_name);
    }
  }
  freeifaddrs(list);
  if (exposed.empty()) return std::string();
  std::string names;
  for (const std::string& name : exposed) names += " " + name;
  return "non-loopback interfaces are up (" + names.substr(1) +
         "): not inside a private network namespace, so nothing is broadcast";
}

class PrivateNetworkTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string reason = whyNotPrivateNetwork();
    if (!reason.empty()) GTEST_SKIP() << reason;
  }
};

}  // namespace discovery_test
