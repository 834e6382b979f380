#pragma once

// When the legacy pixel and point loops run in parallel: only loops over at least this many
// elements gain from waking the OpenMP threads; smaller ones run faster on the calling thread,
// most of all on a loaded machine.

#include <cstdint>

namespace vantrel {
namespace api {

inline constexpr int64_t kParallelMinimumElements = 16384;

}  // namespace api
}  // namespace vantrel
