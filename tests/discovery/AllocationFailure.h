#pragma once

// A seam for forcing an allocation to fail: this test program replaces the global operator new
// (and its deletes) with one that throws std::bad_alloc for the one allocation it is armed for.
// Disarmed, it allocates as usual.

#include <cstddef>

namespace discovery_test {

// The next allocation of exactly `bytes` bytes, on any thread, throws std::bad_alloc. Pick a size
// that only the code under test allocates (the copy of a reply of an unusual length).
void failNextAllocationOf(std::size_t bytes);
// Whether the armed failure has not happened yet; disarms it.
bool disarmAllocationFailure();
// False where the sanitizer's runtime owns operator new (ThreadSanitizer links its own
// statically, so a replacement would clash): there an armed failure never happens.
bool allocationFailureCanBeForced();

}  // namespace discovery_test
