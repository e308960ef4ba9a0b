// The oscillator and the read taps of the delay voice (see Kernels.h), compiled once per
// target by Highway's foreach_target.h.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "TapKernels.cpp"
#include "KernelConfig.h"

#include <hwy/foreach_target.h>

#include <hwy/highway.h>

#include "KernelLoop-inl.h"
#include "Kernels.h"
#include "LFO.h"
#include "QuillmothAnalogFlanger.h"

HWY_BEFORE_NAMESPACE();
namespace kernels::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;
using Voice = Quillmoth<float>;

// The phases of a group of samples: side by side where the group's steps stay inside one
// binade (the same values, see LFO::EvenSteps), otherwise one after the other.
class PhaseSteps
{
public:
    PhaseSteps (float phase, float phaseIncrement) noexcept
        : next (phase)
        , increment (phaseIncrement)
        , plainSteps (LFO::stepsStayInsideTable (phase, phaseIncrement))
        , even (LFO::evenStepsFrom (phase, phaseIncrement))
    {
    }

    template <class D>
    HWY_INLINE hn::Vec<D> group (D d) noexcept
    {
        const auto width = hn::Lanes (d);
        if (even.valid &&
            static_cast<double> (next) + static_cast<double> (width) * static_cast<double> (even.step) < even.end)
        {
            const auto first = next;
            next += static_cast<float> (width) * even.step;
            return hn::Add (hn::Set (d, first), hn::Mul (hn::Iota (d, 0), hn::Set (d, even.step)));
        }
        alignas (64) float stepped[hn::MaxLanes (d)];
        for (size_t i = 0; i < width; ++i)
        {
            stepped[i] = next;
            next = plainSteps ? LFO::advancedInsideTable (next, increment) : LFO::advanced (next, increment);
        }
        even = LFO::evenStepsFrom (next, increment);
        return hn::Load (d, stepped);
    }

    float phase() const noexcept { return next; }

private:
    float next;
    const float increment;
    const bool plainSteps;
    LFO::EvenSteps even;
};

// The table values at the integer positions i0 and i0 + 1 (wrapping to 0). An oscillator
// moves slowly, so a group usually reads within as many neighbouring points as it has
// lanes; those are loaded in one piece and picked out with a lane shuffle, which is much
// cheaper than a gather.
template <class D, class VI>
HWY_INLINE void tablePoints (D d, const float* table, VI i0, hn::Vec<D>& a, hn::Vec<D>& b) noexcept
{
    const hn::RebindToSigned<D> di;
    const auto width = static_cast<int> (hn::Lanes (d));
    const int first = hn::GetLane (i0);
    const auto lane = hn::Sub (i0, hn::Set (di, first));
    // Every lane within [0, width): as unsigned numbers, no lane above width - 1.
    const hn::RebindToUnsigned<D> du;
    const auto unsignedLane = hn::BitCast (du, lane);
    const auto inWindow =
        hn::Eq (hn::Min (unsignedLane, hn::Set (du, static_cast<std::uint32_t> (width - 1))), unsignedLane);
    if (first <= LFO::tableSize - 1 - width && hn::AllTrue (du, inWindow))
    {
        const auto indices = hn::IndicesFromVec (d, lane);
        a = hn::TableLookupLanes (hn::LoadU (d, table + first), indices);
        b = hn::TableLookupLanes (hn::LoadU (d, table + first + 1), indices);
        return;
    }
    const auto i1 = hn::And (hn::Add (i0, hn::Set (di, 1)), hn::Set (di, LFO::tableSize - 1));
    a = hn::GatherIndex (d, table, i0);
    b = hn::GatherIndex (d, table, i1);
}

