// The tail the processor reports: long enough for the wet path's ring-out to fall below
// the floor, not so long that it reports silence as tail.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace testing_helpers;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct TailCase
{
    const char* name;
    float preDelayMs, depthMs, feedback, colour, speedHz;
};

float peakOf (const juce::AudioBuffer<float>& b, int from, int to)
{
    float peak = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = from; i < to; ++i)
            peak = std::max (peak, std::abs (b.getSample (ch, i)));
    return peak;
}

float decibels (float gain) { return 20.0f * std::log10 (std::max (gain, 1e-30f)); }
} // namespace

class TailLength : public ::testing::TestWithParam<TailCase>
{
};

// A full-scale impulse through the fully wet path: after the reported tail the output
// is below -90 dBFS, and in the last part of the tail it is still sounding.
TEST_P (TailLength, CoversTheRingOutOfAnImpulse)
{
    const auto& c = GetParam();
    auto p = makePrepared (sampleRate, blockSize);
    setParameter (*p, delayID, c.preDelayMs);
    setParameter (*p, lfoID, c.depthMs);
    setParameter (*p, feedbackID, c.feedback);
    setParameter (*p, colorID, c.colour);
    setParameter (*p, speedID, c.speedHz);
    setParameter (*p, mixID, 100.0f);

    // Silence first, so that every smoothed setting has arrived before the impulse.
    juce::AudioBuffer<float> settle (2, static_cast<int> (sampleRate));
    settle.clear();
    processInBlocks (*p, settle, blockSize);

    const auto tail = p->getTailLengthSeconds();
    const auto tailSamples = static_cast<int> (std::ceil (tail * sampleRate));
    const auto after = static_cast<int> (sampleRate / 2);
    juce::AudioBuffer<float> audio (2, tailSamples + after);
    audio.clear();
    audio.setSample (0, 0, 1.0f);
    audio.setSample (1, 0, 1.0f);
    processInBlocks (*p, audio, blockSize);

    const auto floor = static_cast<float> (std::pow (10.0, OSKELDAudioProcessor::tailFloorDb / 20.0));
    EXPECT_LT (peakOf (audio, tailSamples, tailSamples + after), floor)
        << "tail " << tail << " s; after it " << decibels (peakOf (audio, tailSamples, tailSamples + after)) << " dBFS";
    const auto lastQuarter = tailSamples - tailSamples / 4;
    EXPECT_GT (peakOf (audio, lastQuarter, tailSamples), 0.0f)
        << "tail " << tail << " s is silent from " << lastQuarter << " samples on";
    std::cout << c.name << ": tail " << tail << " s; last quarter of it at "
              << decibels (peakOf (audio, lastQuarter, tailSamples)) << " dBFS\n";
}

INSTANTIATE_TEST_SUITE_P (Table, TailLength,
                          ::testing::Values (TailCase{"dry_line", 0.0f, 4.0f, 0.0f, 100.0f, 0.2f},
                                             TailCase{"predelay_no_feedback", 150.0f, 20.0f, 0.0f, 0.0f, 0.2f},
                                             TailCase{"default_feedback", 0.0f, 4.0f, 50.0f, 100.0f, 0.2f},
                                             TailCase{"resonant", 30.0f, 10.0f, 80.0f, 100.0f, 1.0f},
                                             TailCase{"highest_feedback", 200.0f, 50.0f, 100.0f, 100.0f, 0.0f},
                                             TailCase{"fast_sweep", 10.0f, 50.0f, 95.0f, 50.0f, 20.0f}),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (TailLength, GrowsWithTheSettingsAndStopsAtItsLimit)
{
    using Settings = OSKELDAudioProcessor::TailSettings;
    const auto tail = [] (Settings s) { return OSKELDAudioProcessor::tailSecondsFor (s, sampleRate); };

    // At no feedback the wet path still sounds for the pre-delay plus one sweep.
    EXPECT_NEAR (tail ({100.0f, 20.0f, 0.0f, 0.0f}), 0.12, 1e-3);
    EXPECT_GT (tail ({0.0f, 20.0f, 60.0f, 0.0f}), tail ({0.0f, 20.0f, 30.0f, 0.0f}));
    EXPECT_GT (tail ({0.0f, 20.0f, 90.0f, 100.0f}), tail ({0.0f, 20.0f, 90.0f, 0.0f}));
    // Feedback above the internal limit rings no longer than at the limit.
    EXPECT_EQ (tail ({0.0f, 20.0f, 100.0f, 0.0f}), tail ({0.0f, 20.0f, 95.0f, 0.0f}));
    EXPECT_LE (tail ({200.0f, 50.0f, 100.0f, 100.0f}), OSKELDAudioProcessor::longestTailSeconds);
    EXPECT_TRUE (std::isfinite (tail ({std::nanf (""), -5.0f, -10.0f, 1e9f})));
}
