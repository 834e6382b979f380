#pragma once

// Marks a function whose loops the compiler vectorises to be built twice: for processors with
// AVX2 (8 floats per vector) and for the baseline (4), the right one chosen when the library
// loads. Only the vector width differs (no fused multiply-add), so both give the same values.
// Left out under AddressSanitizer, whose run-time does not resolve such functions reliably.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(__SANITIZE_ADDRESS__)
#define ORBISK_WIDE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ORBISK_WIDE_VECTOR_CLONES
#endif
