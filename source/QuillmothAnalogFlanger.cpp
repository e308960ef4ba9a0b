#include "QuillmothAnalogFlanger.h"

#include <algorithm>
#include <cmath>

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
void Quillmoth<SampleType>::modDelay (const SampleType* input, SampleType* output, const int& channel)
{
    if (channel < 0 || channel > 1 || numSamples <= 0)
        return;

    const auto c = static_cast<size_t> (channel);
    auto& line = delayChannels[c];
    const auto size = static_cast<std::uint64_t> (line.buffer.size());
    if (size == 0)
        return;

    auto* buffer = line.buffer.data();
    auto& lfo = lfos[c];
    auto& feedback = feedbackLevel[c];
    auto& wet = wetLevel[c];
    auto& dry = dryLevel[c];
    auto w = line.writeIndex;
    const auto depth = depthMs;
    const auto rate = sampleRate;

    auto processSample = [&] (SampleType x, SampleType fb, SampleType wetGain, SampleType dryGain)
    {
        const SampleType delayMs = depth * lfo.nextValue();
        SampleType delaySeconds = delayMs > SampleType (200) ? SampleType (0.2) : delayMs / SampleType (1000);
        if (delayMs < SampleType (0.1))
            delaySeconds = SampleType (0.0001);

        const auto delaySamples = static_cast<SampleType> (static_cast<double> (delaySeconds) * rate);
        const auto k = static_cast<std::int64_t> (delaySamples);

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
        w = (w != 0 ? w : size) - 1;
        return wetGain * delayed + dryGain * x;
    };

    int i = 0;
    for (; i < numSamples && (feedback.isSmoothing() || wet.isSmoothing() || dry.isSmoothing()); ++i)
    {
        const SampleType fb = feedback.getNextValue();
        const SampleType wetGain = wet.getNextValue();
        const SampleType dryGain = dry.getNextValue();
        output[i] = processSample (input[i], fb, wetGain, dryGain);
    }

    // Once the levels have settled, each step would return the same targets.
    const SampleType fb = feedback.getTargetValue();
    const SampleType wetGain = wet.getTargetValue();
    const SampleType dryGain = dry.getTargetValue();
    for (; i < numSamples; ++i)
        output[i] = processSample (input[i], fb, wetGain, dryGain);

    line.writeIndex = w;
}

template class Quillmoth<float>;
