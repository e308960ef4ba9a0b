// ns per stereo sample of processBlock at 48 kHz, next to a plain juce::dsp::Chorus
// on the same buffer as the baseline.
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int secondsOfAudio = 2;

juce::AudioBuffer<float> stereoNoise (int samples)
{
    juce::AudioBuffer<float> b (2, samples);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, dist (rng));
    return b;
}

void reportPerSample (benchmark::State& state, int samplesPerIteration)
{
    state.SetItemsProcessed (state.iterations() * samplesPerIteration);
    state.counters["ns_per_sample"] =
        benchmark::Counter (static_cast<double> (samplesPerIteration),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void moveEveryParameter (OSKELDAudioProcessor& p, std::mt19937& rng)
{
    std::uniform_real_distribution<float> dist (0.0f, 1.0f);
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (dist (rng));
}

void processor (benchmark::State& state, bool moving)
{
    const int block = static_cast<int> (state.range (0));
    const int total = static_cast<int> (sampleRate) * secondsOfAudio;
    auto source = stereoNoise (total);
    auto audio = source;

    OSKELDAudioProcessor p;
    p.setRateAndBufferSizeDetails (sampleRate, block);
    p.prepareToPlay (sampleRate, block);
    juce::MidiBuffer midi;
    std::mt19937 rng (2);

    for (auto _ : state)
    {
        for (int start = 0; start + block <= total; start += block)
        {
            if (moving && (start / block) % 8 == 0)
                moveEveryParameter (p, rng);
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, block);
            p.processBlock (view, midi);
        }
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }
    reportPerSample (state, total - total % block);
}

void chorus (benchmark::State& state)
{
    const int block = static_cast<int> (state.range (0));
    const int total = static_cast<int> (sampleRate) * secondsOfAudio;
    auto audio = stereoNoise (total);

    juce::dsp::Chorus<float> c;
    c.prepare ({sampleRate, static_cast<juce::uint32> (block), 2});
    c.setRate (0.2f);
    c.setDepth (0.3f);
    c.setCentreDelay (4.0f);
    c.setFeedback (0.5f);
    c.setMix (0.5f);

    for (auto _ : state)
    {
        for (int start = 0; start + block <= total; start += block)
        {
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, block);
            juce::dsp::AudioBlock<float> audioBlock (view);
            c.process (juce::dsp::ProcessContextReplacing<float> (audioBlock));
        }
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }
    reportPerSample (state, total - total % block);
}
} // namespace

BENCHMARK_CAPTURE (processor, defaults, false)->Arg (32)->Arg (256)->Arg (1024)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (processor, moving, true)->Arg (32)->Arg (256)->Arg (1024)->Unit (benchmark::kMillisecond);
BENCHMARK (chorus)->Arg (32)->Arg (256)->Arg (1024)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