// The whole part of x, for 0 <= x < 2^23: as a float and as an integer. (A float-to-integer
// conversion needs fixing up for out-of-range values on some targets, which these never
// are; adding 2^23 puts the integer into the low bits of the float.)
template <class D>
HWY_INLINE void wholePart (D d, hn::Vec<D> x, hn::Vec<D>& whole, hn::Vec<hn::RebindToSigned<D>>& integer) noexcept
{
    const hn::RebindToSigned<D> di;
    if constexpr (hn::MaxLanes (d) == 1)
    {
        // One lane (the plain target and the last samples of a chunk): a plain conversion.
        const auto i = static_cast<std::int32_t> (hn::GetLane (x));
        whole = hn::Set (d, static_cast<float> (i));
        integer = hn::Set (di, i);
    }
    else
    {
        const auto shift = hn::Set (d, 8388608.0f);
#if HWY_TARGET == HWY_SSSE3
        // No rounding instruction: Floor would be emulated for every input. Here x + 2^23
        // rounds x to the nearest integer, one too high where it rounded up.
        const auto shifted = hn::Add (x, shift);
        const auto nearest = hn::Sub (shifted, shift);
        const auto roundedUp = hn::Gt (nearest, x);
        whole = hn::Sub (nearest, hn::IfThenElseZero (roundedUp, hn::Set (d, 1.0f)));
        integer = hn::Add (hn::Sub (hn::BitCast (di, shifted), hn::BitCast (di, shift)),
                           hn::VecFromMask (di, hn::RebindMask (di, roundedUp)));
#else
        whole = hn::Floor (x);
        integer = hn::Sub (hn::BitCast (di, hn::Add (whole, shift)), hn::BitCast (di, shift));
#endif
    }
}

// LFO::valueAt for a group of read positions (phase + shift): the same operations, with
// positions outside the table read as 0 and reported through inTable.
template <class D>
HWY_INLINE hn::Vec<D> oscillatorValues (D d, hn::Vec<D> phases, float shift, const float* table, bool unipolar,
                                        bool& inTable) noexcept
{
    const auto length = hn::Set (d, static_cast<float> (LFO::tableSize));
    const auto zero = hn::Zero (d);
    const auto one = hn::Set (d, 1.0f);
    auto p = hn::Add (phases, hn::Set (d, shift));
    p = hn::Sub (p, hn::IfThenElseZero (hn::Ge (p, length), length));
    const auto inside = hn::And (hn::Ge (p, zero), hn::Lt (p, length));
    inTable = inTable && hn::AllTrue (d, inside);
    // Masked before the conversion, which no target defines alike for NaN or huge values.
    p = hn::IfThenElseZero (inside, p);

    hn::Vec<D> whole;
    hn::Vec<hn::RebindToSigned<D>> i0;
    wholePart (d, p, whole, i0);
    const auto f = hn::Sub (p, whole);
    hn::Vec<D> a, b;
    tablePoints (d, table, i0, a, b);
    const auto v = hn::Add (hn::Mul (hn::Sub (one, f), a), hn::Mul (f, b));
    if (!unipolar)
        return v;
    const auto half = hn::Set (d, 0.5f);
    const auto u = hn::Add (hn::Mul (v, half), half);
    return hn::IfThenZeroElse (hn::Or (hn::Lt (u, zero), hn::Gt (u, one)), u);
}

// seconds · rate, multiplied in double precision and rounded to float.
template <class D>
HWY_INLINE hn::Vec<D> timesRateInDouble (D d, hn::Vec<D> seconds, double rate) noexcept
{
#if HWY_TARGET != HWY_SCALAR
    if constexpr (hn::MaxLanes (d) > 1)
    {
        const hn::Half<D> dh;
        const hn::Rebind<double, decltype (dh)> dd;
        const auto low =
            hn::DemoteTo (dh, hn::Mul (hn::PromoteTo (dd, hn::LowerHalf (dh, seconds)), hn::Set (dd, rate)));
        const auto high =
            hn::DemoteTo (dh, hn::Mul (hn::PromoteTo (dd, hn::UpperHalf (dh, seconds)), hn::Set (dd, rate)));
        return hn::Combine (d, high, low);
    }
    else
#endif
    {
        const hn::Rebind<double, D> dd;
        return hn::DemoteTo (d, hn::Mul (hn::PromoteTo (dd, seconds), hn::Set (dd, rate)));
    }
}

