// The main example: connects to a camera by address, prints its description, intrinsics and
// status, captures a 2D image and a depth map, and saves the textured point cloud as PLY.
//   orbisk_demo [IPv4 address (127.0.0.1)] [output file (orbisk_demo_cloud.ply)]
// scripts/run-example.sh runs it against the bundled emulator.
#include <orbisk/orbisk.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

using namespace vantrel::orbisk;

namespace {

using Clock = std::chrono::steady_clock;

// Takes steady_clock time points, so a change of the system time during a run can't distort a
// duration. The double-based period keeps fractions: 1500 microseconds give 1.5.
double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Returns true on failure, so main can wrap each call and leave with exit code 1 on the same line.
// The message goes to stderr, apart from the results on stdout; success prints nothing.
bool failed(const ErrorStatus& status, const char* step) {
  if (status.code == ErrorStatus::STATUS_SUCCESS) return false;
  std::cerr << step << " failed (" << status.code << "): " << status.message << std::endl;
  return true;
}

void printLens(const char* name, const LensIntrinsics& lens) {
  std::printf("  %s: fx %.2f  fy %.2f  cx %.2f  cy %.2f\n", name, lens.fx, lens.fy, lens.cx,
              lens.cy);
}

}  // namespace

int main(int argc, char** argv) {
  // Arguments are positional: an output file can only be given after an address.
  const std::string address = argc > 1 ? argv[1] : "127.0.0.1";
  const std::string output = argc > 2 ? argv[2] : "orbisk_demo_cloud.ply";
  std::cout << "Orbisk client library " << getApiVersionInfo() << std::endl;

  Camera camera;
  auto start = Clock::now();
  if (failed(camera.connect(address, 5000), "Connect")) return 1;
  std::printf("Connected to %s in %.1f ms\n", address.c_str(), millisecondsSince(start));

  CameraInfo info;
  if (failed(camera.getCameraInfo(info), "Reading the description")) return 1;
  std::printf("Camera: %s, serial %s, firmware %d.%d.%d, hardware %d.%d.%d, at %s\n",
              info.model.c_str(), info.serialNumber.c_str(), info.firmwareVersion.major,
              info.firmwareVersion.minor, info.firmwareVersion.patch, info.hardwareVersion.major,
              info.hardwareVersion.minor, info.hardwareVersion.patch, info.ipAddress.c_str());

  CameraIntrinsics intrinsics;
  if (failed(camera.getCameraIntrinsics(intrinsics), "Reading the intrinsics")) return 1;
  std::cout << "Intrinsics:" << std::endl;
  printLens("2D camera", intrinsics.camera2D);
  printLens("3D camera", intrinsics.camera3D);

  CameraStatus status;
  if (failed(camera.getCameraStatus(status), "Reading the status")) return 1;
  std::printf("Status: CPU %.1f C, projector %.1f C\n", status.cpuTemperature,
              status.projectorTemperature);

  Frame2D frame2D;
  // The same variable is restarted before each timed step, so the printing and calls in between
  // don't count towards the next figure.
  start = Clock::now();
  if (failed(camera.capture2D(frame2D, 10000), "2D capture")) return 1;
  // The casts match %llu exactly; a 64-bit size may be unsigned long on some platforms, and printf
  // doesn't convert its arguments.
  std::printf("2D capture: %llu x %llu %s image in %.1f ms\n",
              static_cast<unsigned long long>(frame2D.imageSize().width),
              static_cast<unsigned long long>(frame2D.imageSize().height),
              frame2D.colorType() == Color ? "colour" : "monochrome", millisecondsSince(start));

  Frame3D frame3D;
  start = Clock::now();
  if (failed(camera.capture3D(frame3D, 10000), "3D capture")) return 1;
  std::printf("3D capture: %llu x %llu depth map in %.1f ms\n",
              static_cast<unsigned long long>(frame3D.imageSize().width),
              static_cast<unsigned long long>(frame3D.imageSize().height),
              millisecondsSince(start));

  // One frame holds both the image and the depth data, which the textured cloud and the PLY file
  // below are both made from.
  Frame2DAnd3D frame;
  start = Clock::now();
  if (failed(camera.capture2DAnd3D(frame, 20000), "2D and 3D capture")) return 1;
  std::printf("2D and 3D capture in %.1f ms\n", millisecondsSince(start));

  start = Clock::now();
  const Array2D<PointXYZBGR> cloud = frame.getTexturedPointCloud();
  size_t validPoints = 0;
  // A NaN z marks a point without a measurement. Such points still count in size(), so a cloud of
  // 100 points with 30 NaN prints 70 valid points of 100.
  for (uint64_t i = 0; i < cloud.size(); ++i) {
    if (!std::isnan(cloud.data()[i].z)) ++validPoints;
  }
  // The time covers the counting loop as well as building the cloud.
  std::printf("Textured point cloud: %zu valid points of %llu in %.1f ms\n", validPoints,
              static_cast<unsigned long long>(cloud.size()), millisecondsSince(start));

  start = Clock::now();
  if (failed(frame.saveTexturedPointCloud(FileFormat::PLY, output, false), "Saving")) return 1;
  std::error_code error;
  // With an error_code, a path that can't be resolved is reported in error instead of by an
  // exception; the line below then prints the path as given.
  const auto where = std::filesystem::absolute(output, error);
  // The count comes from the cloud above, not from the saved file. The conditional makes a
  // temporary string that lives until printf returns, so its c_str() stays valid for the call.
  std::printf("Saved %zu points to %s in %.1f ms\n", validPoints,
              (error ? output : where.string()).c_str(), millisecondsSince(start));

  camera.disconnect();
  return 0;
}
