// The colour stage (see Kernels.h), compiled once per target by Highway's foreach_target.h.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ColourKernel.cpp"
#include "KernelConfig.h"

#include <hwy/foreach_target.h>

#include <hwy/highway.h>

#include "KernelLoop-inl.h"
#include "Kernels.h"

#include <algorithm>
#include <cmath>

#ifndef QUILLMOTH_COLOUR_CONSTANTS
#define QUILLMOTH_COLOUR_CONSTANTS
namespace kernels::colour_constants
{
// Gains of the stage: +6 dB into the cubic arctangent, +3 dB into the linear one, and
// -6 dB on the blend; pi divides the linear one.
inline const float drive = std::pow (10.0f, 0.3f);
inline const float edge = std::pow (10.0f, 0.15f);
inline const float trim = std::pow (10.0f, -0.3f);
inline const float inversePi = 1.0f / 3.14159265358979323846f;

// The arctangent is a polynomial within about two units in the last place of a float:
// arguments above tan (pi / 8) are folded with atan (a) = pi / 4 + atan ((a - 1) / (a + 1)),
// and the rest is the odd polynomial t - c3 t^3 + c5 t^5 - c7 t^7 + c9 t^9.
constexpr float atanFoldAbove = 0.41421356f;
constexpr float atanFoldAngle = 0.78539816f;
constexpr float atanC3 = 3.33329491539e-1f;
constexpr float atanC5 = 1.99777106478e-1f;
constexpr float atanC7 = 1.38776856032e-1f;
constexpr float atanC9 = 8.05374449538e-2f;

// The stage's input is limited to ±1 and its output to ±2.
constexpr float inputLimit = 1.0f;
constexpr float outputLimit = 2.0f;
} // namespace kernels::colour_constants
#endif

HWY_BEFORE_NAMESPACE();
namespace kernels::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;
namespace k = kernels::colour_constants;

// min (max (v, -limit), limit) with a NaN kept as NaN on every target. Min and Max
// disagree between targets on a NaN operand: x86 returns the second operand, NEON (IEEE
// minNum) and the plain targets the other one; where that drops the NaN, compare and select.
template <class D>
HWY_INLINE hn::Vec<D> limited (D d, hn::Vec<D> v, float limit) noexcept
{
    const auto low = hn::Set (d, -limit);
    const auto high = hn::Set (d, limit);
#if HWY_ARCH_X86 && HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128
    return hn::Min (high, hn::Max (low, v));
#else
    const auto raised = hn::IfThenElse (hn::Lt (v, low), low, v);
    return hn::IfThenElse (hn::Gt (raised, high), high, raised);
#endif
}

// Exact at 0 and odd like atan; both candidates of the fold are computed, so that the
// selection needs no branch.
template <class D>
HWY_INLINE hn::Vec<D> arctangent (D d, hn::Vec<D> x) noexcept
{
    const auto one = hn::Set (d, 1.0f);
    const auto a = hn::Abs (x);
    const auto folded = hn::Div (hn::Sub (a, one), hn::Add (a, one));
    const auto fold = hn::Gt (a, hn::Set (d, k::atanFoldAbove));
    const auto t = hn::IfThenElse (fold, folded, a);
    const auto base = hn::IfThenElseZero (fold, hn::Set (d, k::atanFoldAngle));
    const auto z = hn::Mul (t, t);
    auto p = hn::Sub (hn::Mul (hn::Set (d, k::atanC9), z), hn::Set (d, k::atanC7));
    p = hn::Add (hn::Mul (p, z), hn::Set (d, k::atanC5));
    p = hn::Sub (hn::Mul (p, z), hn::Set (d, k::atanC3));
    p = hn::Add (hn::Mul (hn::Mul (p, z), t), t);
    const auto r = hn::Add (base, p);
    // -r below zero: the sign bit flipped where x < 0.
    return hn::Xor (r, hn::IfThenElseZero (hn::Lt (x, hn::Zero (d)), hn::Set (d, -0.0f)));
}

// x = the sample limited to ±1; x + amount · (atan (drive · x³) + atan (edge · x) / pi),
// limited to ±2.
template <class D>
HWY_INLINE hn::Vec<D> coloured (D d, hn::Vec<D> sample, hn::Vec<D> scaledAmount) noexcept
{
    const auto x = limited (d, sample, k::inputLimit);
    const auto cubed = hn::Mul (hn::Mul (x, x), x);
    const auto shaped =
        hn::Add (arctangent (d, hn::Mul (hn::Set (d, k::drive), cubed)),
                 hn::Mul (arctangent (d, hn::Mul (hn::Set (d, k::edge), x)), hn::Set (d, k::inversePi)));
    return limited (d, hn::Add (x, hn::Mul (scaledAmount, shaped)), k::outputLimit);
}

// trim · (percent / 100)
template <class D>
HWY_INLINE hn::Vec<D> scaledAmount (D d, hn::Vec<D> percent) noexcept
{
    return hn::Mul (hn::Set (d, k::trim), hn::Div (percent, hn::Set (d, 100.0f)));
}

void Colour (float* samples, int n, float percent) noexcept
{
    const float amount = k::trim * (percent / 100.0f);
    if (amount == 0.0f)
    {
        // Nothing but the input limit is left, and the limit alone keeps a -0 as it is.
        forEachGroup (n, [=] (auto d, size_t j) QUILLMOTH_INLINE_LAMBDA
                      { hn::StoreU (limited (d, hn::LoadU (d, samples + j), k::inputLimit), d, samples + j); });
        return;
    }
    forEachGroup (n, [=] (auto d, size_t j) QUILLMOTH_INLINE_LAMBDA
                  { hn::StoreU (coloured (d, hn::LoadU (d, samples + j), hn::Set (d, amount)), d, samples + j); });
}

void ColourRamp (float* samples, const float* percents, int n) noexcept
{
    forEachGroup (n,
                  [=] (auto d, size_t j) QUILLMOTH_INLINE_LAMBDA
                  {
                      const auto amount = scaledAmount (d, hn::LoadU (d, percents + j));
                      hn::StoreU (coloured (d, hn::LoadU (d, samples + j), amount), d, samples + j);
                  });
}
} // namespace kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "KernelDispatch.h"

void kernels::colour (float* samples, int n, float percent) noexcept
{
    QUILLMOTH_KERNEL (Colour) (samples, n, percent);
}

void kernels::colourRamp (float* samples, const float* percents, int n) noexcept
{
    QUILLMOTH_KERNEL (ColourRamp) (samples, percents, n);
}

double kernels::colourSmallSignalGain (double percent) noexcept
{
    // Near zero the cubic term vanishes and the linear arctangent has slope edge / pi.
    namespace k = colour_constants;
    const auto amount = std::clamp (percent / 100.0, 0.0, 1.0);
    return 1.0 + static_cast<double> (k::trim) * static_cast<double> (k::edge * k::inversePi) * amount;
}
#endif
