#include "KernelTargets.h"

#include "KernelConfig.h"
#include "KernelDispatch.h"

#include <hwy/targets.h>

#include <array>
#include <atomic>
#include <cstdint>

#if HWY_ARCH_X86
#include <cpuid.h>
#endif

namespace
{
using kernels::detail::Slot;

struct TargetSlot
{
    Slot slot;
    std::int64_t target; // Highway's bit for it
};

// Widest first; the baseline is whichever plain target Highway compiled.
constexpr std::int64_t baselineTarget = (HWY_TARGETS & HWY_EMU128)   ? HWY_EMU128
                                        : (HWY_TARGETS & HWY_SCALAR) ? HWY_SCALAR
                                                                     : HWY_STATIC_TARGET;
constexpr std::array<TargetSlot, 6> widestFirst{{{kernels::detail::avx3Slot, HWY_AVX3},
                                                 {kernels::detail::avx2Slot, HWY_AVX2},
                                                 {kernels::detail::sse4Slot, HWY_SSE4},
                                                 {kernels::detail::ssse3Slot, HWY_SSSE3},
                                                 {kernels::detail::neonSlot, HWY_NEON},
                                                 {kernels::detail::baselineSlot, baselineTarget}}};

#if HWY_ARCH_X86
bool bit (std::uint32_t word, int index) { return ((word >> index) & 1u) != 0; }

// What this processor and its operating system support, checked feature by feature
// against what Highway's targets compile with (see KernelConfig.h for PCLMUL and AES).
bool processorRuns (std::int64_t target)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid (1, &a, &b, &c, &d))
        return false;
    const std::uint32_t features = c;
    const bool ssse3 = bit (features, 0) && bit (features, 9); // sse3, ssse3
    if (target == HWY_SSSE3)
        return ssse3;
    const bool sse4 = ssse3 && bit (features, 19) && bit (features, 20); // sse4.1, sse4.2
    if (target == HWY_SSE4)
        return sse4;

    unsigned b7 = 0, c7 = 0, d7 = 0;
    if (!__get_cpuid_count (7, 0, &a, &b7, &c7, &d7) || !bit (features, 27)) // leaf 7, OS saves the registers
        return false;
    std::uint32_t savedLow = 0, savedHigh = 0;
    __asm__ volatile("xgetbv" : "=a"(savedLow), "=d"(savedHigh) : "c"(0));
    const bool osSavesYmm = (savedLow & 0x6u) == 0x6u;
    const bool osSavesZmm = (savedLow & 0xE6u) == 0xE6u;
    const bool avx2 = sse4 && osSavesYmm && bit (features, 28) && bit (features, 12) &&
                      bit (features, 29)                            // avx, fma, f16c
                      && bit (b7, 3) && bit (b7, 5) && bit (b7, 8); // bmi, avx2, bmi2
    if (target == HWY_AVX2)
        return avx2;
    if (target == HWY_AVX3)
        return avx2 && osSavesZmm && bit (b7, 16) && bit (b7, 17) && bit (b7, 30) && bit (b7, 31); // f, dq, bw, vl
    return false;
}
#else
// NEON is part of every aarch64 processor; other processors run the baseline only.
bool processorRuns (std::int64_t target) { return HWY_ARCH_ARM_A64 && target == HWY_NEON; }
#endif

bool runnable (const TargetSlot& t)
{
    if ((HWY_TARGETS & t.target) == 0)
        return false;
    // The baseline slot counts on its own only where it is a plain target; a build whose
    // baseline is a vector target (aarch64, or x86 built for AVX2) has that target's slot.
    if (t.slot == kernels::detail::baselineSlot)
        return t.target == HWY_SCALAR || t.target == HWY_EMU128;
    return processorRuns (t.target);
}

int widestRunnableSlot()
{
    for (const auto& t : widestFirst)
        if (runnable (t))
            return t.slot;
    return kernels::detail::baselineSlot;
}

const int widestSlot = widestRunnableSlot();
// A forced slot, or -1 for the widest; constant-initialised, so that a target forced
// while other files are still being initialised stays forced.
std::atomic<int> chosenSlot{-1};

const char* nameOf (int slot)
{
    for (const auto& t : widestFirst)
        if (t.slot == slot)
            return hwy::TargetName (t.target);
    return "";
}
} // namespace

int kernels::detail::activeSlot() noexcept
{
    const int forced = chosenSlot.load (std::memory_order_relaxed);
    return forced >= 0 ? forced : widestSlot;
}

const char* activeKernelTarget() noexcept { return nameOf (kernels::detail::activeSlot()); }

std::vector<std::string> runnableKernelTargets()
{
    std::vector<std::string> names;
    for (const auto& t : widestFirst)
        if (runnable (t))
            names.emplace_back (hwy::TargetName (t.target));
    return names;
}

bool forceKernelTarget (const std::string& name)
{
    for (const auto& t : widestFirst)
        if (runnable (t) && name == hwy::TargetName (t.target))
        {
            chosenSlot.store (t.slot, std::memory_order_relaxed);
            return true;
        }
    return false;
}

void useWidestKernelTarget() noexcept { chosenSlot.store (-1, std::memory_order_relaxed); }
