#include "QuillmothAnalogFlanger.h"

#include "CpuDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if QUILLMOTH_WIDE_TAPS
#include <immintrin.h>
#endif

template <typename SampleType>
void Quillmoth<SampleType>::clearDelayLines()
{
    for (auto& line : delayChannels)
    {
        line.buffer.assign (static_cast<size_t> (std::max (bufferLength, 0)), SampleType (0));
        line.writeIndex = 0;
    }
}

template <typename SampleType>
inline SampleType Quillmoth<SampleType>::step (Cursor& line, SampleType x, SampleType lfoValue, SampleType fb,
                                               SampleType wetGain, SampleType dryGain) const noexcept
{
    const SampleType delayMs = depthMs * lfoValue;
    SampleType delaySeconds = delayMs > longestDelayMs ? longestDelaySeconds : delayMs / SampleType (1000);
    if (delayMs < shortestDelayMs)
        delaySeconds = shortestDelaySeconds;

    const auto delaySamples = static_cast<SampleType> (static_cast<double> (delaySeconds) * sampleRate);
    const auto k = static_cast<std::int64_t> (delaySamples);
    const auto size = line.size;
    const auto w = line.write;
    auto* buffer = line.buffer;

    // The line is read before the current input is written, so the read position
    // k + 1 holds the sample written k + 1 samples ago. w < size and k + 2 <= size,
    // so one subtraction wraps an index.
    SampleType delayed;
    if (k < static_cast<std::int64_t> (size) - 1)
    {
        auto newer = w + static_cast<std::uint64_t> (k) + 1;
        newer -= newer >= size ? size : 0;
        const SampleType frac = delaySamples - static_cast<SampleType> (k);
        if (frac > SampleType (0.001))
        {
            auto older = newer + 1;
            older -= older >= size ? size : 0;
            delayed = (SampleType (1) - frac) * buffer[newer] + frac * buffer[older];
        }
        else
        {
            delayed = buffer[newer];
        }
    }
    else
    {
        delayed = buffer[w != 0 ? w - 1 : size - 1];
    }

    const SampleType g = std::clamp (fb, SampleType (0), maxFeedbackGain);
    const SampleType written = x + g * delayed;
    // A NaN would circulate in the feedback line for ever; it is dropped instead.
    buffer[w] = std::isnan (written) ? SampleType (0) : std::clamp (written, -lineLimit, lineLimit);
    line.write = (w != 0 ? w : size) - 1;
    return wetGain * delayed + dryGain * x;
}

template <typename SampleType>
bool Quillmoth<SampleType>::levelsRamping (size_t channel) const noexcept
{
    return feedbackLevel[channel].isSmoothing() || wetLevel[channel].isSmoothing() || dryLevel[channel].isSmoothing();
}

template <typename SampleType>
void Quillmoth<SampleType>::modDelay (const SampleType* input, SampleType* output, const int& channel)
{
    if (channel < 0 || channel > 1 || numSamples <= 0)
        return;

    const auto c = static_cast<size_t> (channel);
    auto& line = delayChannels[c];
    if (line.buffer.empty())
        return;

    Cursor cursor{line.buffer.data(), static_cast<std::uint64_t> (line.buffer.size()), line.writeIndex};
    auto& lfo = lfos[c];
    int i = 0;
    for (; i < numSamples && levelsRamping (c); ++i)
    {
        const SampleType fb = feedbackLevel[c].getNextValue();
        const SampleType wetGain = wetLevel[c].getNextValue();
        const SampleType dryGain = dryLevel[c].getNextValue();
        output[i] = step (cursor, input[i], lfo.nextValue(), fb, wetGain, dryGain);
    }

    // Once the levels have settled, each step would return the same targets.
    const SampleType fb = feedbackLevel[c].getTargetValue();
    const SampleType wetGain = wetLevel[c].getTargetValue();
    const SampleType dryGain = dryLevel[c].getTargetValue();
    for (; i < numSamples; ++i)
        output[i] = step (cursor, input[i], lfo.nextValue(), fb, wetGain, dryGain);

    line.writeIndex = cursor.write;
}

template <typename SampleType>
bool Quillmoth<SampleType>::canRunStereo() const noexcept
{
    const auto& a = lfos[0];
    const auto& b = lfos[1];
    return a.phase == b.phase && a.phaseIncrement == b.phaseIncrement && !delayChannels[0].buffer.empty() &&
           !delayChannels[1].buffer.empty();
}

template <typename SampleType>
int Quillmoth<SampleType>::shortestTapOffset (bool rateIsFloat) const noexcept
{
    // The shortest delay is 0.1 ms, rounded down to whole samples as the taps do it;
    // a tap past the line's end reads the oldest sample, one place short of a full turn.
    const float seconds = shortestDelaySeconds;
    const auto samples = rateIsFloat ? seconds * static_cast<float> (sampleRate)
                                     : static_cast<float> (static_cast<double> (seconds) * sampleRate);
    const auto size = std::min (delayChannels[0].buffer.size(), delayChannels[1].buffer.size());
    if (!(samples >= 0.0f) || size < 2)
        return 0;
    return static_cast<int> (std::min (static_cast<double> (samples) + 1.0, static_cast<double> (size - 1)));
}

template <typename SampleType>
bool Quillmoth<SampleType>::chunkedStereoFits() const noexcept
{
    // The chunked pass keeps delay positions in 32-bit integers and needs every whole
    // delay (at most 0.2 s) to be exact as a float.
    const auto size = delayChannels[0].buffer.size();
    return size == delayChannels[1].buffer.size() && size < (std::size_t (1) << 24) && sampleRate > 0.0 &&
           sampleRate < 4.0e7;
}

namespace
{
using Limits = Quillmoth<float>;

// Where the read taps of one channel's chunk go: the line length, the write position
// of the chunk's first sample (it moves down by one each sample), and the arrays.
struct TapOut
{
    std::int32_t size;
    std::int32_t firstWrite;
    std::uint32_t* newer;
    std::uint32_t* older;
    float* fraction;
};

template <typename Taps, typename Line>
TapOut tapOut (Taps& taps, const Line& line) noexcept
{
    return {static_cast<std::int32_t> (line.buffer.size()), static_cast<std::int32_t> (line.writeIndex),
            taps.newer.data(), taps.older.data(), taps.fraction.data()};
}

// What the tap loops read, copied out of the voice before they start: the stores into
// the tap arrays would otherwise make the compiler read the voice's members again
// every time.
struct TapInputs
{
    float increment;
    float shift[2];
    const float* table[2];
    bool unipolar[2];
    TapOut out[2];
    float depth;
    double rate;
    float* phases;
};

// The oscillator phases of the tap loops, a group of samples at a time: side by side
// where the group's steps stay inside one binade (the same values, see LFO::EvenSteps),
// otherwise one after the other.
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