// The read taps of a group of samples starting at sample j of the chunk. The delay is
// held between 0.1 and 200 ms (a NaN delay takes the shortest); the newer sample lies
// k + 1 places past the write position, or the whole line less one where the delay
// reaches past it. All positions stay well inside 32 bits (the voice checks the line's
// size and rate before it runs the chunked pass).
template <bool rateIsFloat, class D>
HWY_INLINE void tapsFor (D d, hn::Vec<D> lfoValues, const TapDelay delay, const TapLine line, int j) noexcept
{
    const hn::RebindToSigned<D> di;
    const auto delayMs = hn::Mul (hn::Set (d, delay.depthMs), lfoValues);
    // Above 200 ms the quotient, correctly rounded, is 0.2 or more, and below it at most
    // 0.2: the minimum is the cap. (What Min gives for a NaN is replaced just below.)
    auto seconds = hn::Min (hn::Div (delayMs, hn::Set (d, 1000.0f)), hn::Set (d, Voice::longestDelaySeconds));
    seconds = hn::IfThenElse (hn::Ge (delayMs, hn::Set (d, Voice::shortestDelayMs)), seconds,
                              hn::Set (d, Voice::shortestDelaySeconds));
    hn::Vec<D> delaySamples;
    if constexpr (rateIsFloat)
        delaySamples = hn::Mul (seconds, hn::Set (d, static_cast<float> (delay.sampleRate)));
    else
        delaySamples = timesRateInDouble (d, seconds, delay.sampleRate);
    // At most 0.2 s at below 4e7 Hz: far below 2^23 samples.
    hn::Vec<D> whole;
    hn::Vec<hn::RebindToSigned<D>> k;
    wholePart (d, delaySamples, whole, k);
    const auto frac = hn::Sub (delaySamples, whole);

    const auto size = hn::Set (di, line.size);
    const auto last = hn::Set (di, line.size - 1);
    const auto one = hn::Set (di, 1);
    const auto inLine = hn::Lt (k, last);
    const auto offset = hn::Min (hn::Add (k, one), last); // k + 1, or last where k reaches past it
    // The place lies within one line length either side of the line (the voice runs the
    // chunked pass on lines at least a chunk long).
    const hn::RebindToUnsigned<D> du;
    const auto p = hn::Add (hn::Sub (hn::Set (di, line.firstWrite - j), hn::Iota (di, 0)), offset);
#if HWY_TARGET == HWY_SSSE3
    // No unsigned minimum (it would be emulated three times): compare and correct instead.
    const auto placeInLine = hn::Sub (hn::Add (p, hn::IfThenElseZero (hn::Lt (p, hn::Zero (di)), size)),
                                      hn::IfThenElseZero (hn::Gt (p, last), size));
    const auto next = hn::Add (placeInLine, one);
    const auto place = hn::BitCast (du, placeInLine);
    const auto nextPlace = hn::BitCast (du, hn::Sub (next, hn::IfThenElseZero (hn::Gt (next, last), size)));
#else
    // Of p - size, p and p + size the one inside the line is the smallest as an unsigned number.
    const auto place = hn::Min (hn::BitCast (du, p),
                                hn::Min (hn::BitCast (du, hn::Sub (p, size)), hn::BitCast (du, hn::Add (p, size))));
    const auto next = hn::Add (place, hn::Set (du, 1u));
    const auto nextPlace = hn::Min (next, hn::Sub (next, hn::BitCast (du, size)));
#endif

    const auto interpolates = hn::And (hn::RebindMask (d, inLine), hn::Gt (frac, hn::Set (d, Voice::smallestFraction)));
    const auto at = static_cast<size_t> (j);
    hn::StoreU (place, du, line.newer + at);
    hn::StoreU (nextPlace, du, line.older + at);
    hn::StoreU (hn::IfThenElseZero (interpolates, frac), d, line.fraction + at);
}

// Both oscillators unipolar (as the processor runs them), or each as it is set.
enum class Polarity
{
    bothUnipolar,
    eachAsSet
};

