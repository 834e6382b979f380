// Uses the installed package through the umbrella headers only.
#include <orbisk/legacy.h>
#include <orbisk/orbisk.h>

#include <iostream>

int main() {
  const std::string info = vantrel::orbisk::getApiVersionInfo();
  vantrel::orbisk::ErrorStatus status;
  std::cout << info << "\n";

  // The older interface: a device object that is not connected refuses with its own code.
  vantrel::api::OrbiskDevice camera;
  vantrel::api::OrbiskDevice copy(camera);
  int threshold = 0;
  const vantrel::api::ErrorStatus legacy = copy.getFringeContrastThreshold(threshold);
  vantrel::api::zervapi::OrbiskDevice profiler;
  int width = 0;
  const vantrel::api::ErrorStatus dataWidth = profiler.getZervXDataWidth(width);
  std::cout << vantrel::api::getApiInformation() << "\n";

  return (info.rfind("Orbisk API V", 0) == 0 && status.code == 0 && legacy.code == -1 &&
          dataWidth.code == 0 && width == 4096)
             ? 0
             : 1;
}
