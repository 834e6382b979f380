#pragma once

// Marks a function whose loops the compiler vectorises to be built several times: for
// processors with AVX-512 (16 floats per vector), with AVX2 (8) and for the baseline (4), the
// right one chosen when the library loads. Only the vector width differs (the library is built
// with -ffp-contract=off, so no variant fuses a multiply and an add), so all give the same
// values. A build configured with ORBISK_AVX512_CLONES=OFF leaves the AVX-512 variant out
// (ORBISK_NO_AVX512_CLONES), so that the AVX2 variant runs there.
// Left out under AddressSanitizer and ThreadSanitizer, whose run-times do not resolve such
// functions reliably (a ThreadSanitizer build crashes in their dispatch when it loads).

// GCC names the sanitizers with macros; clang answers __has_feature instead.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORBISK_UNDER_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORBISK_UNDER_SANITIZER 1
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(ORBISK_UNDER_SANITIZER)
#if defined(ORBISK_NO_AVX512_CLONES)
#define ORBISK_WIDE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ORBISK_WIDE_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif
#define ORBISK_WIDE_VECTOR_CLONES_BUILT 1
#else
#define ORBISK_WIDE_VECTOR_CLONES
#endif

namespace vantrel {

// The instruction set of the variant that ORBISK_WIDE_VECTOR_CLONES functions run on this
// processor ("AVX-512", "AVX2", or the build's baseline), chosen by the same rule as theirs.
const char* wideVectorInstructionSet();

}  // namespace vantrel
