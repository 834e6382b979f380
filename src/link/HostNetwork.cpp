/*
 * Finds the IPv4 address of the host's one wired network card. listInterfaceAddresses() takes the
 * addresses from getifaddrs(), and describeLink() adds what the flags and /sys/class/net tell
 * about each link. selectHostEthernetAddress() then filters that list without asking the system
 * again and gives an answer only when exactly one entry is left. With none or several, a message
 * goes to the diagnostics stream and the result is empty, as it is when the listing fails.
 */
#include "link/HostNetwork.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

namespace vantrel {
namespace {

constexpr char kNoInterfaceMessage[] =
    "Failed to obtain the IP address of the computer Ethernet port connected to the device. "
    "Please check if the corresponding Ethernet interface card is enabled.";
constexpr char kSeveralInterfacesMessage[] =
    "Failed to obtain the IP address of the computer Ethernet port connected to the device. "
    "Please try disabling the Ethernet interface cards not connected to the device.";

bool pathExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// A file that cannot be opened or read gives an empty line, which matches none of the values
// compared below.
std::string firstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// Interface names come from the kernel, but keep them from walking out of /sys/class/net.
bool isPlainInterfaceName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

void describeLink(InterfaceAddress& entry, unsigned int flags) {
  entry.isLoopback = (flags & IFF_LOOPBACK) != 0;
  if (!isPlainInterfaceName(entry.name)) return;
  const std::string base = "/sys/class/net/" + entry.name + "/";
  entry.isEthernet = firstLine(base + "type") == std::to_string(ARPHRD_ETHER);
  // Wi-Fi cards commonly report the Ethernet type too, so these entries tell them apart.
  entry.isWireless = pathExists(base + "wireless") || pathExists(base + "phy80211");
  // Virtual interfaces such as bridges have no device entry.
  entry.hasHardwareDevice = pathExists(base + "device");
  const std::string operstate = firstLine(base + "operstate");
  // Some drivers do not report a state and stay at "unknown"; for them the interface flags decide.
  entry.isLinkUp = (flags & IFF_RUNNING) != 0 && (flags & IFF_UP) != 0 &&
                   (operstate == "up" || operstate == "unknown");
}

}  // namespace

bool listInterfaceAddresses(std::vector<InterfaceAddress>& out, std::string& error) {
  out.clear();
  struct ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    error = "Failed to call the getifaddrs function. Error code: " + std::to_string(errno);
    return false;
  }
  for (struct ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
    // An interface without an address can have a null ifa_addr; one with several IPv4 addresses is
    // listed once for each.
    if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET) continue;
    InterfaceAddress entry;
    entry.name = item->ifa_name ? item->ifa_name : "";
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const struct sockaddr_in*>(item->ifa_addr);
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) == nullptr) continue;
    entry.address = text;
    describeLink(entry, item->ifa_flags);
    out.push_back(entry);
  }
  ::freeifaddrs(list);
  return true;
}

std::string selectHostEthernetAddress(const std::vector<InterfaceAddress>& interfaces,
                                      std::ostream& diagnostics) {
  std::vector<std::string> found;
  for (const auto& entry : interfaces) {
    if (entry.isEthernet && !entry.isWireless && !entry.isLoopback && entry.isLinkUp &&
        entry.hasHardwareDevice) {
      found.push_back(entry.address);
    }
  }
  // Counts addresses, not cards: a single card with two IPv4 addresses gives two entries and
  // therefore no answer.
  if (found.size() == 1) return found.front();
  diagnostics << (found.empty() ? kNoInterfaceMessage : kSeveralInterfacesMessage) << std::endl;
  return std::string();
}

std::string hostEthernetAddress() {
  std::vector<InterfaceAddress> interfaces;
  std::string error;
  if (!listInterfaceAddresses(interfaces, error)) {
    std::cerr << error << std::endl;
    return std::string();
  }
  return selectHostEthernetAddress(interfaces, std::cerr);
}

}  // namespace vantrel
