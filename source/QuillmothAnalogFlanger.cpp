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

    auto& line = delayChannels[static_cast<size_t> (channel)];
    const auto size = static_cast<std::uint64_t> (line.buffer.size());
    if (size == 0)
        return;

    auto* buffer = line.buffer.data();
    auto& lfo = lfos[static_cast<size_t> (channel)];
    auto& feedback = feedbackLevel[static_cast<size_t> (channel)];
    auto& wet = wetLevel[static_cast<size_t> (channel)];
    auto& dry = dryLevel[static_cast<size_t> (channel)];
    auto w = line.writeIndex;

    for (int i = 0; i < numSamples; ++i)
    {
        const SampleType fb = feedback.getNextValue();
        const SampleType wetGain = wet.getNextValue();
        const SampleType dryGain = dry.getNextValue();

        const SampleType delayMs = depthMs * lfo.nextValue();
        SampleType delaySeconds = delayMs > SampleType (200) ? SampleType (0.2) : delayMs / SampleType (1000);
        if (delayMs < SampleType (0.1))
            delaySeconds = SampleType (0.0001);

        const auto delaySamples = static_cast<SampleType> (static_cast<double> (delaySeconds) * sampleRate);
        const auto k = static_cast<std::int64_t> (delaySamples);

        // The line is read before the current input is written, so the read
        // position k + 1 holds the sample written k + 1 samples ago.
        SampleType delayed;
        if (k < static_cast<std::int64_t> (size) - 1)
        {
            const auto offset = static_cast<std::uint64_t> (k);
            const SampleType frac = delaySamples - static_cast<SampleType> (k);
            const auto a = buffer[(w + offset + 1) % size];
            delayed =
                frac > SampleType (0.001) ? (SampleType (1) - frac) * a + frac * buffer[(w + offset + 2) % size] : a;
        }
        else
        {
            delayed = buffer[(w + size - 1) % size];
        }

        const SampleType x = input[i];
        const SampleType g = std::clamp (fb, SampleType (0), maxFeedbackGain);
        const SampleType written = x + g * delayed;
        // A NaN would circulate in the feedback line for ever; it is dropped instead.
        buffer[w] = std::isnan (written) ? SampleType (0) : std::clamp (written, -lineLimit, lineLimit);

        w = (w != 0 ? w : size) - 1;
        output[i] = wetGain * delayed + dryGain * x;
    }

    line.writeIndex = w;
}

template class Quillmoth<float>;
