// The pre-delay's interpolation (see Kernels.h), compiled once per target by Highway's
// foreach_target.h.
#undef HWY_TARGET_INCLUDE
// Names this file so that foreach_target.h includes it again once for each enabled target.
#define HWY_TARGET_INCLUDE "PreDelayKernel.cpp"
#include "KernelConfig.h"

#include <hwy/foreach_target.h>

#include <hwy/highway.h>

#include "KernelLoop-inl.h"
#include "Kernels.h"

HWY_BEFORE_NAMESPACE();
namespace kernels::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Computes newer + fraction * (older - newer) for one vector at offset j; newer sits one place
// after older, so the caller needs n + 1 readable floats from line.
template <class D>
HWY_INLINE void interpolateGroup (D d, const float* line, float* out, float fraction, size_t j) noexcept
{
    const auto older = hn::LoadU (d, line + j);
    const auto newer = hn::LoadU (d, line + j + 1);
    hn::StoreU (hn::Add (newer, hn::Mul (hn::Set (d, fraction), hn::Sub (older, newer))), d, out + j);
}

void Interpolate (const float* line, float* out, int n, float fraction) noexcept
{
    forEachGroup (n, [=] (auto d, size_t j) QUILLMOTH_INLINE_LAMBDA { interpolateGroup (d, line, out, fraction, j); });
}
} // namespace kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "KernelDispatch.h"

// Built once, after the per-target passes, as the single entry point that PreDelay::process calls.
void kernels::interpolate (const float* line, float* out, int n, float fraction) noexcept
{
    QUILLMOTH_KERNEL (Interpolate) (line, out, n, fraction);
}
#endif
