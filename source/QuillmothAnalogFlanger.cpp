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
inline SampleType Quillmoth<SampleType>::step (Cursor& line, SampleType x, SampleType lfoValue, SampleType fb,
                                               SampleType wetGain, SampleType dryGain) const noexcept
{
    const SampleType delayMs = depthMs * lfoValue;
    SampleType delaySeconds = delayMs > SampleType (200) ? SampleType (0.2) : delayMs / SampleType (1000);
    if (delayMs < SampleType (0.1))
        delaySeconds = SampleType (0.0001);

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
void Quillmoth<SampleType>::modDelayStereo (SampleType* left, SampleType* right)
{
    if (numSamples <= 0)
        return;

    auto& lineL = delayChannels[0];
    auto& lineR = delayChannels[1];
    Cursor l{lineL.buffer.data(), static_cast<std::uint64_t> (lineL.buffer.size()), lineL.writeIndex};
    Cursor r{lineR.buffer.data(), static_cast<std::uint64_t> (lineR.buffer.size()), lineR.writeIndex};

    // The oscillators share their phase; each reads it at its own offset.
    auto& lfoL = lfos[0];
    auto& lfoR = lfos[1];
    const float offsetL = lfoL.offsetInPoints();
    const float offsetR = lfoR.offsetInPoints();

    int i = 0;
    for (; i < numSamples && (levelsRamping (0) || levelsRamping (1)); ++i)
    {
        const SampleType vL = lfoL.valueAt (lfoL.phase + offsetL);
        const SampleType vR = lfoR.valueAt (lfoL.phase + offsetR);
        lfoL.advance();
        const SampleType fbL = feedbackLevel[0].getNextValue();
        const SampleType wetL = wetLevel[0].getNextValue();
        const SampleType dryL = dryLevel[0].getNextValue();
        const SampleType fbR = feedbackLevel[1].getNextValue();
        const SampleType wetR = wetLevel[1].getNextValue();
        const SampleType dryR = dryLevel[1].getNextValue();
        left[i] = step (l, left[i], vL, fbL, wetL, dryL);
        right[i] = step (r, right[i], vR, fbR, wetR, dryR);
    }

    const SampleType fbL = feedbackLevel[0].getTargetValue(), fbR = feedbackLevel[1].getTargetValue();
    const SampleType wetL = wetLevel[0].getTargetValue(), wetR = wetLevel[1].getTargetValue();
    const SampleType dryL = dryLevel[0].getTargetValue(), dryR = dryLevel[1].getTargetValue();
    for (; i < numSamples; ++i)
    {
        const SampleType vL = lfoL.valueAt (lfoL.phase + offsetL);
        const SampleType vR = lfoR.valueAt (lfoL.phase + offsetR);
        lfoL.advance();
        left[i] = step (l, left[i], vL, fbL, wetL, dryL);
        right[i] = step (r, right[i], vR, fbR, wetR, dryR);
    }

    lfoR.phase = lfoL.phase;
    lineL.writeIndex = l.write;
    lineR.writeIndex = r.write;
}

template class Quillmoth<float>;
