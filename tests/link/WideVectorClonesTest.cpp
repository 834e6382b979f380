// The variant of the vectorised loops that runs: the widest this processor has among those the
// build holds, chosen as the loader chooses for the loops themselves. The test prints it, so a
// test log says which variant the numeric tests ran on.

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "link/WideVectorClones.h"

namespace {

TEST(WideVectorClones, TheWidestVariantOfThisProcessorRuns) {
  const std::string variant = vantrel::wideVectorInstructionSet();
  std::cout << "vector variant: " << variant << std::endl;
#if defined(ORBISK_WIDE_VECTOR_CLONES_BUILT)
  std::string widest = "SSE2";
  if (__builtin_cpu_supports("avx2")) widest = "AVX2";
#if !defined(ORBISK_NO_AVX512_CLONES)
  if (__builtin_cpu_supports("avx512f")) widest = "AVX-512";
#endif
  EXPECT_EQ(variant, widest);
#else
  // A build without variants (under a sanitizer) runs the instruction set it was compiled for.
  EXPECT_FALSE(variant.empty());
#endif
}

}  // namespace
