#pragma once

#include <array>
#include <cstddef>

// Single-cycle wavetable oscillator. The phase is counted in table points
// (1024 per cycle); the owner writes the configuration members directly and
// calls nextValue() once per sample.
class LFO
{
public:
    static constexpr int tableSize = 1024;
    static constexpr int numWaveforms = 4;
    enum Waveform
    {
        sine = 0,
        saw = 1,
        triangle = 2,
        square = 3
    };

    LFO();

    // Returns the value at the current phase plus offset, then advances the phase.
    float nextValue() noexcept
    {
        const float v = valueAt (phase + offsetInPoints());
        advance();
        return v;
    }

    // The offset as a table position; added to the phase to read.
    float offsetInPoints() const noexcept { return phaseOffsetDegrees / 360.0f * static_cast<float> (tableSize); }

    // The value at a read position of up to two table lengths, after the polarity mapping.
    float valueAt (float p) const noexcept
    {
        if (p >= static_cast<float> (tableSize))
            p -= static_cast<float> (tableSize);
        p = keepInTable (p);

        const auto i0 = static_cast<int> (p);
        const auto i1 = i0 >= tableSize - 1 ? 0 : i0 + 1;
        const auto f = p - static_cast<float> (i0);
        const auto& table = currentTable();
        float v = (1.0f - f) * table[static_cast<std::size_t> (i0)] + f * table[static_cast<std::size_t> (i1)];

        if (unipolar)
        {
            v = v * 0.5f + 0.5f;
            if (v < 0.0f || v > 1.0f)
                v = 0.0f;
        }
        return v;
    }

    // The table the current waveform reads.
    const std::array<float, tableSize>& currentTable() const noexcept
    {
        return wavetables[static_cast<std::size_t> (tableIndex (waveform))];
    }

    void advance() noexcept { phase = advanced (phase, phaseIncrement); }

    // The phase after one step of the given increment.
    static float advanced (float p, float increment) noexcept
    {
        p += increment;
        if (p >= static_cast<float> (tableSize))
            p -= static_cast<float> (tableSize);
        return keepInTable (p);
    }

    // advanced() for a phase inside the table and an increment in [0, tableSize): the
    // sum stays below two table lengths, so one subtraction is all the wrapping needed.
    static float advancedInsideTable (float p, float increment) noexcept
    {
        p += increment;
        return p >= static_cast<float> (tableSize) ? p - static_cast<float> (tableSize) : p;
    }

    // Whether advancedInsideTable() may stand in for advanced() from phase p on.
    static bool stepsStayInsideTable (float p, float increment) noexcept
    {
        const auto length = static_cast<float> (tableSize);
        return p >= 0.0f && p < length && increment >= 0.0f && increment < length;
    }

    // Inside one binade (a power-of-two interval) every step of advancedInsideTable()
    // adds the same float: the increment rounded to the binade's spacing, unless it lies
    // exactly half-way between two multiples of it (then the rounding would follow the
    // phase). While the phases stay below the binade's end, k steps from p are exactly
    // p + k * step; valid is false where this does not hold.
    struct EvenSteps
    {
        float step = 0.0f;
        double end = 0.0;
        bool valid = false;
    };
    static EvenSteps evenStepsFrom (float p, float increment) noexcept;

    float phase = 0.0f;
    float phaseOffsetDegrees = 0.0f;
    int waveform = sine;
    float phaseIncrement = 0.0f;
    bool unipolar = true;
    float sampleRate = 44100.0f;
    std::array<std::array<float, tableSize>, numWaveforms> wavetables{};
    float squarePeak = 0.0f;
    float sawPeak = 0.0f;

private:
    static int tableIndex (int w) noexcept { return w >= saw && w <= square ? w : sine; }

    // One subtraction keeps every position the product can produce inside the
    // table; this only matters for absurd rates (above the sample rate) or a
    // non-finite increment, which would otherwise read outside the table.
    static float keepInTable (float p) noexcept
    {
        if (p >= 0.0f && p < static_cast<float> (tableSize))
            return p;
        return wrapSlow (p);
    }
    static float wrapSlow (float p) noexcept;
};
