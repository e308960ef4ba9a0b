#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <random>

namespace testing_helpers
{
// Uniform noise in [-level, level], the same for the same seed.
inline juce::AudioBuffer<float> noise (int channels, int samples, unsigned seed, float level = 0.5f)
{
    juce::AudioBuffer<float> b (channels, samples);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-level, level);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, dist (rng));
    return b;
}
} // namespace testing_helpers
