// The main example. For now it prints the library's version text; it connects nowhere.
#include <orbisk/orbisk.h>

#include <iostream>

int main() {
  std::cout << vantrel::orbisk::getApiVersionInfo() << std::endl;
  return 0;
}
