#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

// A fixed delay with linear interpolation, sample for sample the same as
// juce::dsp::DelayLine<float, Linear> driven by pushSample/popSample, but working
// on whole blocks: the delay only changes between blocks, so the reads run over
// contiguous memory without a modulo per sample.
class PreDelay
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        lines.resize (spec.numChannels);
        positions.resize (spec.numChannels);
        setMaximumDelayInSamples (maximumDelay);
    }

    void setMaximumDelayInSamples (int maxDelayInSamples)
    {
        maximumDelay = std::max (maxDelayInSamples, 0);
        size = std::max (4, maximumDelay + 2);
        for (auto& line : lines)
            line.assign (static_cast<size_t> (size), 0.0f);
        reset();
    }

    int getMaximumDelayInSamples() const noexcept { return maximumDelay; }

    void reset()
    {
        for (auto& line : lines)
            std::fill (line.begin(), line.end(), 0.0f);
        std::fill (positions.begin(), positions.end(), 0);
    }

    // Clamped to [0, maximum], split into whole samples and a fraction as the JUCE line does.
    void setDelay (float newDelayInSamples)
    {
        delay = juce::jlimit (0.0f, static_cast<float> (maximumDelay), newDelayInSamples);
        whole = static_cast<int> (std::floor (delay));
        fraction = delay - static_cast<float> (whole);
    }

    float getDelay() const noexcept { return delay; }

    // Delays numSamples samples of one channel from input into output, which may be
    // the same array.
    void process (int channel, const float* input, float* output, int numSamples);
    void process (int channel, float* samples, int numSamples) { process (channel, samples, samples, numSamples); }

private:
    void processSampleBySample (std::vector<float>& line, int& position, const float* input, float* output,
                                int numSamples) const;

    std::vector<std::vector<float>> lines;
    std::vector<int> positions; // where the next input sample goes; the line runs forwards
    int maximumDelay = 0;
    int size = 4;
    float delay = 0.0f;
    int whole = 0;
    float fraction = 0.0f;
};