    // True when the group's phases are first + i * step; otherwise they are written into
    // stepped.
    template <int width>
    bool group (float& first, float& step, float* stepped) noexcept
    {
        if (even.valid && static_cast<double> (next) + width * static_cast<double> (even.step) < even.end)
        {
            first = next;
            step = even.step;
            next += static_cast<float> (width) * even.step;
            return true;
        }
        for (int i = 0; i < width; ++i)
        {
            stepped[i] = next;
            next = plainSteps ? LFO::advancedInsideTable (next, increment) : LFO::advanced (next, increment);
        }
        even = LFO::evenStepsFrom (next, increment);
        return false;
    }

    float phase() const noexcept { return next; }

private:
    float next;
    const float increment;
    const bool plainSteps;
    LFO::EvenSteps even;
};

// The read tap of step() for one LFO value, sample j of the chunk: the places of the
// newer and the older sample in the line, and the fraction of the older one (0 when
// only the newer is read). The newer sample lies offset = k + 1 places (at most the
// line length less one) past the write position. With a rate that is exact as a float,
// the float product rounds the exact product once, as the double one does. All
// positions stay well inside 32 bits (see chunkedStereoFits).
template <bool rateIsFloat>
inline void delayTap (float lfoValue, float depthMs, double sampleRate, const TapOut& out, int j) noexcept
{
    const float delayMs = depthMs * lfoValue;
    float delaySeconds = delayMs > Limits::longestDelayMs ? Limits::longestDelaySeconds : delayMs / 1000.0f;
    delaySeconds = delayMs < Limits::shortestDelayMs ? Limits::shortestDelaySeconds : delaySeconds;
    const auto delaySamples = rateIsFloat ? delaySeconds * static_cast<float> (sampleRate)
                                          : static_cast<float> (static_cast<double> (delaySeconds) * sampleRate);
    const auto k = static_cast<std::int32_t> (delaySamples);
    const float frac = delaySamples - static_cast<float> (k);
    const bool inLine = k < out.size - 1;
    const auto offset = inLine ? k + 1 : out.size - 1;

    auto p = out.firstWrite - j + offset;
    p = p >= out.size ? p - out.size : p;
    p = p < 0 ? p + out.size : p;
    const auto next = p + 1 >= out.size ? p + 1 - out.size : p + 1;
    const auto at = static_cast<size_t> (j);
    out.newer[at] = static_cast<std::uint32_t> (p);
    out.older[at] = static_cast<std::uint32_t> (next);
    out.fraction[at] = (inLine & (frac > 0.001f)) ? frac : 0.0f;
}

#if defined(__SSE2__)
// LFO::valueAt and delayTap for four samples at once, with the same operations;
// only the table reads are made one by one.
template <bool unipolar>
inline __m128 oscillatorQuad (__m128 p, __m128 shift, const float* table, bool& allInTable) noexcept
{
    const __m128 length = _mm_set1_ps (static_cast<float> (LFO::tableSize));
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps (1.0f);
    p = _mm_add_ps (p, shift);
    p = _mm_sub_ps (p, _mm_and_ps (_mm_cmpge_ps (p, length), length));
    const __m128 inTable = _mm_and_ps (_mm_cmpge_ps (p, zero), _mm_cmplt_ps (p, length));
    allInTable &= _mm_movemask_ps (inTable) == 0xF;
    p = _mm_and_ps (p, inTable);

    const __m128i i0 = _mm_cvttps_epi32 (p);
    const __m128i i1 = _mm_and_si128 (_mm_add_epi32 (i0, _mm_set1_epi32 (1)), _mm_set1_epi32 (LFO::tableSize - 1));
    const __m128 f = _mm_sub_ps (p, _mm_cvtepi32_ps (i0));
    alignas (16) std::int32_t at[4], next[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (at), i0);
    _mm_store_si128 (reinterpret_cast<__m128i*> (next), i1);
    const __m128 a = _mm_setr_ps (table[at[0]], table[at[1]], table[at[2]], table[at[3]]);
    const __m128 b = _mm_setr_ps (table[next[0]], table[next[1]], table[next[2]], table[next[3]]);
    const __m128 v = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, f), a), _mm_mul_ps (f, b));
    if (!unipolar)
        return v;
    const __m128 half = _mm_set1_ps (0.5f);
    const __m128 u = _mm_add_ps (_mm_mul_ps (v, half), half);
    return _mm_andnot_ps (_mm_or_ps (_mm_cmplt_ps (u, zero), _mm_cmpgt_ps (u, one)), u);
}

