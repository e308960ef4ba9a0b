#pragma once

// Calling a kernel on the chosen target: each kernel source ends with a wrapper that
// calls QUILLMOTH_KERNEL (Name) (arguments...), which picks the function compiled for
// the active target out of a table. Include after <hwy/highway.h>, in the HWY_ONCE part.

#include <hwy/highway.h>

namespace kernels::detail
{
// Places in the table; a target that was not compiled has a null entry, and the
// selection (KernelTargets.cpp) never picks it.
enum Slot
{
    baselineSlot,
    ssse3Slot,
    sse4Slot,
    avx2Slot,
    avx3Slot,
    neonSlot,
    slotCount
};

int activeSlot() noexcept;
} // namespace kernels::detail

#define QUILLMOTH_KERNEL_TABLE(FUNC)                                                                                   \
    {                                                                                                                  \
        HWY_CHOOSE_FALLBACK (FUNC), HWY_CHOOSE_SSSE3 (FUNC), HWY_CHOOSE_SSE4 (FUNC), HWY_CHOOSE_AVX2 (FUNC),           \
            HWY_CHOOSE_AVX3 (FUNC), HWY_CHOOSE_NEON (FUNC)                                                             \
    }

#define QUILLMOTH_KERNEL(FUNC)                                                                                         \
    (                                                                                                                  \
        []                                                                                                             \
        {                                                                                                              \
            static constexpr decltype (&HWY_STATIC_DISPATCH (FUNC)) table[kernels::detail::slotCount] =                \
                QUILLMOTH_KERNEL_TABLE (FUNC);                                                                         \
            return table[kernels::detail::activeSlot()];                                                               \
        }())
