#pragma once

// The hot loops of the effect are compiled three times on x86-64 Linux, for the
// baseline instruction set, AVX2 and AVX-512, and the loader picks the widest the
// processor can run. Multiply-add fusion is switched off for our sources (see
// CMakeLists.txt), so every version performs the same IEEE operations in the same
// order and gives bit-identical audio; only the vector width differs. Elsewhere
// (other compilers, macOS, ARM) the loops are compiled once.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__)
#define QUILLMOTH_VECTOR_CLONES __attribute__ ((target_clones ("avx512f", "avx2", "default")))
#else
#define QUILLMOTH_VECTOR_CLONES
#endif

// Code written for AVX2 by hand, taken only where the processor has it (see
// quillmothHasAvx2). Same rule: no fused multiply-adds, so the results do not change.
#if defined(__GNUC__) && defined(__x86_64__)
#define QUILLMOTH_WIDE_TAPS 1
#define QUILLMOTH_AVX2 __attribute__ ((target ("avx2")))
inline bool quillmothHasAvx2() noexcept { return __builtin_cpu_supports ("avx2"); }
#else
#define QUILLMOTH_WIDE_TAPS 0
#define QUILLMOTH_AVX2
inline bool quillmothHasAvx2() noexcept { return false; }
#endif
