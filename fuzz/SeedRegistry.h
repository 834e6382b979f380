#pragma once

// Seed inputs of the fuzz targets. Each NAME_seeds.cpp registers the seeds of target NAME with
// ORBISK_FUZZ_SEEDS(NAME) { return {{"healthy", bytes}, ...}; } and the seed program writes them
// to corpus/NAME/<seed name>.
//
// Thread safety: registration runs during static initialisation, before main.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orbisk_fuzz {

// One seed: a file name and the bytes the decoder receives.
struct Seed {
  std::string name;
  std::string bytes;
};

using SeedMaker = std::function<std::vector<Seed>()>;

// Target name -> the function that makes its seeds.
std::map<std::string, SeedMaker>& seedMakers();

struct SeedRegistration {
  SeedRegistration(const char* target, SeedMaker maker) {
    seedMakers().emplace(target, std::move(maker));
  }
};

// A JSON text nested `depth` levels deep: the parser refuses it by throwing, which every
// decoder of JSON must turn into an error status.
inline std::string deeplyNestedJson(size_t depth = 5000) {
  return std::string(depth, '[') + std::string(depth, ']');
}

}  // namespace orbisk_fuzz

#define ORBISK_FUZZ_SEEDS(target)                                                                \
  static std::vector<orbisk_fuzz::Seed> makeSeeds_##target();                                    \
  static const orbisk_fuzz::SeedRegistration registration_##target(#target, makeSeeds_##target); \
  static std::vector<orbisk_fuzz::Seed> makeSeeds_##target()