template <bool rateIsFloat>
inline void delayTapQuad (__m128 lfoValue, float depthMs, double sampleRate, const TapOut& out, int j) noexcept
{
    auto select = [] (__m128 mask, __m128 a, __m128 b)
    { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); };
    const __m128 delayMs = _mm_mul_ps (_mm_set1_ps (depthMs), lfoValue);
    __m128 seconds = select (_mm_cmpgt_ps (delayMs, _mm_set1_ps (Limits::longestDelayMs)),
                             _mm_set1_ps (Limits::longestDelaySeconds), _mm_div_ps (delayMs, _mm_set1_ps (1000.0f)));
    seconds = select (_mm_cmplt_ps (delayMs, _mm_set1_ps (Limits::shortestDelayMs)),
                      _mm_set1_ps (Limits::shortestDelaySeconds), seconds);
    __m128 delaySamples;
    if (rateIsFloat)
    {
        delaySamples = _mm_mul_ps (seconds, _mm_set1_ps (static_cast<float> (sampleRate)));
    }
    else
    {
        const __m128d rate = _mm_set1_pd (sampleRate);
        const __m128 low = _mm_cvtpd_ps (_mm_mul_pd (_mm_cvtps_pd (seconds), rate));
        const __m128 high = _mm_cvtpd_ps (_mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (seconds, seconds)), rate));
        delaySamples = _mm_movelh_ps (low, high);
    }
    const __m128i k = _mm_cvttps_epi32 (delaySamples);
    const __m128 frac = _mm_sub_ps (delaySamples, _mm_cvtepi32_ps (k));
    const __m128i size = _mm_set1_epi32 (out.size);
    const __m128i last = _mm_set1_epi32 (out.size - 1);
    const __m128i inLine = _mm_cmplt_epi32 (k, last);
    const __m128i offset =
        _mm_or_si128 (_mm_and_si128 (inLine, _mm_add_epi32 (k, _mm_set1_epi32 (1))), _mm_andnot_si128 (inLine, last));

    const __m128i writeAt = _mm_sub_epi32 (_mm_set1_epi32 (out.firstWrite - j), _mm_setr_epi32 (0, 1, 2, 3));
    __m128i p = _mm_add_epi32 (writeAt, offset);
    p = _mm_sub_epi32 (p, _mm_and_si128 (_mm_cmpgt_epi32 (p, last), size));
    p = _mm_add_epi32 (p, _mm_and_si128 (_mm_cmplt_epi32 (p, _mm_setzero_si128()), size));
    __m128i next = _mm_add_epi32 (p, _mm_set1_epi32 (1));
    next = _mm_sub_epi32 (next, _mm_and_si128 (_mm_cmpgt_epi32 (next, last), size));

    const __m128 useFraction = _mm_and_ps (_mm_castsi128_ps (inLine), _mm_cmpgt_ps (frac, _mm_set1_ps (0.001f)));
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (out.newer + j), p);
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (out.older + j), next);
    _mm_storeu_ps (out.fraction + j, _mm_and_ps (useFraction, frac));
}
#endif

#if QUILLMOTH_WIDE_TAPS
// The same for eight samples at once, on processors with AVX2 (see tapChunk); the
// table reads are gathers.
template <bool unipolar>
QUILLMOTH_INLINE_AVX2 __m256 oscillatorOctet (__m256 p, __m256 shift, const float* table, bool& allInTable) noexcept
{
    const __m256 length = _mm256_set1_ps (static_cast<float> (LFO::tableSize));
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps (1.0f);
    p = _mm256_add_ps (p, shift);
    p = _mm256_sub_ps (p, _mm256_and_ps (_mm256_cmp_ps (p, length, _CMP_GE_OQ), length));
    const __m256 inTable = _mm256_and_ps (_mm256_cmp_ps (p, zero, _CMP_GE_OQ), _mm256_cmp_ps (p, length, _CMP_LT_OQ));
    allInTable &= _mm256_movemask_ps (inTable) == 0xFF;
    p = _mm256_and_ps (p, inTable);

    const __m256i i0 = _mm256_cvttps_epi32 (p);
    const __m256i i1 =
        _mm256_and_si256 (_mm256_add_epi32 (i0, _mm256_set1_epi32 (1)), _mm256_set1_epi32 (LFO::tableSize - 1));
    const __m256 f = _mm256_sub_ps (p, _mm256_cvtepi32_ps (i0));
    // An LFO moves slowly, so eight samples usually read within eight neighbouring
    // points; those are loaded in one piece and picked out with a permute, which is
    // much cheaper than a gather.
    __m256 a, b;
    const int first = _mm256_cvtsi256_si32 (i0);
    const int last = _mm256_extract_epi32 (i0, 7);
    if (first <= last && last - first <= 7 && first <= LFO::tableSize - 9)
    {
        const __m256i lane = _mm256_sub_epi32 (i0, _mm256_set1_epi32 (first));
        a = _mm256_permutevar8x32_ps (_mm256_loadu_ps (table + first), lane);
        b = _mm256_permutevar8x32_ps (_mm256_loadu_ps (table + first + 1), lane);
    }
    else
    {
        a = _mm256_i32gather_ps (table, i0, 4);
        b = _mm256_i32gather_ps (table, i1, 4);
    }
    const __m256 v = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (one, f), a), _mm256_mul_ps (f, b));
    if (!unipolar)
        return v;
    const __m256 half = _mm256_set1_ps (0.5f);
    const __m256 u = _mm256_add_ps (_mm256_mul_ps (v, half), half);
    return _mm256_andnot_ps (_mm256_or_ps (_mm256_cmp_ps (u, zero, _CMP_LT_OQ), _mm256_cmp_ps (u, one, _CMP_GT_OQ)), u);
}

template <bool rateIsFloat>
QUILLMOTH_INLINE_AVX2 void delayTapOctet (__m256 lfoValue, float depthMs, double sampleRate, const TapOut& out,
                                          int j) noexcept
{
    const __m256 delayMs = _mm256_mul_ps (_mm256_set1_ps (depthMs), lfoValue);
    __m256 seconds = _mm256_blendv_ps (_mm256_div_ps (delayMs, _mm256_set1_ps (1000.0f)),
                                       _mm256_set1_ps (Limits::longestDelaySeconds),
                                       _mm256_cmp_ps (delayMs, _mm256_set1_ps (Limits::longestDelayMs), _CMP_GT_OQ));
    seconds = _mm256_blendv_ps (seconds, _mm256_set1_ps (Limits::shortestDelaySeconds),
                                _mm256_cmp_ps (delayMs, _mm256_set1_ps (Limits::shortestDelayMs), _CMP_LT_OQ));
    __m256 delaySamples;
    if (rateIsFloat)
    {
        delaySamples = _mm256_mul_ps (seconds, _mm256_set1_ps (static_cast<float> (sampleRate)));
    }
    else
    {
        const __m256d rate = _mm256_set1_pd (sampleRate);
        const __m128 low = _mm256_cvtpd_ps (_mm256_mul_pd (_mm256_cvtps_pd (_mm256_castps256_ps128 (seconds)), rate));
        const __m128 high =
            _mm256_cvtpd_ps (_mm256_mul_pd (_mm256_cvtps_pd (_mm256_extractf128_ps (seconds, 1)), rate));
        delaySamples = _mm256_insertf128_ps (_mm256_castps128_ps256 (low), high, 1);
    }
    const __m256i k = _mm256_cvttps_epi32 (delaySamples);
    const __m256 frac = _mm256_sub_ps (delaySamples, _mm256_cvtepi32_ps (k));
    const __m256i size = _mm256_set1_epi32 (out.size);
    const __m256i last = _mm256_set1_epi32 (out.size - 1);
    const __m256i inLine = _mm256_cmpgt_epi32 (last, k);
    const __m256i offset = _mm256_blendv_epi8 (last, _mm256_add_epi32 (k, _mm256_set1_epi32 (1)), inLine);

    const __m256i writeAt =
        _mm256_sub_epi32 (_mm256_set1_epi32 (out.firstWrite - j), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
    __m256i p = _mm256_add_epi32 (writeAt, offset);
    p = _mm256_sub_epi32 (p, _mm256_and_si256 (_mm256_cmpgt_epi32 (p, last), size));
    p = _mm256_add_epi32 (p, _mm256_and_si256 (_mm256_cmpgt_epi32 (_mm256_setzero_si256(), p), size));
    __m256i next = _mm256_add_epi32 (p, _mm256_set1_epi32 (1));
    next = _mm256_sub_epi32 (next, _mm256_and_si256 (_mm256_cmpgt_epi32 (next, last), size));

    const __m256 useFraction =
        _mm256_and_ps (_mm256_castsi256_ps (inLine), _mm256_cmp_ps (frac, _mm256_set1_ps (0.001f), _CMP_GT_OQ));
    _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out.newer + j), p);
    _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out.older + j), next);
    _mm256_storeu_ps (out.fraction + j, _mm256_and_ps (useFraction, frac));
}

