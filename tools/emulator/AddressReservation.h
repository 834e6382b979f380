#pragma once

// Keeps a loopback address and port for one test while it runs, across processes: test
// programs of several checkouts may run at once on one machine, and a device that a test stops
// and starts again (or an address where a test wants nothing to answer) must not be taken by
// another test in between. A reservation is an abstract Unix socket named after the address and
// port; the system releases it when the holder closes it or exits.
//
// Thread safety: a reservation object is owned by one thread; reserveFree() may run anywhere.

#include <memory>
#include <string>

namespace orbisk_emulator {

class AddressReservation {
 public:
  // The first address network + N (firstHost <= N <= lastHost) that nobody has reserved, or
  // nullptr. `usable` may refuse a reserved address (for example when a foreign process holds
  // its port); the search then goes on.
  template <typename Usable>
  static std::unique_ptr<AddressReservation> reserveFree(const std::string& network, int firstHost,
                                                         int lastHost, int port, Usable usable) {
    for (int host = firstHost; host <= lastHost; ++host) {
      auto reservation = reserve(network + std::to_string(host), port);
      if (reservation && usable(reservation->address())) return reservation;
    }
    return nullptr;
  }
  // This address and port, or nullptr when someone else holds them.
  static std::unique_ptr<AddressReservation> reserve(const std::string& address, int port);

  ~AddressReservation();
  AddressReservation(const AddressReservation&) = delete;
  AddressReservation& operator=(const AddressReservation&) = delete;

  const std::string& address() const { return hostAddress; }
  int port() const { return portNumber; }

 private:
  AddressReservation(std::string address, int port, int fd);

  std::string hostAddress;
  int portNumber;
  int fd;
};

}  // namespace orbisk_emulator
