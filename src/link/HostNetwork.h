#pragma once

// Finds this computer's only connected wired Ethernet IPv4 address. A device whose address
// equals it is reached through the loopback interface instead.
//
// Thread safety: free functions without shared state; safe from any thread.

#include <iosfwd>
#include <string>
#include <vector>

namespace vantrel {

// One IPv4 address of a network interface, with what the operating system says of the link.
struct InterfaceAddress {
  std::string name;
  std::string address;      // dotted IPv4 text
  bool isEthernet = false;  // hardware type Ethernet
  bool isWireless = false;
  bool isLoopback = false;
  bool isLinkUp = false;
  bool hasHardwareDevice = false;  // backed by a device, not a virtual interface
};

// The interfaces of this computer (getifaddrs plus /sys/class/net). False when the operating
// system refuses the enumeration; `error` then holds the diagnostic line.
bool listInterfaceAddresses(std::vector<InterfaceAddress>& out, std::string& error);

// The address of the only qualifying interface, or "" with a diagnostic line on `diagnostics`
// when there is none or more than one.
std::string selectHostEthernetAddress(const std::vector<InterfaceAddress>& interfaces,
                                      std::ostream& diagnostics);

// Both together, with diagnostics on standard error.
std::string hostEthernetAddress();

}  // namespace vantrel
