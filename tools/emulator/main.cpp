// orbisk-emulator: serves an emulated device's command port until SIGINT or SIGTERM: a 3D camera
// (captures, hand-eye calibration, parameters and user sets), with --profiler a 3D laser
// profiler (batches of profiles of a belt scene, parameters and user sets), with --legacy a
// camera or laser profiler as the older per-setting interface sees it.
//   orbisk-emulator --address 127.0.0.1 [--port 5577] [--width 1280] [--height 1024]
//   orbisk-emulator --profiler --address 127.0.0.2 [--port 5577]
//   orbisk-emulator --legacy camera|profiler [--address 127.0.0.1] [--port 0]
//   orbisk-emulator --help
// (width and height: the size of the camera's depth map and 2D image, also in legacy mode;
// legacy mode serves by default on 127.0.0.1 at a free port that ZeroMQ picks.)
// It prints "orbisk-emulator: serving <endpoint>" once the port is bound. It keeps no record of
// the requests it serves (the request log that tests read is off), so that it may serve for days.

#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "emulator/DeviceEmulator.h"
#include "emulator/EmulatedCamera.h"
#include "emulator/LegacyCaptureDevice.h"
#include "emulator/LegacyDevice.h"
#include "emulator/ProfilerDevice.h"

namespace {

int usage() {
  std::cerr << "usage: orbisk-emulator --address <IPv4 address> [--port <port>] [--width <pixels>]"
               " [--height <pixels>]\n"
               "       orbisk-emulator --legacy camera|profiler [--address <IPv4 address>]"
               " [--port <port, 0: any free>] [--width <pixels>] [--height <pixels>]\n"
               "       orbisk-emulator --profiler --address <IPv4 address> [--port <port>]"
            << std::endl;
  return 2;
}

int help(const orbisk_emulator::CameraProfile& profile) {
  std::cout << "usage: orbisk-emulator --address <IPv4 address> [options]          a 3D camera\n"
               "       orbisk-emulator --profiler --address <IPv4 address> [--port <port>]\n"
               "                                                      a 3D laser profiler\n"
               "       orbisk-emulator --legacy camera|profiler [options]\n"
               "                                   a device of the older per-setting interface\n"
               "  --address <IPv4 address>  the address to serve on (required but in legacy mode)\n"
               "  --port <port>             the command port (default 5577; the current\n"
               "                            interface always connects to 5577)\n"
               "  --width <pixels>          width of the depth map and 2D image (default "
            << profile.width
            << ")\n"
               "  --height <pixels>         height of the depth map and 2D image (default "
            << profile.height
            << ")\n"
               "  --profiler                serve a 3D laser profiler instead of a camera\n"
               "  --legacy camera|profiler  serve a device as the older per-setting interface\n"
               "                            sees it (default address 127.0.0.1, port 0: any free\n"
               "                            port, printed once bound)\n"
               "    camera: a MARDO M; every setting has a start value; each user set its own\n"
               "    profiler: a ZERV-4180; the same, and each batch has DepthLineNum lines\n"
               "  --help                    print this text and exit\n"
               "Serves until SIGINT or SIGTERM.\n\n"
               "Camera (the default):\n"
            << orbisk_emulator::EmulatedCamera::describe(profile)
            << "\nLaser profiler (--profiler):\n"
            << orbisk_emulator::ProfilerDevice::describe(orbisk_emulator::ProfilerProfile())
            << "\nLegacy devices (--legacy camera|profiler):\n"
               "A camera (captures of the camera's scene at --width x --height) or a laser\n"
               "profiler as the older interface (vantrel::api) reaches it, on a port of its own.\n";
  return 0;
}

// A decimal number from low to high, or nothing.
bool parseNumber(const std::string& text, long low, long high, int& out) {
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || parsed < low || parsed > high) return false;
  out = static_cast<int>(parsed);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string address;
  int port = -1;
  std::string legacy;
  bool profiler = false;
  orbisk_emulator::CameraProfile profile;
  profile.width = 1280;
  profile.height = 1024;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help" || option == "-h") return help(profile);
    if (option == "--profiler") {
      profiler = true;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const std::string value = argv[++i];
    if (option == "--address") {
      address = value;
    } else if (option == "--port") {
      if (!parseNumber(value, 0, 65535, port)) return usage();
    } else if (option == "--legacy") {
      if (value != "camera" && value != "profiler") return usage();
      legacy = value;
    } else if (option == "--width") {
      if (!parseNumber(value, 8, 8192, profile.width)) return usage();
    } else if (option == "--height") {
      if (!parseNumber(value, 8, 8192, profile.height)) return usage();
    } else {
      return usage();
    }
  }
  if (profiler && !legacy.empty()) return usage();
  if (!legacy.empty()) {
    if (address.empty()) address = "127.0.0.1";
    if (port < 0) port = 0;
  }
  if (address.empty()) return usage();
  if (port < 0) port = 5577;
  if (port == 0 && legacy.empty()) return usage();

  // Block the stop signals before any thread starts, so that only sigwait below receives them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  orbisk_emulator::DeviceEmulator device(address, port);
  device.setRequestLogBound(0, 0);
  std::unique_ptr<orbisk_emulator::EmulatedCamera> camera;
  std::unique_ptr<orbisk_emulator::LegacyDevice> legacyDevice;
  std::unique_ptr<orbisk_emulator::LegacyCaptureDevice> legacyCaptures;
  std::unique_ptr<orbisk_emulator::ProfilerDevice> laserProfiler;
  if (profiler) {
    laserProfiler = std::make_unique<orbisk_emulator::ProfilerDevice>(device);
  } else if (legacy.empty()) {
    camera = std::make_unique<orbisk_emulator::EmulatedCamera>(device, profile);
  } else {
    legacyDevice = std::make_unique<orbisk_emulator::LegacyDevice>(
        device, legacy == "profiler" ? orbisk_emulator::LegacyDeviceProfile::profiler()
                                     : orbisk_emulator::LegacyDeviceProfile());
    // Captures of the scene at the requested size, described by the intrinsics and image
    // format the device reports.
    orbisk_emulator::LegacyCaptureProfile captureProfile;
    captureProfile.width = profile.width;
    captureProfile.height = profile.height;
    legacyCaptures = std::make_unique<orbisk_emulator::LegacyCaptureDevice>(device, captureProfile,
                                                                            legacyDevice.get());
    legacyDevice->setIntrinsics(legacyCaptures->intrinsics());
    legacyDevice->setImageFormat(profile.width, profile.height, profile.width, profile.height);
  }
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