// The read taps of a chunk, eight samples at a time; returns how many it did.
template <bool rateIsFloat>
QUILLMOTH_AVX2 int tapOctets (const TapInputs in, int n, float& phase, bool& allInTable) noexcept
{
    const __m256 shifts[2] = {_mm256_set1_ps (in.shift[0]), _mm256_set1_ps (in.shift[1])};
    PhaseSteps steps (phase, in.increment);
    bool inTable = true;
    const __m256 counts = _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    int j = 0;
    for (; j + 8 <= n; j += 8)
    {
        float first = 0.0f, step = 0.0f;
        alignas (32) float stepped[8];
        const __m256 octet = steps.group<8> (first, step, stepped)
                                 ? _mm256_add_ps (_mm256_set1_ps (first), _mm256_mul_ps (counts, _mm256_set1_ps (step)))
                                 : _mm256_load_ps (stepped);
        _mm256_storeu_ps (in.phases + j, octet);
        for (size_t c = 0; c < 2; ++c)
        {
            const __m256 v = in.unipolar[c] ? oscillatorOctet<true> (octet, shifts[c], in.table[c], inTable)
                                            : oscillatorOctet<false> (octet, shifts[c], in.table[c], inTable);
            delayTapOctet<rateIsFloat> (v, in.depth, in.rate, in.out[c], j);
        }
    }
    phase = steps.phase();
    allInTable = allInTable && inTable;
    return j;
}

// GCC 12's AVX-512 header starts several operations from a deliberately undefined
// register and then warns that it may be uninitialised.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// And for sixteen samples at once on processors with AVX-512; where the octet code
// ands with a comparison's result, this one zeroes the lanes a mask leaves out, which
// gives the same bits.
template <bool unipolar>
QUILLMOTH_INLINE_AVX512 __m512 oscillatorSixteen (__m512 p, __m512 shift, const float* table, bool& allInTable) noexcept
{
    const __m512 length = _mm512_set1_ps (static_cast<float> (LFO::tableSize));
    const __m512 zero = _mm512_setzero_ps();
    const __m512 one = _mm512_set1_ps (1.0f);
    p = _mm512_add_ps (p, shift);
    p = _mm512_mask_sub_ps (p, _mm512_cmp_ps_mask (p, length, _CMP_GE_OQ), p, length);
    const __mmask16 inTable = _mm512_cmp_ps_mask (p, zero, _CMP_GE_OQ) & _mm512_cmp_ps_mask (p, length, _CMP_LT_OQ);
    allInTable &= inTable == 0xFFFF;
    p = _mm512_maskz_mov_ps (inTable, p);

    const __m512i i0 = _mm512_cvttps_epi32 (p);
    const __m512 f = _mm512_sub_ps (p, _mm512_cvtepi32_ps (i0));
    __m512 a, b;
    const int first = _mm512_cvtsi512_si32 (i0);
    const int last = _mm_extract_epi32 (_mm512_extracti32x4_epi32 (i0, 3), 3);
    if (first <= last && last - first <= 15 && first <= LFO::tableSize - 17)
    {
        const __m512i lane = _mm512_sub_epi32 (i0, _mm512_set1_epi32 (first));
        a = _mm512_permutexvar_ps (lane, _mm512_loadu_ps (table + first));
        b = _mm512_permutexvar_ps (lane, _mm512_loadu_ps (table + first + 1));
    }
    else
    {
        const __m512i i1 =
            _mm512_and_si512 (_mm512_add_epi32 (i0, _mm512_set1_epi32 (1)), _mm512_set1_epi32 (LFO::tableSize - 1));
        a = _mm512_i32gather_ps (i0, table, 4);
        b = _mm512_i32gather_ps (i1, table, 4);
    }
    const __m512 v = _mm512_add_ps (_mm512_mul_ps (_mm512_sub_ps (one, f), a), _mm512_mul_ps (f, b));
    if (!unipolar)
        return v;
    const __m512 half = _mm512_set1_ps (0.5f);
    const __m512 u = _mm512_add_ps (_mm512_mul_ps (v, half), half);
    return _mm512_maskz_mov_ps (
        static_cast<__mmask16> (~(_mm512_cmp_ps_mask (u, zero, _CMP_LT_OQ) | _mm512_cmp_ps_mask (u, one, _CMP_GT_OQ))),
        u);
}