template <bool rateIsFloat, Polarity polarity, class D>
HWY_INLINE void oscillatorTapsGroup (D d, PhaseSteps& steps, const OscillatorPair& o, const TapDelay delay,
                                     const TapLine left, const TapLine right, int j, float* phases,
                                     bool& inTable) noexcept
{
    const auto p = steps.group (d);
    hn::StoreU (p, d, phases + j);
    const bool leftUnipolar = polarity == Polarity::bothUnipolar || o.unipolar[0];
    const bool rightUnipolar = polarity == Polarity::bothUnipolar || o.unipolar[1];
    tapsFor<rateIsFloat> (d, oscillatorValues (d, p, o.shift[0], o.table[0], leftUnipolar, inTable), delay, left, j);
    tapsFor<rateIsFloat> (d, oscillatorValues (d, p, o.shift[1], o.table[1], rightUnipolar, inTable), delay, right, j);
}

template <bool rateIsFloat, Polarity polarity>
float oscillatorTapsFor (const OscillatorPair o, const TapDelay delay, const TapLine (&lines)[2], int n, float* phases,
                         bool& tableReadsExact) noexcept
{
    // Plain local copies: the stores into the tap arrays would otherwise make the compiler
    // read the settings again after every group.
    const TapLine left = lines[0];
    const TapLine right = lines[1];
    PhaseSteps steps (o.phase, o.increment);
    bool inTable = true;
    forEachGroup (n,
                  [&] (auto d, size_t j) QUILLMOTH_INLINE_LAMBDA
                  {
                      oscillatorTapsGroup<rateIsFloat, polarity> (d, steps, o, delay, left, right, static_cast<int> (j),
                                                                  phases, inTable);
                  });
    tableReadsExact = inTable;
    return steps.phase();
}

float OscillatorTaps (const OscillatorPair& o, const TapDelay& delay, const TapLine (&lines)[2], int n, float* phases,
                      bool& tableReadsExact) noexcept
{
    const bool bothUnipolar = o.unipolar[0] && o.unipolar[1];
    if (delay.rateIsFloat)
        return bothUnipolar
                   ? oscillatorTapsFor<true, Polarity::bothUnipolar> (o, delay, lines, n, phases, tableReadsExact)
                   : oscillatorTapsFor<true, Polarity::eachAsSet> (o, delay, lines, n, phases, tableReadsExact);
    return bothUnipolar ? oscillatorTapsFor<false, Polarity::bothUnipolar> (o, delay, lines, n, phases, tableReadsExact)
                        : oscillatorTapsFor<false, Polarity::eachAsSet> (o, delay, lines, n, phases, tableReadsExact);
}

template <bool rateIsFloat>
void delayTapsFor (const float* lfoValues, int n, const TapDelay delay, const TapLine line) noexcept
{
    forEachGroup (n, [=] (auto d, size_t j) QUILLMOTH_INLINE_LAMBDA
                  { tapsFor<rateIsFloat> (d, hn::LoadU (d, lfoValues + j), delay, line, static_cast<int> (j)); });
}

void DelayTaps (const float* lfoValues, int n, const TapDelay& delay, const TapLine& line) noexcept
{
    if (delay.rateIsFloat)
        delayTapsFor<true> (lfoValues, n, delay, line);
    else
        delayTapsFor<false> (lfoValues, n, delay, line);
}
} // namespace kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "KernelDispatch.h"

float kernels::oscillatorTaps (const OscillatorPair& oscillators, const TapDelay& delay, const TapLine (&lines)[2],
                               int n, float* phases, bool& tableReadsExact) noexcept
{
    return QUILLMOTH_KERNEL (OscillatorTaps) (oscillators, delay, lines, n, phases, tableReadsExact);
}

void kernels::delayTaps (const float* lfoValues, int n, const TapDelay& delay, const TapLine& line) noexcept
{
    QUILLMOTH_KERNEL (DelayTaps) (lfoValues, n, delay, line);
}
#endif
