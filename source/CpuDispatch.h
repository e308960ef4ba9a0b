#pragma once

// The hot loops of the effect are compiled three times on x86-64 Linux, for the
// baseline instruction set, AVX2 and AVX-512, and the loader picks the widest the
// processor can run. Multiply-add fusion is switched off for our sources (see
// CMakeLists.txt), so every version performs the same IEEE operations in the same
// order and gives bit-identical audio; only the vector width differs. Elsewhere
// (other compilers, macOS, ARM) the loops are compiled once.
// ThreadSanitizer cannot run the loader's selection code (it runs before the sanitizer
// is set up), so its builds go without.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && !defined(__SANITIZE_THREAD__)
#define QUILLMOTH_VECTOR_CLONES __attribute__ ((target_clones ("avx512f", "avx2", "default")))
#else
#define QUILLMOTH_VECTOR_CLONES
#endif

// A body that is compiled into each of the versions that call it.
#if defined(__GNUC__)
#define QUILLMOTH_ALWAYS_INLINE __attribute__ ((always_inline)) inline
#else
#define QUILLMOTH_ALWAYS_INLINE inline
#endif

// Code written for AVX2 by hand, taken only where the processor has it; the read taps
// and the colour stage also have 512-bit versions for AVX-512 processors. Same rule: no
// fused multiply-adds, so the results do not change.
#if defined(__GNUC__) && defined(__x86_64__)
#define QUILLMOTH_WIDE_TAPS 1
#define QUILLMOTH_AVX2 __attribute__ ((target ("avx2")))
#define QUILLMOTH_AVX512 __attribute__ ((target ("avx2,avx512f,avx512vl")))
#define QUILLMOTH_INLINE_AVX2 __attribute__ ((always_inline, target ("avx2"))) inline
#define QUILLMOTH_INLINE_AVX512 __attribute__ ((always_inline, target ("avx2,avx512f,avx512vl"))) inline
#else
#define QUILLMOTH_WIDE_TAPS 0
#define QUILLMOTH_AVX2
#define QUILLMOTH_AVX512
#define QUILLMOTH_INLINE_AVX2 inline
#define QUILLMOTH_INLINE_AVX512 inline
#endif

// The hand-written vector code this processor can run (the widest by default).
enum class VectorPath
{
    sse2,
    avx2,
    avx512
};

inline VectorPath widestVectorPath() noexcept
{
#if QUILLMOTH_WIDE_TAPS
    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl"))
        return VectorPath::avx512;
    if (__builtin_cpu_supports ("avx2"))
        return VectorPath::avx2;
#endif
    return VectorPath::sse2;
}