template <bool rateIsFloat>
QUILLMOTH_INLINE_AVX512 void delayTapSixteen (__m512 lfoValue, float depthMs, double sampleRate, const TapOut& out,
                                              int j) noexcept
{
    const __m512 delayMs = _mm512_mul_ps (_mm512_set1_ps (depthMs), lfoValue);
    __m512 seconds = _mm512_mask_blend_ps (
        _mm512_cmp_ps_mask (delayMs, _mm512_set1_ps (Limits::longestDelayMs), _CMP_GT_OQ),
        _mm512_div_ps (delayMs, _mm512_set1_ps (1000.0f)), _mm512_set1_ps (Limits::longestDelaySeconds));
    seconds = _mm512_mask_blend_ps (_mm512_cmp_ps_mask (delayMs, _mm512_set1_ps (Limits::shortestDelayMs), _CMP_LT_OQ),
                                    seconds, _mm512_set1_ps (Limits::shortestDelaySeconds));
    __m512 delaySamples;
    if (rateIsFloat)
    {
        delaySamples = _mm512_mul_ps (seconds, _mm512_set1_ps (static_cast<float> (sampleRate)));
    }
    else
    {
        const __m512d rate = _mm512_set1_pd (sampleRate);
        const __m256 low = _mm512_cvtpd_ps (_mm512_mul_pd (_mm512_cvtps_pd (_mm512_castps512_ps256 (seconds)), rate));
        const __m256 high = _mm512_cvtpd_ps (_mm512_mul_pd (
            _mm512_cvtps_pd (_mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (seconds), 1))), rate));
        delaySamples = _mm512_castpd_ps (
            _mm512_insertf64x4 (_mm512_castpd256_pd512 (_mm256_castps_pd (low)), _mm256_castps_pd (high), 1));
    }
    const __m512i k = _mm512_cvttps_epi32 (delaySamples);
    const __m512 frac = _mm512_sub_ps (delaySamples, _mm512_cvtepi32_ps (k));
    const __m512i size = _mm512_set1_epi32 (out.size);
    const __m512i last = _mm512_set1_epi32 (out.size - 1);
    const __mmask16 inLine = _mm512_cmplt_epi32_mask (k, last);
    const __m512i offset = _mm512_mask_blend_epi32 (inLine, last, _mm512_add_epi32 (k, _mm512_set1_epi32 (1)));

    const __m512i writeAt = _mm512_sub_epi32 (_mm512_set1_epi32 (out.firstWrite - j),
                                              _mm512_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    __m512i p = _mm512_add_epi32 (writeAt, offset);
    p = _mm512_mask_sub_epi32 (p, _mm512_cmpgt_epi32_mask (p, last), p, size);
    p = _mm512_mask_add_epi32 (p, _mm512_cmplt_epi32_mask (p, _mm512_setzero_si512()), p, size);
    __m512i next = _mm512_add_epi32 (p, _mm512_set1_epi32 (1));
    next = _mm512_mask_sub_epi32 (next, _mm512_cmpgt_epi32_mask (next, last), next, size);

    const __mmask16 useFraction = inLine & _mm512_cmp_ps_mask (frac, _mm512_set1_ps (0.001f), _CMP_GT_OQ);
    _mm512_storeu_si512 (out.newer + j, p);
    _mm512_storeu_si512 (out.older + j, next);
    _mm512_storeu_ps (out.fraction + j, _mm512_maskz_mov_ps (useFraction, frac));
}

