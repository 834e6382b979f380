#include "link/WideVectorClones.h"

namespace vantrel {

#if defined(ORBISK_WIDE_VECTOR_CLONES_BUILT)

// One version per variant of the clones, dispatched by the same rule: the loader picks the
// version of the highest instruction set that the processor supports.
__attribute__((target("default"))) static const char* variantInstructionSet() { return "SSE2"; }
__attribute__((target("avx2"))) static const char* variantInstructionSet() { return "AVX2"; }
#if !defined(ORBISK_NO_AVX512_CLONES)
__attribute__((target("avx512f"))) static const char* variantInstructionSet() { return "AVX-512"; }
#endif

const char* wideVectorInstructionSet() { return variantInstructionSet(); }

#else

const char* wideVectorInstructionSet() {
#if defined(__AVX512F__)
  return "AVX-512";
#elif defined(__AVX2__)
  return "AVX2";
#elif defined(__x86_64__)
  return "SSE2";
#else
  return "baseline";
#endif
}

#endif

}  // namespace vantrel
