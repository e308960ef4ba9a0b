#include "QuillmothAnalogFlanger.h"

#include "Kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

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
    // Written so that a NaN delay also takes the shortest (a NaN cannot be made a place).
    if (!(delayMs >= shortestDelayMs))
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
        if (frac > smallestFraction)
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
    runPlain (static_cast<size_t> (channel), input, output, numSamples);
}

template <typename SampleType>
void Quillmoth<SampleType>::runPlain (size_t c, const SampleType* input, SampleType* output, int n)
{
    auto& line = delayChannels[c];
    if (line.buffer.empty())
        return;

    Cursor cursor{line.buffer.data(), static_cast<std::uint64_t> (line.buffer.size()), line.writeIndex};
    auto& lfo = lfos[c];
    int i = 0;
    for (; i < n && levelsRamping (c); ++i)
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
    for (; i < n; ++i)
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
    // The chunked pass keeps delay positions in 32-bit integers, needs every whole delay
    // (at most 0.2 s) to be exact as a float, and a line at least a chunk long (a chunk's
    // write positions then wrap at most once).
    const auto size = delayChannels[0].buffer.size();
    return size == delayChannels[1].buffer.size() && size >= static_cast<std::size_t> (chunkSize) &&
           size < (std::size_t (1) << 24) && sampleRate > 0.0 && sampleRate < 4.0e7;
}

template <typename SampleType>
bool Quillmoth<SampleType>::levelsFitLinePass() const noexcept
{
    const bool wetOrDryMoves = wetLevel[0].isSmoothing() || wetLevel[1].isSmoothing() || dryLevel[0].isSmoothing() ||
                               dryLevel[1].isSmoothing();
    const bool feedbackMoves = feedbackLevel[0].isSmoothing() || feedbackLevel[1].isSmoothing();
    // Two ramps that agree in every member are one ramp.
    return !wetOrDryMoves &&
           (!feedbackMoves || std::memcmp (&feedbackLevel[0], &feedbackLevel[1], sizeof (Smoothed)) == 0);
}

template <typename SampleType>
void Quillmoth<SampleType>::tapChunk (int n, bool rateIsFloat)
{
    static_assert (std::is_same_v<SampleType, float>, "the kernels work on float");
    auto lineOf = [this] (size_t c)
    {
        const auto& line = delayChannels[c];
        auto& t = taps[c];
        return kernels::TapLine{static_cast<std::int32_t> (line.buffer.size()),
                                static_cast<std::int32_t> (line.writeIndex), t.newer.data(), t.older.data(),
                                t.fraction.data()};
    };
    const kernels::TapLine lines[2] = {lineOf (0), lineOf (1)};
    const kernels::TapDelay delay{depthMs, sampleRate, rateIsFloat};
    // The oscillators share their phase; each reads it at its own offset.
    const kernels::OscillatorPair oscillators{lfos[0].phase,
                                              lfos[0].phaseIncrement,
                                              {lfos[0].offsetInPoints(), lfos[1].offsetInPoints()},
                                              {lfos[0].currentTable().data(), lfos[1].currentTable().data()},
                                              {lfos[0].unipolar, lfos[1].unipolar}};
    bool tableReadsExact = true;
    const float phase = kernels::oscillatorTaps (oscillators, delay, lines, n, lfoPhase.data(), tableReadsExact);
    lfos[0].phase = lfos[1].phase = phase;

    // A read position outside the table (an offset beyond a cycle, an absurd rate) is
    // wrapped the slow way.
    if (!tableReadsExact)
        for (size_t c = 0; c < 2; ++c)
        {
            for (size_t at = 0; at < static_cast<size_t> (n); ++at)
                lfoValues[at] = lfos[c].valueAt (lfoPhase[at] + oscillators.shift[c]);
            kernels::delayTaps (lfoValues.data(), n, delay, lines[c]);
        }
}

template <typename SampleType>
void Quillmoth<SampleType>::lineChunk (SampleType* left, SampleType* right, int n, int reach)
{
    auto channelOf = [this] (size_t c, SampleType* io)
    {
        auto& line = delayChannels[c];
        const auto& t = taps[c];
        return kernels::LineChannel{line.buffer.data(),
                                    static_cast<std::uint64_t> (line.buffer.size()),
                                    line.writeIndex,
                                    t.newer.data(),
                                    t.older.data(),
                                    t.fraction.data(),
                                    io,
                                    std::clamp (feedbackLevel[c].getTargetValue(), SampleType (0), maxFeedbackGain),
                                    wetLevel[c].getTargetValue(),
                                    dryLevel[c].getTargetValue()};
    };
    kernels::LineChannel channels[2] = {channelOf (0, left), channelOf (1, right)};

    // One ramp serves both channels (see levelsFitLinePass); a local copy stays in registers.
    const bool ramps = feedbackLevel[0].isSmoothing();
    auto ramp = feedbackLevel[0];
    kernels::linePass (channels, n, reach, ramps ? &ramp : nullptr);
    if (ramps)
        feedbackLevel[0] = feedbackLevel[1] = ramp;
    delayChannels[0].writeIndex = channels[0].write;
    delayChannels[1].writeIndex = channels[1].write;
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
        if (levelsFitLinePass())
        {
            tapChunk (n, rateIsFloat);
            lineChunk (left + start, right + start, n, reach);
        }
        else
        {
            runPlain (0, left + start, left + start, n);
            runPlain (1, right + start, right + start, n);
        }
    }
}

template class Quillmoth<float>;
