// How every kernel walks its samples: whole vectors first, then the rest in halves of
// eight and four lanes, and one lane at a time at the very end, so that a short block
// still runs mostly vectorised. Included once per target (Highway's -inl.h convention).
#if defined(QUILLMOTH_KERNEL_LOOP_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef QUILLMOTH_KERNEL_LOOP_INL_H_
#undef QUILLMOTH_KERNEL_LOOP_INL_H_
#else
#define QUILLMOTH_KERNEL_LOOP_INL_H_
#endif

#include <hwy/highway.h>

#include <cstddef>

// A kernel's per-group lambda is inlined into the loop, like the rest of the kernel.
#ifndef QUILLMOTH_INLINE_LAMBDA
#if defined(__GNUC__)
#define QUILLMOTH_INLINE_LAMBDA __attribute__ ((always_inline))
#else
#define QUILLMOTH_INLINE_LAMBDA
#endif
#endif

HWY_BEFORE_NAMESPACE();
namespace kernels::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Groups of Lanes(d) samples from j on while they fit; returns where it stopped.
template <class D, class Body>
HWY_INLINE size_t groupsOf (D d, size_t j, size_t n, Body& body) noexcept
{
    for (const auto width = hn::Lanes (d); j + width <= n; j += width)
        body (d, j);
    return j;
}

// Calls body (d, j) for groups of samples [j, j + Lanes (d)) that cover [0, n).
template <class Body>
HWY_INLINE void forEachGroup (int n, Body&& body) noexcept
{
    const auto count = static_cast<size_t> (n > 0 ? n : 0);
    size_t j = groupsOf (hn::ScalableTag<float>(), 0, count, body);
    j = groupsOf (hn::CappedTag<float, 8>(), j, count, body);
    j = groupsOf (hn::CappedTag<float, 4>(), j, count, body);
    groupsOf (hn::CappedTag<float, 1>(), j, count, body);
}
} // namespace kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