// The same, sixteen samples at a time.
template <bool rateIsFloat>
QUILLMOTH_AVX512 int tapSixteens (const TapInputs in, int n, float& phase, bool& allInTable) noexcept
{
    const __m512 shifts[2] = {_mm512_set1_ps (in.shift[0]), _mm512_set1_ps (in.shift[1])};
    PhaseSteps steps (phase, in.increment);
    bool inTable = true;
    const __m512 counts = _mm512_setr_ps (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    int j = 0;
    for (; j + 16 <= n; j += 16)
    {
        float first = 0.0f, step = 0.0f;
        alignas (64) float stepped[16];
        const __m512 sixteen =
            steps.group<16> (first, step, stepped)
                ? _mm512_add_ps (_mm512_set1_ps (first), _mm512_mul_ps (counts, _mm512_set1_ps (step)))
                : _mm512_load_ps (stepped);
        _mm512_storeu_ps (in.phases + j, sixteen);
        for (size_t c = 0; c < 2; ++c)
        {
            const __m512 v = in.unipolar[c] ? oscillatorSixteen<true> (sixteen, shifts[c], in.table[c], inTable)
                                            : oscillatorSixteen<false> (sixteen, shifts[c], in.table[c], inTable);
            delayTapSixteen<rateIsFloat> (v, in.depth, in.rate, in.out[c], j);
        }
    }
    phase = steps.phase();
    allInTable = allInTable && inTable;
    return j;
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

// One channel's delay line inside the chunked pass: the line side of step(), with the
// read tap and the levels worked out beforehand.
template <typename SampleType>
struct LineRun
{
    SampleType* buffer;
    std::uint64_t size;
    std::uint64_t write;

    void advance() noexcept { write = (write != 0 ? write : size) - 1; }

    SampleType process (SampleType x, std::uint32_t newer, std::uint32_t older, SampleType f, SampleType g,
                        SampleType wetGain, SampleType dryGain) noexcept
    {
        const SampleType a = buffer[newer];
        const SampleType delayed = f == SampleType (0) ? a : (SampleType (1) - f) * a + f * buffer[older];
        const SampleType written = x + g * delayed;
        constexpr auto limit = Quillmoth<SampleType>::lineLimit;
        // A NaN would circulate in the feedback line for ever; it is dropped instead.
        buffer[write] = std::isnan (written) ? SampleType (0) : std::min (std::max (written, -limit), limit);
        advance();
        return wetGain * delayed + dryGain * x;
    }
};

// The feedback gain as step() limits it: std::clamp (v, 0, maxFeedbackGain), NaN and
// signed zeros included, as two instructions where SSE is at hand (max and min return
// their second operand when v is NaN).
template <typename SampleType>
inline SampleType clampedGain (SampleType v) noexcept
{
    constexpr auto highest = Quillmoth<SampleType>::maxFeedbackGain;
#if defined(__SSE2__)
    if constexpr (std::is_same_v<SampleType, float>)
        return _mm_cvtss_f32 (_mm_min_ss (_mm_set_ss (highest), _mm_max_ss (_mm_setzero_ps(), _mm_set_ss (v))));
#endif
    return std::clamp (v, SampleType (0), highest);
}

// The per-sample values of one level for a chunk, passed through limit, into every
// second place of out.
template <typename Smoothed, typename SampleType, typename Limit>
void fillLevel (Smoothed& level, int n, SampleType* out, Limit limit) noexcept
{
    auto ramp = level; // a local copy stays in registers
    size_t j = 0;
    for (; j < static_cast<size_t> (n) && ramp.isSmoothing(); ++j)
        out[2 * j] = limit (ramp.getNextValue());
    for (const auto settled = limit (ramp.getTargetValue()); j < static_cast<size_t> (n); ++j)
        out[2 * j] = settled;
    level = ramp;
}
} // namespace

template <typename SampleType>
template <bool rateIsFloat>
void Quillmoth<SampleType>::tapChunk (int n)
{
    // The oscillators share their phase; each reads it at its own offset. The phase
    // steps one after the other, and everything that follows from it goes four samples
    // at a time (or more, see tapOctets and tapSixteens).
    const TapInputs in{lfos[0].phaseIncrement,
                       {lfos[0].offsetInPoints(), lfos[1].offsetInPoints()},
                       {lfos[0].currentTable().data(), lfos[1].currentTable().data()},
                       {lfos[0].unipolar, lfos[1].unipolar},
                       {tapOut (taps[0], delayChannels[0]), tapOut (taps[1], delayChannels[1])},
                       depthMs,
                       sampleRate,
                       lfoPhase.data()};
    float phase = lfos[0].phase;
    bool allInTable = true;

    int j = 0;
#if QUILLMOTH_WIDE_TAPS
    if constexpr (std::is_same_v<SampleType, float>)
    {
        // Their set-up costs more than a few samples are worth, so short chunks go
        // four at a time.
        if (vectorPath == VectorPath::avx512 && n >= 16)
            j = tapSixteens<rateIsFloat> (in, n, phase, allInTable);
        else if (vectorPath != VectorPath::sse2 && n >= 8)
            j = tapOctets<rateIsFloat> (in, n, phase, allInTable);
    }
#endif
#if defined(__SSE2__)
    if constexpr (std::is_same_v<SampleType, float>)
    {
        const __m128 shifts[2] = {_mm_set1_ps (in.shift[0]), _mm_set1_ps (in.shift[1])};
        for (; j + 4 <= n; j += 4)
        {
            // Built in registers: four stores read back as one vector would stall.
            const float p0 = phase;
            const float p1 = LFO::advanced (p0, in.increment);
            const float p2 = LFO::advanced (p1, in.increment);
            const float p3 = LFO::advanced (p2, in.increment);
            phase = LFO::advanced (p3, in.increment);
            const __m128 p = _mm_setr_ps (p0, p1, p2, p3);
            _mm_storeu_ps (in.phases + j, p);
            for (size_t c = 0; c < 2; ++c)
            {
                const __m128 v = in.unipolar[c] ? oscillatorQuad<true> (p, shifts[c], in.table[c], allInTable)
                                                : oscillatorQuad<false> (p, shifts[c], in.table[c], allInTable);
                delayTapQuad<rateIsFloat> (v, in.depth, in.rate, in.out[c], j);
            }
        }
    }
#endif
    for (; j < n; ++j)
    {
        const auto at = static_cast<size_t> (j);
        lfoPhase[at] = phase;
        phase = LFO::advanced (phase, in.increment);
        for (size_t c = 0; c < 2; ++c)
            delayTap<rateIsFloat> (lfos[c].valueAt (lfoPhase[at] + in.shift[c]), depthMs, sampleRate, in.out[c], j);
    }
    lfos[0].phase = lfos[1].phase = phase;

    if (!allInTable)
        for (int at = 0; at < n; ++at)
            for (size_t c = 0; c < 2; ++c)
                delayTap<rateIsFloat> (lfos[c].valueAt (lfoPhase[static_cast<size_t> (at)] + in.shift[c]), depthMs,
                                       sampleRate, in.out[c], at);
}

template <typename SampleType>
void Quillmoth<SampleType>::levelChunk (int n, bool eachGain, bool levelsRamp)
{
    if (eachGain)
    {
        auto gain = [] (SampleType v) { return clampedGain (v); };
        for (size_t c = 0; c < 2; ++c)
            fillLevel (feedbackLevel[c], n, levels.gain.data() + c, gain);
    }

    if (levelsRamp)
    {
        auto asItIs = [] (SampleType v) { return v; };
        for (size_t c = 0; c < 2; ++c)
        {
            fillLevel (wetLevel[c], n, levels.wet.data() + c, asItIs);
            fillLevel (dryLevel[c], n, levels.dry.data() + c, asItIs);
        }
    }
}

template <typename SampleType>
template <typename Quillmoth<SampleType>::GainSource gainSource, bool levelsRamp>
void Quillmoth<SampleType>::lineChunk (SampleType* left, SampleType* right, int n, int reach)
{
#if QUILLMOTH_WIDE_TAPS
    if (vectorPath != VectorPath::sse2)
        return lineChunkAvx2<gainSource, levelsRamp> (left, right, n, reach);
#endif
    lineChunkBody<gainSource, levelsRamp> (left, right, n, reach);
}

#if QUILLMOTH_WIDE_TAPS
template <typename SampleType>
template <typename Quillmoth<SampleType>::GainSource gainSource, bool levelsRamp>
QUILLMOTH_AVX2 void Quillmoth<SampleType>::lineChunkAvx2 (SampleType* left, SampleType* right, int n, int reach)
{
    lineChunkBody<gainSource, levelsRamp> (left, right, n, reach);
}
#endif

template <typename SampleType>
template <typename Quillmoth<SampleType>::GainSource gainSource, bool levelsRamp>
QUILLMOTH_ALWAYS_INLINE void Quillmoth<SampleType>::lineChunkBody (SampleType* left, SampleType* right, int n,
                                                                   [[maybe_unused]] int reach)
{
    constexpr bool eachGain = gainSource == GainSource::eachChannel;
    constexpr bool sharedRamp = gainSource == GainSource::sharedRamp;
    // One ramp for both channels steps here, inside the loop, where its chain of
    // additions overlaps the line's work; a local copy stays in registers.
    auto ramp = feedbackLevel[0];
    auto nextGain = [&ramp] { return clampedGain (ramp.getNextValue()); };

    auto run = [this] (size_t c)
    {
        auto& line = delayChannels[c];
        return LineRun<SampleType>{line.buffer.data(), static_cast<std::uint64_t> (line.buffer.size()),
                                   line.writeIndex};
    };
    auto l = run (0);
    auto r = run (1);
    const auto& tl = taps[0];
    const auto& tr = taps[1];
    auto held = [] (const Smoothed& level, bool isFeedback)
    {
        const auto v = level.getTargetValue();
        return isFeedback ? clampedGain (v) : v;
    };
    const SampleType gain[2] = {held (feedbackLevel[0], true), held (feedbackLevel[1], true)};
    const SampleType wet[2] = {held (wetLevel[0], false), held (wetLevel[1], false)};
    const SampleType dry[2] = {held (dryLevel[0], false), held (dryLevel[1], false)};

    size_t j = 0;
#if defined(__SSE2__)
    if constexpr (std::is_same_v<SampleType, float>)
    {
        // Left and right side by side in the two low lanes: the same operations as
        // LineRun::process, both channels at once.
        const __m128 one = _mm_set1_ps (1.0f);
        const __m128 zero = _mm_setzero_ps();
        const __m128 upper = _mm_set1_ps (lineLimit);
        const __m128 lower = _mm_set1_ps (-lineLimit);
        auto pair = [] (float a, float b) { return _mm_unpacklo_ps (_mm_set_ss (a), _mm_set_ss (b)); };
        auto pairAt = [] (const float* p) { return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p))); };
        const __m128 fixedGain = pair (gain[0], gain[1]);
        const __m128 fixedWet = pair (wet[0], wet[1]);
        const __m128 fixedDry = pair (dry[0], dry[1]);

        // Several samples of a channel can go at once when none of them reads a place
        // that an earlier one of them writes: a group of m samples needs every tap to
        // lie at least m places past the write position, and every tap lies at least
        // reach places past it (see shortestTapOffset).

        // Four samples of each channel at once, one register a channel.
        if (reach >= 4)
        {
            auto levelQuad = [] (const float* interleaved, size_t c)
            {
                const __m128 low = _mm_loadu_ps (interleaved);
                const __m128 high = _mm_loadu_ps (interleaved + 4);
                return c == 0 ? _mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0))
                              : _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
            };
            auto quad = [&] (LineRun<SampleType>& line, const Taps& t, size_t c, float* io, size_t at, __m128 g)
            {
                const auto* newer = t.newer.data() + at;
                const auto* older = t.older.data() + at;
                const auto* buffer = line.buffer;
                const __m128 a = _mm_setr_ps (buffer[newer[0]], buffer[newer[1]], buffer[newer[2]], buffer[newer[3]]);
                const __m128 b = _mm_setr_ps (buffer[older[0]], buffer[older[1]], buffer[older[2]], buffer[older[3]]);
                const __m128 f = _mm_loadu_ps (t.fraction.data() + at);
                const __m128 blend = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, f), a), _mm_mul_ps (f, b));
                const __m128 newerOnly = _mm_cmpeq_ps (f, zero);
                const __m128 delayed = _mm_or_ps (_mm_and_ps (newerOnly, a), _mm_andnot_ps (newerOnly, blend));

                const __m128 x = _mm_loadu_ps (io + at);
                if constexpr (eachGain)
                    g = levelQuad (levels.gain.data() + 2 * at, c);
                const __m128 written = _mm_add_ps (x, _mm_mul_ps (g, delayed));
                const __m128 limited = _mm_min_ps (_mm_max_ps (written, lower), upper);
                const __m128 stored = _mm_andnot_ps (_mm_cmpunord_ps (written, written), limited);
                // The write position moves down by one a sample: the group fills four
                // places downwards, stored in reverse as one piece unless it wraps.
                if (line.write >= 4)
                {
                    _mm_storeu_ps (line.buffer + line.write - 3,
                                   _mm_shuffle_ps (stored, stored, _MM_SHUFFLE (0, 1, 2, 3)));
                    line.write -= 4;
                }
                else
                {
                    alignas (16) float each[4];
                    _mm_store_ps (each, stored);
                    for (const auto v : each)
                    {
                        line.buffer[line.write] = v;
                        line.advance();
                    }
                }

                const __m128 wetGain = levelsRamp ? levelQuad (levels.wet.data() + 2 * at, c) : _mm_set1_ps (wet[c]);
                const __m128 dryGain = levelsRamp ? levelQuad (levels.dry.data() + 2 * at, c) : _mm_set1_ps (dry[c]);
                _mm_storeu_ps (io + at, _mm_add_ps (_mm_mul_ps (wetGain, delayed), _mm_mul_ps (dryGain, x)));
            };

            for (; j + 4 <= static_cast<size_t> (n); j += 4)
            {
                __m128 gl = _mm_set1_ps (gain[0]);
                __m128 gr = _mm_set1_ps (gain[1]);
                if constexpr (sharedRamp)
                {
                    const float g0 = nextGain();
                    const float g1 = nextGain();
                    const float g2 = nextGain();
                    const float g3 = nextGain();
                    gl = gr = _mm_setr_ps (g0, g1, g2, g3);
                }
                quad (l, tl, 0, left, j, gl);
                quad (r, tr, 1, right, j, gr);
            }
        }

        // Two samples at once (left and right of sample j, then of j + 1).
        if (reach >= 2)
        {
            const __m128 gain4 = _mm_movelh_ps (fixedGain, fixedGain);
            const __m128 wet4 = _mm_movelh_ps (fixedWet, fixedWet);
            const __m128 dry4 = _mm_movelh_ps (fixedDry, fixedDry);
            for (; j + 2 <= static_cast<size_t> (n); j += 2)
            {
                const auto k = j + 1;
                const __m128 a = _mm_setr_ps (l.buffer[tl.newer[j]], r.buffer[tr.newer[j]], l.buffer[tl.newer[k]],
                                              r.buffer[tr.newer[k]]);
                const __m128 b = _mm_setr_ps (l.buffer[tl.older[j]], r.buffer[tr.older[j]], l.buffer[tl.older[k]],
                                              r.buffer[tr.older[k]]);
                const __m128 f = _mm_setr_ps (tl.fraction[j], tr.fraction[j], tl.fraction[k], tr.fraction[k]);
                const __m128 blend = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, f), a), _mm_mul_ps (f, b));
                const __m128 newerOnly = _mm_cmpeq_ps (f, zero);
                const __m128 delayed = _mm_or_ps (_mm_and_ps (newerOnly, a), _mm_andnot_ps (newerOnly, blend));

                const __m128 x = _mm_setr_ps (left[j], right[j], left[k], right[k]);
                __m128 g = gain4;
                if constexpr (eachGain)
                    g = _mm_loadu_ps (levels.gain.data() + 2 * j);
                if constexpr (sharedRamp)
                {
                    const float g0 = nextGain();
                    const float g1 = nextGain();
                    g = _mm_setr_ps (g0, g0, g1, g1);
                }
                const __m128 written = _mm_add_ps (x, _mm_mul_ps (g, delayed));
                const __m128 limited = _mm_min_ps (_mm_max_ps (written, lower), upper);
                alignas (16) float stored[4];
                _mm_store_ps (stored, _mm_andnot_ps (_mm_cmpunord_ps (written, written), limited));
                l.buffer[l.write] = stored[0];
                r.buffer[r.write] = stored[1];
                l.advance();
                r.advance();
                l.buffer[l.write] = stored[2];
                r.buffer[r.write] = stored[3];
                l.advance();
                r.advance();

                const __m128 wetGain = levelsRamp ? _mm_loadu_ps (levels.wet.data() + 2 * j) : wet4;
                const __m128 dryGain = levelsRamp ? _mm_loadu_ps (levels.dry.data() + 2 * j) : dry4;
                alignas (16) float out[4];
                _mm_store_ps (out, _mm_add_ps (_mm_mul_ps (wetGain, delayed), _mm_mul_ps (dryGain, x)));
                left[j] = out[0];
                right[j] = out[1];
                left[k] = out[2];
                right[k] = out[3];
            }
        }

        for (; j < static_cast<size_t> (n); ++j)
        {
            const __m128 a = pair (l.buffer[tl.newer[j]], r.buffer[tr.newer[j]]);
            const __m128 b = pair (l.buffer[tl.older[j]], r.buffer[tr.older[j]]);
            const __m128 f = pair (tl.fraction[j], tr.fraction[j]);
            const __m128 blend = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, f), a), _mm_mul_ps (f, b));
            const __m128 newerOnly = _mm_cmpeq_ps (f, zero);
            const __m128 delayed = _mm_or_ps (_mm_and_ps (newerOnly, a), _mm_andnot_ps (newerOnly, blend));

            const __m128 x = pair (left[j], right[j]);
            __m128 g = fixedGain;
            if constexpr (eachGain)
                g = pairAt (levels.gain.data() + 2 * j);
            if constexpr (sharedRamp)
                g = _mm_set1_ps (nextGain());
            const __m128 written = _mm_add_ps (x, _mm_mul_ps (g, delayed));
            const __m128 limited = _mm_min_ps (_mm_max_ps (written, lower), upper);
            const __m128 stored = _mm_andnot_ps (_mm_cmpunord_ps (written, written), limited);
            _mm_store_ss (l.buffer + l.write, stored);
            _mm_store_ss (r.buffer + r.write, _mm_shuffle_ps (stored, stored, 1));
            l.advance();
            r.advance();

            const __m128 wetGain = levelsRamp ? pairAt (levels.wet.data() + 2 * j) : fixedWet;
            const __m128 dryGain = levelsRamp ? pairAt (levels.dry.data() + 2 * j) : fixedDry;
            const __m128 out = _mm_add_ps (_mm_mul_ps (wetGain, delayed), _mm_mul_ps (dryGain, x));
            _mm_store_ss (left + j, out);
            _mm_store_ss (right + j, _mm_shuffle_ps (out, out, 1));
        }
    }
