// The delay voice's line pass (see Kernels.h), compiled once per target by Highway's
// foreach_target.h. This is the serial part of the voice: a sample may read what a sample
// shortly before it wrote.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "LinePass.cpp"
#include "KernelConfig.h"

#include <hwy/foreach_target.h>

#include <hwy/highway.h>

#include "Kernels.h"
#include "QuillmothAnalogFlanger.h"

#include <algorithm>

HWY_BEFORE_NAMESPACE();
namespace kernels::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;
using Voice = Quillmoth<float>;

// A vector of up to four values, built in registers from broadcasts and interleaves: a
// vector loaded right after its lanes were stored one by one would wait for the stores, and
// lane inserts go through memory where the processor has no insert instruction (SSSE3).
template <class D, class Value>
HWY_INLINE hn::Vec<D> lanesOf (D d, Value&& value) noexcept
{
    static_assert (hn::MaxLanes (d) <= 4);
#if HWY_TARGET != HWY_SCALAR
    if constexpr (hn::MaxLanes (d) > 1)
    {
        const auto low = hn::InterleaveLower (d, hn::Set (d, value (0)), hn::Set (d, value (1)));
        if constexpr (hn::MaxLanes (d) == 2)
            return low;
        else
            return hn::ConcatLowerLower (d, hn::InterleaveLower (d, hn::Set (d, value (2)), hn::Set (d, value (3))),
                                         low);
    }
    else
#endif
        return hn::Set (d, value (0));
}

// The feedback gains of a group of samples from the shared ramp, one step a sample.
template <class D>
HWY_INLINE hn::Vec<D> groupGains (D d, GainRamp& ramp) noexcept
{
    float gains[4];
    for (size_t i = 0; i < hn::Lanes (d); ++i)
        gains[i] = std::clamp (ramp.getNextValue(), 0.0f, Voice::maxFeedbackGain);
    return lanesOf (d, [&] (size_t i) { return gains[i]; });
}

// The line samples at the given places (a gather costs more for so few lanes).
template <class D>
HWY_INLINE hn::Vec<D> lineSamples (D d, const float* buffer, const std::uint32_t* places) noexcept
{
    return lanesOf (d, [=] (size_t i) { return buffer[places[i]]; });
}

// Lanes(d) samples of one channel from sample j on. No tap of the group may read a place
// that an earlier sample of the group writes.
template <class D>
HWY_INLINE void lineGroup (D d, LineChannel& c, size_t j, hn::Vec<D> gain) noexcept
{
    const auto width = hn::Lanes (d);
    const auto zero = hn::Zero (d);
    const auto a = lineSamples (d, c.buffer, c.newer + j);
    const auto b = lineSamples (d, c.buffer, c.older + j);
    const auto f = hn::LoadU (d, c.fraction + j);
    const auto blend = hn::Add (hn::Mul (hn::Sub (hn::Set (d, 1.0f), f), a), hn::Mul (f, b));
    const auto delayed = hn::IfThenElse (hn::Eq (f, zero), a, blend);

    const auto x = hn::LoadU (d, c.io + j);
    const auto written = hn::Add (x, hn::Mul (gain, delayed));
    // A NaN would circulate in the feedback line for ever; it is dropped instead. (Which
    // operand Min and Max return for a NaN differs between targets; those lanes are
    // replaced anyway.)
    const auto limited = hn::Min (hn::Max (written, hn::Set (d, -Voice::lineLimit)), hn::Set (d, Voice::lineLimit));
    const auto stored = hn::IfThenZeroElse (hn::IsNaN (written), limited);

    // The write position moves down by one a sample: the group fills its places
    // downwards, stored in reverse as one piece unless it wraps.
    if (c.write >= width)
    {
        hn::StoreU (hn::Reverse (d, stored), d, c.buffer + (c.write - (width - 1)));
        c.write -= width;
    }
    else
    {
        float each[hn::MaxLanes (d)];
        hn::Store (stored, d, each);
        for (size_t i = 0; i < width; ++i)
        {
            c.buffer[c.write] = each[i];
            c.write = (c.write != 0 ? c.write : c.size) - 1;
        }
    }

    const auto out = hn::Add (hn::Mul (hn::Set (d, c.wetGain), delayed), hn::Mul (hn::Set (d, c.dryGain), x));
    hn::StoreU (out, d, c.io + j);
}

// Groups of Lanes(d) samples of each channel while they fit; returns where it stopped.
template <class D>
size_t lineGroups (D d, LineChannel& left, LineChannel& right, size_t j, size_t n, GainRamp* ramp) noexcept
{
    const auto width = hn::Lanes (d);
    if (ramp != nullptr)
    {
        for (; j + width <= n; j += width)
        {
            const auto gain = groupGains (d, *ramp);
            lineGroup (d, left, j, gain);
            lineGroup (d, right, j, gain);
        }
        return j;
    }
    const auto leftGain = hn::Set (d, left.feedbackGain);
    const auto rightGain = hn::Set (d, right.feedbackGain);
    for (; j + width <= n; j += width)
    {
        lineGroup (d, left, j, leftGain);
        lineGroup (d, right, j, rightGain);
    }
    return j;
}

void LinePass (LineChannel (&channels)[2], int n, int reach, GainRamp* sharedRamp) noexcept
{
    // Local copies, so that the write positions stay in registers.
    auto left = channels[0];
    auto right = channels[1];
    auto ramp = sharedRamp != nullptr ? *sharedRamp : GainRamp();
    auto* rampHere = sharedRamp != nullptr ? &ramp : nullptr;
    const auto count = static_cast<size_t> (std::max (n, 0));
    size_t j = 0;
    if (reach >= 4)
        j = lineGroups (hn::CappedTag<float, 4>(), left, right, j, count, rampHere);
    if (reach >= 2)
        j = lineGroups (hn::CappedTag<float, 2>(), left, right, j, count, rampHere);
    lineGroups (hn::CappedTag<float, 1>(), left, right, j, count, rampHere);
    channels[0].write = left.write;
    channels[1].write = right.write;
    if (sharedRamp != nullptr)
        *sharedRamp = ramp;
}
} // namespace kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "KernelDispatch.h"

void kernels::linePass (LineChannel (&channels)[2], int n, int reach, GainRamp* sharedRamp) noexcept
{
    QUILLMOTH_KERNEL (LinePass) (channels, n, reach, sharedRamp);
}
#endif
