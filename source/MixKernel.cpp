// The wet/dry mix and the output level (see Kernels.h), compiled once per target by
// Highway's foreach_target.h.
#undef HWY_TARGET_INCLUDE
// Names this file, so foreach_target.h includes it again for every target.
#define HWY_TARGET_INCLUDE "MixKernel.cpp"
#include "KernelConfig.h"

#include <hwy/foreach_target.h>

#include <hwy/highway.h>

#include "KernelLoop-inl.h"
#include "Kernels.h"

HWY_BEFORE_NAMESPACE();
namespace kernels::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

template <class D>
HWY_INLINE void mixGroup (D d, float* out, const float* wet, const float* percent, float gain, size_t j) noexcept
{
    const auto read = hn::LoadU (d, percent + j);
    // A NaN percentage becomes 0, so that sample stays dry; dividing by 100 rather than
    // multiplying by 0.01 gives the correctly rounded quotient on every target.
    const auto m = hn::Div (hn::IfThenZeroElse (hn::IsNaN (read), read), hn::Set (d, 100.0f));
    // Example: percent 50, out 0.2 and wet 0.6 give 0.5 · 0.2 + 0.5 · 0.6 = 0.4 before the gain.
    const auto mixed =
        hn::Add (hn::Mul (hn::Sub (hn::Set (d, 1.0f), m), hn::LoadU (d, out + j)), hn::Mul (m, hn::LoadU (d, wet + j)));
    hn::StoreU (hn::Mul (mixed, hn::Set (d, gain)), d, out + j);
}

void MixAndLevel (float* out, const float* wet, const float* percent, int n, float gain) noexcept
{
    forEachGroup (n, [=] (auto d, size_t j) QUILLMOTH_INLINE_LAMBDA { mixGroup (d, out, wet, percent, gain, j); });
}
} // namespace kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "KernelDispatch.h"

void kernels::mixAndLevel (float* out, const float* wet, const float* percent, int n, float gain) noexcept
{
    // Runs the MixAndLevel built for the target currently selected through KernelTargets.h.
    QUILLMOTH_KERNEL (MixAndLevel) (out, wet, percent, n, gain);
}
#endif
