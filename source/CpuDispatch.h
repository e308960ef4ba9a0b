#pragma once

// The hot loops of the effect are compiled twice on x86-64 Linux, for the baseline
// instruction set and for AVX2, and the loader picks the one the processor can run.
// AVX2 here comes without FMA, so both versions perform the same IEEE operations in
// the same order and give bit-identical audio; only the vector width differs.
// Elsewhere (other compilers, macOS, ARM) the loops are compiled once.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__)
#define QUILLMOTH_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
#define QUILLMOTH_VECTOR_CLONES
#endif
