#pragma once

// The common ground of the side-by-side comparison. The hosted contenders and the
// in-process ones live in two programs (the shared code must not meet JUCE's hosting
// library in one process), so both build their input, their block loop and their
// settings sequence from here and see exactly the same audio and the same moves.

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace quillmoth_bench
{
constexpr double peerSampleRate = 48000.0;
constexpr int peerBlockSize = 512;
constexpr int peerSeconds = 10;
constexpr int peerBlocksBetweenMoves = 8;
constexpr unsigned noiseSeed = 1;
constexpr unsigned settingsSeed = 2;

inline juce::AudioBuffer<float> whiteNoise (int channels, int samples, unsigned seed)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, dist (rng));
    return buffer;
}

inline const juce::AudioBuffer<float>& peerInput()
{
    static const auto input = whiteNoise (2, static_cast<int> (peerSampleRate) * peerSeconds, noiseSeed);
    return input;
}

// The figure every contender is compared by. A mono plug-in processes one channel per
// instance, so counting channel-samples puts mono and stereo on the same scale.
inline void reportPerChannelSample (benchmark::State& state, std::int64_t channelSamplesPerIteration)
{
    state.SetItemsProcessed (state.iterations() * channelSamplesPerIteration);
    state.counters["per_channel_sample"] =
        benchmark::Counter (static_cast<double> (channelSamplesPerIteration),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One pass over the input, fed block by block through a copy as a host hands a plug-in
// its own buffer; moveSettings (rng) runs before every peerBlocksBetweenMoves-th block.
// The settings sequence restarts with every pass, so every contender and every pass
// sees the same moves. Returns the number of blocks.
template <typename Process, typename MoveSettings>
int processPeerInput (juce::AudioBuffer<float>& block, Process&& process, MoveSettings&& moveSettings)
{
    const auto& input = peerInput();
    std::mt19937 rng (settingsSeed);
    int blocks = 0;
    for (int start = 0; start + peerBlockSize <= input.getNumSamples(); start += peerBlockSize, ++blocks)
    {
        if (blocks % peerBlocksBetweenMoves == 0)
            moveSettings (rng);
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, input, ch, start, peerBlockSize);
        process (block);
    }
    return blocks;
}

// Times whole passes. One more pass, untimed, reports the loudest output sample and
// how many were not finite: a contender that runs into NaN or runaway feedback under
// these settings is timed on a state no user would keep, and the table should say so.
template <typename Process, typename MoveSettings>
void runPeerSetup (benchmark::State& state, Process&& process, MoveSettings&& moveSettings)
{
    const int channels = peerInput().getNumChannels();
    juce::AudioBuffer<float> block (channels, peerBlockSize);

    // Most hosts run their audio thread with denormals flushed; without it a peer that
    // leaves flushing to the host would be timed on a path no user hears.
    juce::ScopedNoDenormals noDenormals;

    int blocks = 0;
    for (auto _ : state)
    {
        blocks = processPeerInput (block, process, moveSettings);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    reportPerChannelSample (state, static_cast<std::int64_t> (blocks) * peerBlockSize * channels);

    float peak = 0.0f;
    double nonFinite = 0.0;
    auto processAndInspect = [&] (juce::AudioBuffer<float>& b)
    {
        process (b);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < peerBlockSize; ++i)
            {
                const auto x = b.getSample (ch, i);
                if (std::isfinite (x))
                    peak = std::max (peak, std::abs (x));
                else
                    nonFinite += 1.0;
            }
    };
    processPeerInput (block, processAndInspect, moveSettings);
    state.counters["peak"] = static_cast<double> (peak);
    state.counters["nonfinite"] = nonFinite;
}

inline float nextNormalised (std::mt19937& rng) { return std::uniform_real_distribution<float> (0.0f, 1.0f) (rng); }
} // namespace quillmoth_bench