#endif
    for (; j < static_cast<size_t> (n); ++j)
    {
        const SampleType shared = sharedRamp ? nextGain() : SampleType (0);
        const SampleType gainL = sharedRamp ? shared : eachGain ? levels.gain[2 * j] : gain[0];
        const SampleType gainR = sharedRamp ? shared : eachGain ? levels.gain[2 * j + 1] : gain[1];
        left[j] = l.process (left[j], tl.newer[j], tl.older[j], tl.fraction[j], gainL,
                             levelsRamp ? levels.wet[2 * j] : wet[0], levelsRamp ? levels.dry[2 * j] : dry[0]);
        right[j] = r.process (right[j], tr.newer[j], tr.older[j], tr.fraction[j], gainR,
                              levelsRamp ? levels.wet[2 * j + 1] : wet[1], levelsRamp ? levels.dry[2 * j + 1] : dry[1]);
    }

    if constexpr (sharedRamp)
        feedbackLevel[0] = feedbackLevel[1] = ramp;
    delayChannels[0].writeIndex = l.write;
    delayChannels[1].writeIndex = r.write;
}

template <typename SampleType>
void Quillmoth<SampleType>::modDelayStereo (SampleType* left, SampleType* right)
{
    if (numSamples <= 0)
        return;

    if (!chunkedStereoFits())
    {
        // Both oscillators run in step, so the channels may as well go one after the other.
        modDelay (left, left, 0);
        modDelay (right, right, 1);
        return;
    }

    const bool rateIsFloat = static_cast<double> (static_cast<float> (sampleRate)) == sampleRate;
    const int reach = shortestTapOffset (rateIsFloat);
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = std::min (chunkSize, numSamples - start);
        if (rateIsFloat)
            tapChunk<true> (n);
        else
            tapChunk<false> (n);
        // The processor holds the wet and dry levels at 1 and 0. The feedback level ramps
        // whenever the feedback changes, and as the processor gives both channels the
        // same feedback, their ramps are usually identical in every member; then one
        // ramp serves both.
        const bool feedbackRamps = feedbackLevel[0].isSmoothing() || feedbackLevel[1].isSmoothing();
        const bool sameRamp = std::memcmp (&feedbackLevel[0], &feedbackLevel[1], sizeof (Smoothed)) == 0;
        const bool levelsRamp = wetLevel[0].isSmoothing() || wetLevel[1].isSmoothing() || dryLevel[0].isSmoothing() ||
                                dryLevel[1].isSmoothing();
        const auto gains = !feedbackRamps ? GainSource::held
                           : sameRamp     ? GainSource::sharedRamp
                                          : GainSource::eachChannel;
        levelChunk (n, gains == GainSource::eachChannel, levelsRamp);
        lineChunkFor (gains, levelsRamp, left + start, right + start, n, reach);
    }
}

template <typename SampleType>
void Quillmoth<SampleType>::lineChunkFor (GainSource gains, bool levelsRamp, SampleType* left, SampleType* right, int n,
                                          int reach)
{
    switch (gains)
    {
    case GainSource::held:
        return levelsRamp ? lineChunk<GainSource::held, true> (left, right, n, reach)
                          : lineChunk<GainSource::held, false> (left, right, n, reach);
    case GainSource::eachChannel:
        return levelsRamp ? lineChunk<GainSource::eachChannel, true> (left, right, n, reach)
                          : lineChunk<GainSource::eachChannel, false> (left, right, n, reach);
    case GainSource::sharedRamp:
        return levelsRamp ? lineChunk<GainSource::sharedRamp, true> (left, right, n, reach)
                          : lineChunk<GainSource::sharedRamp, false> (left, right, n, reach);
    }
}

template class Quillmoth<float>;
