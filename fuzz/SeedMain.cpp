// Writes the seed corpus of every fuzz target: orbisk_fuzz_seeds <folder> creates
// <folder>/<target>/<seed name> for each registered seed.

#include <filesystem>
#include <fstream>
#include <iostream>

#include "SeedRegistry.h"

namespace orbisk_fuzz {

// Holds the table that links each target name to its seed maker, and writes the corpus from it.
// Because the map is local to the function, the first registration during static initialisation
// constructs it, whichever source file initialises first. main then walks it in name order and
// runs the makers one by one.
std::map<std::string, SeedMaker>& seedMakers() {
  static std::map<std::string, SeedMaker> makers;
  return makers;
}

}  // namespace orbisk_fuzz

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: orbisk_fuzz_seeds <corpus folder>\n";
    return 2;
  }
  const std::filesystem::path root(argv[1]);
  for (const auto& [target, makeSeeds] : orbisk_fuzz::seedMakers()) {
    const std::filesystem::path folder = root / target;
    std::filesystem::create_directories(folder);
    for (const orbisk_fuzz::Seed& seed : makeSeeds()) {
      std::ofstream out(folder / seed.name, std::ios::binary | std::ios::trunc);
      out.write(seed.bytes.data(), static_cast<std::streamsize>(seed.bytes.size()));
      // A failed open also leaves the stream failed, so this one test covers both steps.
      if (!out) {
        std::cerr << "cannot write " << (folder / seed.name) << "\n";
        return 1;
      }
    }
  }
  return 0;
}
