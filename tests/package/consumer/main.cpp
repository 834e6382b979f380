// Uses the installed package through the umbrella header only.
#include <orbisk/orbisk.h>

#include <iostream>

int main() {
  const std::string info = vantrel::orbisk::getApiVersionInfo();
  vantrel::orbisk::ErrorStatus status;
  std::cout << info << "\n";
  return (info.rfind("Orbisk API V", 0) == 0 && status.code == 0) ? 0 : 1;
}
