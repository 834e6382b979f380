/*
 * Binding an abstract Unix socket to a name made of address and port is the test and the claim in
 * one step, so two processes cannot both get it; the object then only holds the descriptor until
 * its destructor closes it.
 */
#include "emulator/AddressReservation.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace orbisk_emulator {

std::unique_ptr<AddressReservation> AddressReservation::reserve(const std::string& address,
                                                                int port) {
  const std::string name = "orbisk-emulator-" + address + ":" + std::to_string(port);
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  if (name.size() + 1 > sizeof(where.sun_path)) return nullptr;
  // A leading zero byte puts the name in the abstract namespace: no file, gone with the socket.
  std::memcpy(where.sun_path + 1, name.data(), name.size());
  // Abstract names are not zero-terminated: the length decides where the name ends, and the full
  // struct size would make the padding zeros part of it.
  const socklen_t length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&where), length) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<AddressReservation>(new AddressReservation(address, port, fd));
}

AddressReservation::AddressReservation(std::string address, int port, int fd)
    : hostAddress(std::move(address)), portNumber(port), fd(fd) {}

AddressReservation::~AddressReservation() { ::close(fd); }

}  // namespace orbisk_emulator
