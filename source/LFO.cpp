/*
 * Builds the four single-cycle tables once, gives every LFO its own copy, and holds the slow phase
 * wrap and the even-step test used by the header's inline phase code. Saw and square are 30- and
 * 15-term sine series divided by their highest sampled point, so their peak is exactly 1.
 */
#include "LFO.h"

#include <cmath>
#include <limits>

namespace
{
struct Tables
{
    std::array<std::array<float, LFO::tableSize>, LFO::numWaveforms> values{};
    float squarePeak = 0.0f;
    float sawPeak = 0.0f;
};

Tables buildTables()
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    Tables t;

    for (int i = 0; i < LFO::tableSize; ++i)
    {
        const auto point = static_cast<size_t> (i);
        const double x = twoPi * i / LFO::tableSize;

        t.values[LFO::sine][point] = static_cast<float> (std::sin (i * (1.0 / LFO::tableSize) * twoPi));

        const float fi = static_cast<float> (i);
        constexpr float step = 1.0f / 256.0f;
        // Steps of 1/256: rises from 0 to 255/256, falls from 1 at point 256 to -255/256 at point
        // 767, then rises from -1 at point 768 to -1/256.
        if (i <= 255)
            t.values[LFO::triangle][point] = fi * step;
        else if (i <= 767)
            t.values[LFO::triangle][point] = 1.0f - (fi - 256.0f) * step;
        else
            t.values[LFO::triangle][point] = -1.0f + (fi - 768.0f) * step;

        float saw = 0.0f;
        for (int n = 1; n <= 30; ++n)
            saw += static_cast<float> (std::pow (-1.0, n + 1) * std::sin (n * x) / n);
        t.values[LFO::saw][point] = saw;

        float square = 0.0f;
        for (int k = 1; k <= 29; k += 2)
            square += static_cast<float> (std::sin (k * x) / k);
        t.values[LFO::square][point] = square;

        if (i == 0 || square > t.squarePeak)
            t.squarePeak = square;
        if (i == 0 || saw > t.sawPeak)
            t.sawPeak = saw;
    }

    for (auto& v : t.values[LFO::saw])
        v /= t.sawPeak;
    for (auto& v : t.values[LFO::square])
        v /= t.squarePeak;

    return t;
}

// The tables are the same for every oscillator; they are computed once and copied.
const Tables& sharedTables()
{
    static const Tables tables = buildTables();
    return tables;
}
} // namespace

LFO::LFO()
{
    const auto& t = sharedTables();
    wavetables = t.values;
    squarePeak = t.squarePeak;
    sawPeak = t.sawPeak;
}

float LFO::wrapSlow (float p) noexcept
{
    if (!std::isfinite (p))
        return 0.0f;
    p = std::fmod (p, static_cast<float> (tableSize));
    if (p < 0.0f)
        p += static_cast<float> (tableSize);
    // A tiny negative remainder plus 1024 can round up to exactly 1024 (-1e-6f + 1024 gives
    // 1024.0f); that case becomes 0.
    return p < static_cast<float> (tableSize) ? p : 0.0f;
}

LFO::EvenSteps LFO::evenStepsFrom (float p, float increment) noexcept
{
    // Zero, subnormal and NaN phases fail these tests and get the invalid default.
    if (!stepsStayInsideTable (p, increment) || !(p >= std::numeric_limits<float>::min()))
        return {};

    int exponent = 0;
    std::frexp (p, &exponent); // p lies in [2^(exponent - 1), 2^exponent)
    const float end = std::ldexp (1.0f, exponent);
    const float spacing = std::ldexp (1.0f, exponent - 24);
    const float first = p + increment;
    // If the very first step already reaches end, no step stays inside p's binade.
    if (!(first < end))
        return {};

    // Both differences are exact: first and p share a binade, and the step is the
    // increment rounded to the spacing, so the two lie within a factor of two.
    const float step = first - p;
    if (std::abs (increment - step) == 0.5f * spacing)
        return {};
    // Example: p = 3 and increment 0.5 give exponent 2, end 4, spacing 2^-22, first 3.5 and step
    // 0.5, so k steps land exactly on 3 + 0.5k while below 4.
    return {step, static_cast<double> (end), true};
}
