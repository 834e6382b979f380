// orbisk-emulator: serves an emulated 3D camera's command port until SIGINT or SIGTERM.
//   orbisk-emulator --address 127.0.0.1 [--port 5577]
// It prints "orbisk-emulator: serving <endpoint>" once the port is bound.

#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "emulator/CameraDevice.h"
#include "emulator/DeviceEmulator.h"

namespace {

int usage() {
  std::cerr << "usage: orbisk-emulator --address <IPv4 address> [--port <port>]" << std::endl;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string address;
  int port = 5577;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return usage();
    const std::string value = argv[++i];
    if (option == "--address") {
      address = value;
    } else if (option == "--port") {
      char* end = nullptr;
      const long parsed = std::strtol(value.c_str(), &end, 10);
      if (end == value.c_str() || *end != '\0' || parsed < 1 || parsed > 65535) return usage();
      port = static_cast<int>(parsed);
    } else {
      return usage();
    }
  }
  if (address.empty()) return usage();

  // Block the stop signals before any thread starts, so that only sigwait below receives them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  orbisk_emulator::DeviceEmulator device(address, port);
  orbisk_emulator::CameraDevice camera(device);
  if (!device.start()) {
    std::cerr << "orbisk-emulator: cannot bind " << device.endpoint() << std::endl;
    return 1;
  }
  std::cout << "orbisk-emulator: serving " << device.endpoint() << std::endl;

  int received = 0;
  sigwait(&signals, &received);
  device.stop();
  std::cout << "orbisk-emulator: stopped" << std::endl;
  return 0;
}
