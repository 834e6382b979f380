#pragma once

// Marks a function whose loops the compiler vectorises to be built twice: for processors with
// AVX2 (8 floats per vector) and for the baseline (4), the right one chosen when the library
// loads. Only the vector width differs (no fused multiply-add), so both give the same values.
// Left out under AddressSanitizer and ThreadSanitizer, whose run-times do not resolve such
// functions reliably (a ThreadSanitizer build crashes in their dispatch when it loads).

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ORBISK_WIDE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ORBISK_WIDE_VECTOR_CLONES
#endif
