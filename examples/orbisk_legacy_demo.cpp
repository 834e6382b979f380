// The legacy-interface example, for applications written against the older per-setting
// interface: connects to a camera by address and port, reads its depth range, captures a depth
// map and a point cloud, and prints their sizes.
//   orbisk_legacy_demo [IPv4 address (127.0.0.1)] [port (5577)]
// scripts/run-legacy-example.sh runs it against the bundled emulator.
#include <orbisk/legacy.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

using namespace vantrel::api;

namespace {

bool failed(const ErrorStatus& status, const char* step) {
  if (status.code == ErrorStatus::STATUS_SUCCESS) return false;
  std::cerr << step << " failed (" << status.code << "): " << status.message << std::endl;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string address = argc > 1 ? argv[1] : "127.0.0.1";
  const int port = argc > 2 ? std::atoi(argv[2]) : 5577;
  std::cout << getApiInformation() << std::endl;

  OrbiskDevice camera;
  if (failed(camera.connect(address, port, 5000), "Connect")) return 1;
  OrbiskDeviceInfo info;
  if (failed(camera.getDeviceInfo(info), "Reading the description")) return 1;
  std::printf("Connected to %s (serial %s, firmware %s) at %s:%d\n", info.model.c_str(),
              info.id.c_str(), info.firmwareVersion.c_str(), address.c_str(), port);
  DepthRange range;
  if (failed(camera.getDepthRange(range), "Reading the depth range")) return 1;
  std::printf("Depth range: %d to %d mm\n", range.lower, range.upper);

  Frame<ElementDepth> depth;
  if (failed(camera.captureDepthMap(depth), "Capturing the depth map")) return 1;
  size_t measured = 0;
  for (uint32_t row = 0; row < depth.height(); ++row) {
    for (uint32_t col = 0; col < depth.width(); ++col) measured += depth.at(row, col).depth != 0;
  }
  std::printf("Depth map: %u x %u pixels, %zu with a depth\n", depth.width(), depth.height(),
              measured);

  Frame<ElementPointXYZ> cloud;
  if (failed(camera.capturePointXYZMap(cloud), "Capturing the point cloud")) return 1;
  std::printf("Point cloud: %u x %u points\n", cloud.width(), cloud.height());
  if (cloud.width() > 0 && cloud.height() > 0) {
    const ElementPointXYZ& centre = cloud.at(cloud.height() / 2, cloud.width() / 2);
    std::printf("Centre point: (%.1f, %.1f, %.1f) mm\n", centre.x, centre.y, centre.z);
  }

  camera.disconnect();
  return 0;
}
