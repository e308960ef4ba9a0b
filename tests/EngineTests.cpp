// The oscillator, the delay voice and the whole block processing, each checked
// against plain expectations and, for the full effect, against a readable model.
#include "ReferenceFlanger.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

//==============================================================================
TEST (LfoTables, HoldTheirCharacteristicPoints)
{
    LFO lfo;
    const auto& sine = lfo.wavetables[LFO::sine];
    EXPECT_FLOAT_EQ (sine[0], 0.0f);
    EXPECT_NEAR (sine[512], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ (sine[256], 1.0f);
    EXPECT_FLOAT_EQ (sine[768], -1.0f);

    const auto& triangle = lfo.wavetables[LFO::triangle];
    EXPECT_EQ (triangle[0], 0.0f);
    EXPECT_EQ (triangle[256], 1.0f);
    EXPECT_EQ (triangle[768], -1.0f);
    EXPECT_EQ (triangle[1023], -0.00390625f);

    EXPECT_NEAR (lfo.sawPeak, 1.79967f, 1e-4f);
    EXPECT_NEAR (lfo.squarePeak, 0.926248f, 1e-5f);
    for (auto shape : {LFO::saw, LFO::square})
    {
        const auto& table = lfo.wavetables[static_cast<size_t> (shape)];
        EXPECT_EQ (*std::max_element (table.begin(), table.end()), 1.0f);
        EXPECT_EQ (*std::min_element (table.begin(), table.end()), -1.0f);
    }
    EXPECT_EQ (lfo.wavetables[LFO::saw][495], 1.0f);
    EXPECT_EQ (lfo.wavetables[LFO::square][17], 1.0f);
    EXPECT_EQ (lfo.wavetables[LFO::square][1007], -1.0f);
}

namespace
{
struct LfoStepCase
{
    const char* name;
    float phase, offset, increment;
    bool unipolar;
    int waveform;
    float expectedValue, expectedPhaseAfter;
};
} // namespace

class LfoSteps : public ::testing::TestWithParam<LfoStepCase>
{
};

TEST_P (LfoSteps, ReadBeforeAdvancingAndWrapOnce)
{
    const auto& c = GetParam();
    LFO lfo;
    lfo.phase = c.phase;
    lfo.phaseOffsetDegrees = c.offset;
    lfo.phaseIncrement = c.increment;
    lfo.unipolar = c.unipolar;
    lfo.waveform = c.waveform;
    EXPECT_NEAR (lfo.nextValue(), c.expectedValue, 1e-6f);
    EXPECT_FLOAT_EQ (lfo.phase, c.expectedPhaseAfter);
}

INSTANTIATE_TEST_SUITE_P (Table, LfoSteps,
                          ::testing::Values (LfoStepCase{"fresh", 0, 0, 0, true, LFO::sine, 0.5f, 0},
                                             LfoStepCase{"quarter_offset", 0, 90, 0, true, LFO::sine, 1.0f, 0},
                                             LfoStepCase{"offset_wraps_to_zero", 512, 180, 0, true, LFO::sine, 0.5f,
                                                         512},
                                             LfoStepCase{"phase_reaches_1024", 1023, 0, 1, true, LFO::sine,
                                                         0.5f + 0.5f * std::sin (1023.0f / 1024.0f * 6.2831853f), 0},
                                             LfoStepCase{"interpolates_last_point_with_first", 1023.5f, 0, 0, false,
                                                         LFO::triangle, -0.5f / 256.0f, 1023.5f},
                                             LfoStepCase{"bipolar_unclamped", 768, 0, 0, false, LFO::sine, -1.0f, 768},
                                             LfoStepCase{"unknown_shape_reads_sine", 256, 0, 0, false, 9, 1.0f, 256},
                                             LfoStepCase{"advances_by_increment", 10, 0, 2.5f, true, LFO::triangle,
                                                         0.5f + 0.5f * 10.0f / 256.0f, 12.5f}),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (LfoSteps, UnipolarValueJustAboveOneBecomesZero)
{
    LFO lfo;
    lfo.wavetables[LFO::sine][256] = 1.0000005f;
    lfo.phaseOffsetDegrees = 90.0f;
    EXPECT_EQ (lfo.nextValue(), 0.0f);
}

TEST (LfoSteps, ZeroIncrementHoldsTheValue)
{
    LFO lfo;
    lfo.phase = 100.25f;
    const auto first = lfo.nextValue();
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (lfo.nextValue(), first);
}

TEST (LfoSteps, EvenStepsEqualStepsOneAfterTheOther)
{
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> position (0.0f, 1024.0f);
    std::uniform_real_distribution<float> exponent (-12.0f, 9.0f);
    int checked = 0, ties = 0;
    for (int i = 0; i < 20000; ++i)
    {
        float p = position (rng);
        float increment = std::pow (2.0f, exponent (rng));
        if (i % 4 == 0)
        {
            // Half-way between two multiples of the phase's spacing: the rounding of
            // each step then follows the phase, and the shortcut must decline.
            int e = 0;
            std::frexp (p, &e);
            increment = std::ldexp (1.0f, e - 24) * (static_cast<float> (i % 64) + 0.5f);
        }
        const auto even = LFO::evenStepsFrom (p, increment);
        if (i % 4 == 0 && p >= 1.0f)
        {
            EXPECT_FALSE (even.valid) << p << " + " << increment;
            ties += even.valid ? 0 : 1;
        }
        if (!even.valid)
            continue;
        for (int k = 0;
             static_cast<double> (p) + static_cast<double> (k) * static_cast<double> (even.step) < even.end && k < 64;
             ++k)
        {
            ASSERT_EQ (p + static_cast<float> (k) * even.step,
                       [&]
                       {
                           float serial = p;
                           for (int s = 0; s < k; ++s)
                               serial = LFO::advancedInsideTable (serial, increment);
                           return serial;
                       }())
                << p << " + " << k << " x " << increment;
            ++checked;
        }
    }
    EXPECT_GT (checked, 100000);
    EXPECT_GT (ties, 1000);
    EXPECT_FALSE (LFO::evenStepsFrom (0.0f, 0.5f).valid);
    EXPECT_FALSE (LFO::evenStepsFrom (1000.0f, 30.0f).valid) << "the first step leaves the binade";
}

TEST (LfoSteps, ShortcutStepEqualsTheFullStepInsideTheTable)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> position (0.0f, 1024.0f);
    const float edges[] = {0.0f, std::nextafter (1024.0f, 0.0f), 1023.5f, 512.0f};
    for (int i = 0; i < 20000; ++i)
    {
        const float p = i < 16 ? edges[i % 4] : position (rng);
        const float increment = i < 16 ? edges[i / 4] : position (rng);
        ASSERT_TRUE (LFO::stepsStayInsideTable (p, increment));
        ASSERT_EQ (LFO::advancedInsideTable (p, increment), LFO::advanced (p, increment)) << p << " + " << increment;
    }
    EXPECT_FALSE (LFO::stepsStayInsideTable (0.0f, 1024.0f));
    EXPECT_FALSE (LFO::stepsStayInsideTable (0.0f, -0.5f));
    EXPECT_FALSE (LFO::stepsStayInsideTable (1024.0f, 1.0f));
    EXPECT_FALSE (LFO::stepsStayInsideTable (0.0f, std::numeric_limits<float>::quiet_NaN()));
}

//==============================================================================
namespace
{
// A voice at 44.1 kHz whose LFO sits still at the value 0 (offset 270 degrees on
// the unipolar sine) or 1 (offset 90), with settled levels.
Quillmoth<float> stillVoice (float lfoValue, float depthMs, float feedback, int length = 1024)
{
    Quillmoth<float> v;
    v.sampleRate = 44100.0;
    v.bufferLength = length;
    v.clearDelayLines();
    v.depthMs = depthMs;
    for (size_t ch = 0; ch < 2; ++ch)
    {
        v.lfos[ch].phaseIncrement = 0.0f;
        v.lfos[ch].phaseOffsetDegrees = lfoValue > 0.5f ? 90.0f : 270.0f;
        v.feedbackLevel[ch].setCurrentAndTargetValue (feedback);
        v.wetLevel[ch].setCurrentAndTargetValue (1.0f);
        v.dryLevel[ch].setCurrentAndTargetValue (0.0f);
    }
    return v;
}

std::vector<float> impulseResponse (Quillmoth<float>& v, int length, float height = 1.0f)
{
    std::vector<float> audio (static_cast<size_t> (length), 0.0f);
    audio[0] = height;
    v.numSamples = length;
    v.modDelay (audio.data(), audio.data(), 0);
    return audio;
}
} // namespace

TEST (Voice, ReadsTheLineOneSampleLaterThanTheDelayAndInterpolates)
{
    auto v = stillVoice (1.0f, 4.0f, 0.0f);
    const auto out = impulseResponse (v, 400);
    // 4 ms at 44.1 kHz is 176.4 samples; the read happens before the write.
    const float frac = static_cast<float> (static_cast<double> (4.0f / 1000.0f) * 44100.0) - 176.0f;
    EXPECT_NEAR (out[177], 1.0f - frac, 1e-6f);
    EXPECT_NEAR (out[178], frac, 1e-6f);
    for (size_t i = 0; i < out.size(); ++i)
    {
        if (i != 177 && i != 178)
        {
            EXPECT_EQ (out[i], 0.0f) << i;
        }
    }
}

TEST (Voice, FloorsTheDelayAtATenthOfAMillisecond)
{
    auto v = stillVoice (0.0f, 4.0f, 0.0f);
    const auto out = impulseResponse (v, 20);
    EXPECT_NEAR (out[5], 1.0f - 0.41f, 1e-4f);
    EXPECT_NEAR (out[6], 0.41f, 1e-4f);
}

TEST (Voice, CapsTheDelayAtTwoHundredMilliseconds)
{
    auto v = stillVoice (1.0f, 300.0f, 0.0f, 20000);
    const auto out = impulseResponse (v, 9000);
    const auto peak = std::max_element (out.begin(), out.end()) - out.begin();
    EXPECT_EQ (peak, 8821);
}

TEST (Voice, ReadsOneSampleWhenTheFractionIsTiny)
{
    auto v = stillVoice (1.0f, 1.0f, 0.0f);
    v.sampleRate = 1000.0 * 1000.0; // 1 ms is exactly 1000 samples
    const auto out = impulseResponse (v, 1003);
    EXPECT_EQ (out[1001], 1.0f);
    EXPECT_EQ (out[1002], 0.0f);
}

TEST (Voice, ReadsTheOldestSampleWhenTheDelayPassesTheLine)
{
    auto v = stillVoice (1.0f, 50.0f, 0.0f, 100); // 2205 samples wanted, 100 available
    const auto out = impulseResponse (v, 250);
    EXPECT_EQ (out[99], 1.0f) << "the oldest sample was written N - 1 samples ago";
    EXPECT_EQ (std::count (out.begin(), out.end(), 1.0f), 1);
}

namespace
{
struct FeedbackCase
{
    float feedback;
    float expectedEcho;
};
} // namespace

class VoiceFeedback : public ::testing::TestWithParam<FeedbackCase>
{
};

TEST_P (VoiceFeedback, IsLimitedToNinetyFivePercent)
{
    auto v = stillVoice (0.0f, 4.0f, GetParam().feedback);
    v.sampleRate = 10000.0; // the floor gives exactly one sample of delay
    const auto out = impulseResponse (v, 10);
    EXPECT_FLOAT_EQ (out[2], 1.0f);
    EXPECT_FLOAT_EQ (out[4], GetParam().expectedEcho);
}

INSTANTIATE_TEST_SUITE_P (Table, VoiceFeedback,
                          ::testing::Values (FeedbackCase{0.5f, 0.5f}, FeedbackCase{1.0f, 0.95f},
                                             FeedbackCase{-0.5f, 0.0f}));

TEST (Voice, LimitsWhatItStoresButNotTheDryPath)
{
    auto v = stillVoice (0.0f, 4.0f, 0.0f);
    v.sampleRate = 10000.0;
    v.dryLevel[0].setCurrentAndTargetValue (1.0f);
    const auto out = impulseResponse (v, 4, 3.0f);
    EXPECT_FLOAT_EQ (out[0], 3.0f);
    EXPECT_FLOAT_EQ (out[2], 2.0f);
}

TEST (Voice, DropsNaNFromTheFeedbackLine)
{
    auto v = stillVoice (0.0f, 4.0f, 0.9f);
    v.sampleRate = 10000.0;
    std::vector<float> audio (200, 0.0f);
    audio[0] = std::numeric_limits<float>::quiet_NaN();
    audio[1] = std::numeric_limits<float>::infinity();
    v.numSamples = 200;
    v.modDelay (audio.data(), audio.data(), 0);
    for (auto s : v.delayChannels[0].buffer)
        EXPECT_TRUE (std::isfinite (s));
    EXPECT_TRUE (std::isfinite (audio.back()));
}

TEST (Voice, WriteIndexMovesDownAndWraps)
{
    auto v = stillVoice (0.0f, 4.0f, 0.0f, 64);
    std::vector<float> audio (3, 0.25f);
    v.numSamples = 3;
    v.modDelay (audio.data(), audio.data(), 1);
    EXPECT_EQ (v.delayChannels[1].writeIndex, 61u);
    EXPECT_EQ (v.delayChannels[1].buffer[0], 0.25f);
    EXPECT_EQ (v.delayChannels[1].buffer[63], 0.25f);
    EXPECT_EQ (v.delayChannels[0].writeIndex, 0u);
}

TEST (Voice, InPlaceEqualsOutOfPlace)
{
    auto a = stillVoice (0.0f, 7.0f, 0.6f);
    auto b = a;
    for (auto* v : {&a, &b})
        for (auto& lfo : v->lfos)
            lfo.phaseIncrement = 3.7f;

    const auto input = noise (1, 2000, 7);
    std::vector<float> inPlace (input.getReadPointer (0), input.getReadPointer (0) + 2000);
    std::vector<float> separate (2000, 0.0f);
    a.numSamples = b.numSamples = 2000;
    a.modDelay (inPlace.data(), inPlace.data(), 0);
    b.modDelay (input.getReadPointer (0), separate.data(), 0);
    EXPECT_EQ (inPlace, separate);
}

// The stereo pass is the optimised one; modDelay is the plain sample-by-sample
// version of the same arithmetic. Long random runs must come out identical, through
// level ramps, the delay cap and floor, reads past the end of a short line, every
// waveform and polarity, oscillator offsets beyond a cycle, every kernel target at every
// rate, rates that are not exact as a float, and blocks shorter and longer than the pass's
// chunks.
TEST (Voice, StereoPassEqualsTwoChannelPassesOnLongRandomRuns)
{
    std::mt19937 rng (77);
    auto u = [&rng] (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (rng); };
    // 8, 11.025 and 22.05 kHz put the shortest delay 1, 2 and 3 samples past the write
    // position, which decides how many samples the pass may take at once.
    const double rates[] = {44100.0, 48000.0, 8000.0, 192000.0, 44100.5, 47999.999, 22050.0, 11025.0};
    const auto targets = runnableKernelTargets();

    for (int run = 0; run < 24; ++run)
    {
        Quillmoth<float> single;
        single.sampleRate = rates[(run / 3) % 8];
        single.bufferLength = run % 4 == 3 ? 300 : static_cast<int> (single.sampleRate * 0.25);
        single.clearDelayLines();
        // Past 360 degrees the read position leaves the table; the voice must cope.
        single.lfos[0].phaseOffsetDegrees = run % 7 == 6 ? u (400, 1000) : u (0, 180);
        const float phase = u (0, 1023);
        for (auto& lfo : single.lfos)
        {
            lfo.phase = phase;
            lfo.waveform = run % LFO::numWaveforms;
            lfo.unipolar = run % 5 != 4;
        }

        auto stereo = single;
        const auto& target = targets[static_cast<size_t> (run) % targets.size()];
        const ScopedKernelTarget onTarget (target);
        ASSERT_TRUE (onTarget.forced) << target;
        auto a = noise (2, 60000, static_cast<unsigned> (run), 1.5f);
        auto b = a;
        int start = 0;
        for (int blockIndex = 0; start < a.getNumSamples(); ++blockIndex)
        {
            const int n = std::min (a.getNumSamples() - start, static_cast<int> (u (1, 1500)));
            if (blockIndex % 6 == 0)
            {
                // New settings, as the processor hands them over between blocks.
                const float depth = u (0, 1) < 0.2f ? u (150, 400) : u (0, 30);
                const float increment = u (0, 1) < 0.1f ? 0.0f : u (0, 40);
                for (auto* v : {&single, &stereo})
                {
                    v->depthMs = depth;
                    for (size_t ch = 0; ch < 2; ++ch)
                    {
                        v->lfos[ch].phaseIncrement = increment;
                        v->feedbackLevel[ch].reset (blockIndex % 12 == 0 ? 700 : 0);
                        v->wetLevel[ch].reset (300);
                        v->dryLevel[ch].reset (300);
                    }
                }
                // Half of the time both channels share their feedback, as in the
                // processor, so that their ramps are identical.
                const float feedback = u (-0.2f, 1.2f), wet = u (0, 1), dry = u (0, 1);
                const bool shared = (blockIndex / 6) % 4 == 1 || (blockIndex / 6) % 4 == 2;
                for (auto* v : {&single, &stereo})
                    for (size_t ch = 0; ch < 2; ++ch)
                    {
                        v->feedbackLevel[ch].setTargetValue (ch == 0 || shared ? feedback : 1.0f - feedback);
                        v->wetLevel[ch].setTargetValue (wet);
                        v->dryLevel[ch].setTargetValue (dry);
                    }
            }

            single.numSamples = stereo.numSamples = n;
            for (int ch = 0; ch < 2; ++ch)
                single.modDelay (a.getReadPointer (ch, start), a.getWritePointer (ch, start), ch);
            ASSERT_TRUE (stereo.canRunStereo());
            stereo.modDelayStereo (b.getWritePointer (0, start), b.getWritePointer (1, start));
            start += n;
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i))
                    << "run " << run << " on " << target << ", " << ch << ":" << i;
        EXPECT_EQ (stereo.lfos[1].phase, single.lfos[1].phase);
        EXPECT_EQ (stereo.delayChannels[1].writeIndex, single.delayChannels[1].writeIndex);
        EXPECT_EQ (stereo.delayChannels[0].buffer, single.delayChannels[0].buffer);
    }
}

// The kernels read as many neighbouring table points as a vector holds in one piece where
// the phases allow it. These settings put that window right against the end of the
// table, or make it one point wider than the piece, where the point-by-point reads
// must take over; random runs rarely land there.
TEST (Voice, TableWindowEdgesMatchThePlainPass)
{
    const float starts[] = {1008.25f, 1016.25f, 1000.5f, 3.75f, 500.25f};
    const float increments[] = {1.0f, 1.07f, 1.0f / 0.93f, 0.5f};
    for (const auto& target : runnableKernelTargets())
        for (const auto start : starts)
            for (const auto increment : increments)
                for (int waveform = 0; waveform < LFO::numWaveforms; ++waveform)
                {
                    Quillmoth<float> single;
                    single.sampleRate = 48000.0;
                    single.bufferLength = 12000;
                    single.clearDelayLines();
                    // Deep enough that the delay stays above its 0.1 ms floor near the
                    // oscillator's trough, where the table ends.
                    single.depthMs = 150.0f;
                    for (size_t ch = 0; ch < 2; ++ch)
                    {
                        single.wetLevel[ch].setCurrentAndTargetValue (1.0f);
                        single.dryLevel[ch].setCurrentAndTargetValue (0.5f);
                        single.feedbackLevel[ch].setCurrentAndTargetValue (0.5f);
                    }
                    // Fill the line first, so that every tap reads audio.
                    auto warmUp = noise (2, 8000, 4);
                    single.numSamples = warmUp.getNumSamples();
                    for (int ch = 0; ch < 2; ++ch)
                        single.modDelay (warmUp.getReadPointer (ch), warmUp.getWritePointer (ch), ch);
                    for (auto& lfo : single.lfos)
                    {
                        lfo.phase = start;
                        lfo.phaseIncrement = increment;
                        lfo.waveform = waveform;
                    }
                    auto stereo = single;
                    const ScopedKernelTarget onTarget (target);
                    ASSERT_TRUE (onTarget.forced) << target;

                    auto a = noise (2, 64, 5);
                    auto b = a;
                    single.numSamples = stereo.numSamples = a.getNumSamples();
                    for (int ch = 0; ch < 2; ++ch)
                        single.modDelay (a.getReadPointer (ch), a.getWritePointer (ch), ch);
                    stereo.modDelayStereo (b.getWritePointer (0), b.getWritePointer (1));
                    for (int i = 0; i < a.getNumSamples(); ++i)
                        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i))
                            << target << ", start " << start << ", increment " << increment << ", waveform " << waveform
                            << ", sample " << i;
                }
}

TEST (Voice, StereoPassNeedsBothOscillatorsInStep)
{
    Quillmoth<float> v;
    v.bufferLength = 100;
    v.clearDelayLines();
    EXPECT_TRUE (v.canRunStereo());
    v.lfos[1].phase += 1.0f;
    EXPECT_FALSE (v.canRunStereo());
}

TEST (Voice, IgnoresChannelsOtherThanZeroAndOne)
{
    auto v = stillVoice (1.0f, 4.0f, 0.5f);
    std::vector<float> audio (64, 0.75f);
    v.numSamples = 64;
    for (int channel : {-1, 2, 7})
    {
        v.modDelay (audio.data(), audio.data(), channel);
        EXPECT_EQ (std::count (audio.begin(), audio.end(), 0.75f), 64);
    }
}

//==============================================================================
TEST (Preparation, SizesLinesAndRampsFromTheRateAndBlock)
{
    auto p = makePrepared (44100.0, 512);
    EXPECT_EQ (p->flanger.bufferLength, 88776);
    EXPECT_EQ (p->flanger.delayChannels[0].buffer.size(), 88776u);
    EXPECT_EQ (p->flanger.delayChannels[1].buffer.size(), 88776u);
    EXPECT_EQ (p->delayLine.getMaximumDelayInSamples(), 88200);

    auto stepsToSettle = [] (auto smoother)
    {
        int steps = 0;
        while (smoother.isSmoothing())
        {
            smoother.getNextValue();
            ++steps;
        }
        return steps;
    };
    auto level = p->flanger.feedbackLevel[0];
    level.setTargetValue (0.9f);
    EXPECT_EQ (stepsToSettle (level), 2205);
    auto depth = p->flanger.lfoDepthSmoothed;
    depth.setTargetValue (30.0f);
    EXPECT_EQ (stepsToSettle (depth), 8);
}

TEST (Mapping, DepthGlidesOneStepPerBlock)
{
    auto p = makePrepared (44100.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 10; ++i)
        p->processBlock (block, midi);
    EXPECT_FLOAT_EQ (p->flanger.depthMs, 4.0f);

    setParameter (*p, lfoID, 12.0f);
    for (float expected : {5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 12.0f})
    {
        block.clear();
        p->processBlock (block, midi);
        EXPECT_NEAR (p->flanger.depthMs, expected, 1e-5f);
    }
}

TEST (Mapping, ColourRisesOverTheFirstColourSamples)
{
    auto p = makePrepared (44100.0, 512);
    EXPECT_FLOAT_EQ (p->flanger.colorSmoothed.getCurrentValue(), 0.0f);
    EXPECT_FLOAT_EQ (p->flanger.colorSmoothed.getTargetValue(), 100.0f);
    juce::AudioBuffer<float> block (2, 4);
    block.clear();
    juce::MidiBuffer midi;
    p->processBlock (block, midi);
    EXPECT_FLOAT_EQ (p->flanger.colorSmoothed.getCurrentValue(), 100.0f) << "two channels of four samples";
}

namespace
{
struct SyncCase
{
    std::optional<double> hostTempo;
    float division;
    float expectedHz;
};
} // namespace

class SyncedRates : public ::testing::TestWithParam<SyncCase>
{
};

TEST_P (SyncedRates, LastOneDivisionAtTheHostTempo)
{
    const auto& c = GetParam();
    auto p = makePrepared (44100.0, 256);
    FixedTempoPlayHead head (c.hostTempo);
    p->setPlayHead (&head);
    setParameter (*p, syncID, 1.0f);
    setParameter (*p, speedSyncedID, c.division);

    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    juce::MidiBuffer midi;
    p->processBlock (block, midi);
    for (auto& lfo : p->flanger.lfos)
        EXPECT_NEAR (lfo.phaseIncrement, c.expectedHz / 44100.0f * 1024.0f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (Table, SyncedRates,
                          ::testing::Values (SyncCase{120.0, 13.0f, 2.0f}, SyncCase{120.0, 18.0f, 0.5f},
                                             SyncCase{120.0, 0.0f, 48.0f}, SyncCase{90.0, 10.0f, 3.0f},
                                             SyncCase{std::nullopt, 13.0f, 2.0f}, SyncCase{0.0, 13.0f, 2.0f},
                                             SyncCase{-60.0, 16.0f, 1.0f}));

TEST (Mapping, SpeedResumesItsRampAfterSync)
{
    auto p = makePrepared (44100.0, 64);
    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;
    p->processBlock (block, midi);
    setParameter (*p, speedID, 8.2f); // one step per block: +1 Hz
    block.clear();
    p->processBlock (block, midi);
    EXPECT_NEAR (p->flanger.lfos[1].phaseIncrement, 1.2f / 44100.0f * 1024.0f, 1e-6f);

    setParameter (*p, syncID, 1.0f);
    for (int i = 0; i < 3; ++i)
        p->processBlock (block, midi);
    setParameter (*p, syncID, 0.0f);
    p->processBlock (block, midi);
    EXPECT_NEAR (p->flanger.lfos[1].phaseIncrement, 2.2f / 44100.0f * 1024.0f, 1e-5f);
}

TEST (Processing, MixZeroGivesTheDryInputTimesTheOutputGain)
{
    for (float decibels : {0.0f, -24.0f, 6.0f})
    {
        auto p = makePrepared (48000.0, 128);
        setParameter (*p, mixID, 0.0f);
        setParameter (*p, outputID, decibels);
        const auto input = noise (2, 1000, 3);
        auto output = input;
        processInBlocks (*p, output, 128);
        const auto gain = std::pow (10.0f, decibels / 20.0f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1000; ++i)
                ASSERT_NEAR (output.getSample (ch, i), input.getSample (ch, i) * gain, 1e-6f) << decibels;
    }
    EXPECT_NEAR (juce::Decibels::decibelsToGain (-24.0f), 0.0631f, 1e-4f);
}

TEST (Processing, MonoInputFeedsBothChannelsAndWidthSeparatesThem)
{
    auto p = makePrepared (44100.0, 256, true);
    setParameter (*p, widthID, 90.0f);
    setParameter (*p, mixID, 100.0f);
    auto audio = noise (2, 4096, 11);
    audio.clear (1, 0, 4096);
    processInBlocks (*p, audio, 256);
    EXPECT_FLOAT_EQ (p->flanger.lfos[0].phaseOffsetDegrees, 90.0f);
    EXPECT_EQ (p->flanger.lfos[1].phaseOffsetDegrees, 0.0f);
    float difference = 0.0f, level = 0.0f;
    for (int i = 0; i < 4096; ++i)
    {
        difference += std::abs (audio.getSample (0, i) - audio.getSample (1, i));
        level += std::abs (audio.getSample (1, i));
    }
    EXPECT_GT (level, 100.0f) << "the second channel carries the flanged input";
    EXPECT_GT (difference, 1.0f);
}

TEST (Processing, EveryKernelTargetGivesTheSameBits)
{
    // Loud noise with the values where the colour stage changes course: its clamps, the
    // fold of its arctangents, signed zeros and non-finite samples.
    auto input = noise (2, 6000, 21, 3.0f);
    const float special[] = {0.0f,
                             -0.0f,
                             1.0f,
                             -1.0f,
                             0.41421356f,
                             -0.41421356f,
                             0.2615f,
                             0.7f,
                             -0.7f,
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(),
                             1e-30f,
                             -1e-30f};
    for (int ch = 0; ch < 2; ++ch)
        for (size_t k = 0; k < std::size (special); ++k)
            input.setSample (ch, 3000 + 7 * static_cast<int> (k) + ch, special[k]);

    auto run = [&input] (const std::string& target)
    {
        const ScopedKernelTarget onTarget (target);
        EXPECT_TRUE (onTarget.forced) << target;
        auto p = makePrepared (48000.0, 512);
        setParameter (*p, mixID, 100.0f);
        setParameter (*p, feedbackID, 80.0f);
        auto audio = input;
        for (int start = 0, block = 0; start < audio.getNumSamples(); start += 500, ++block)
        {
            // Colour settles, moves, and goes to zero (where the stage only clips).
            setParameter (*p, colorID, block < 4 ? 100.0f : block < 8 ? 37.0f : 0.0f);
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, 500);
            juce::MidiBuffer midi;
            p->processBlock (view, midi);
        }
        return audio;
    };

    // The plain baseline is the last target; every other one must give its bits. A NaN
    // only has to stay a NaN: its sign and payload are the processor's and compiler's.
    auto sameBits = [] (float a, float b)
    { return std::isnan (a) ? std::isnan (b) : std::memcmp (&a, &b, sizeof (float)) == 0; };
    const auto targets = runnableKernelTargets();
    const auto plain = run (targets.back());
    for (const auto& target : targets)
    {
        const auto wide = run (target);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < plain.getNumSamples(); ++i)
                ASSERT_TRUE (sameBits (plain.getSample (ch, i), wide.getSample (ch, i)))
                    << target << " against " << targets.back() << ", channel " << ch << ", sample " << i << ": "
                    << plain.getSample (ch, i) << " and " << wide.getSample (ch, i);
    }
}

TEST (KernelTargets, TheWidestRunsAndEachOtherCanBeForced)
{
    const auto targets = runnableKernelTargets();
    ASSERT_FALSE (targets.empty());
    useWidestKernelTarget();
    EXPECT_EQ (activeKernelTarget(), targets.front());
#if defined(__x86_64__)
    EXPECT_TRUE (targets.back() == "SCALAR" || targets.back() == "EMU128") << targets.back();
#endif
    for (const auto& target : targets)
    {
        const ScopedKernelTarget onTarget (target);
        EXPECT_TRUE (onTarget.forced);
        EXPECT_EQ (activeKernelTarget(), target);
        EXPECT_FALSE (forceKernelTarget ("NO_SUCH_TARGET"));
        EXPECT_EQ (activeKernelTarget(), target) << "a refused target changes nothing";
    }
    EXPECT_EQ (activeKernelTarget(), targets.front());
    kernelTargetUnderTest.reapply();
}

TEST (Preparation, SecondPrepareSilencesTheLinesButKeepsTheLfoPhase)
{
    auto p = makePrepared (44100.0, 512);
    auto audio = noise (2, 5000, 5);
    processInBlocks (*p, audio, 512);
    const auto phase = p->flanger.lfos[0].phase;
    ASSERT_GT (phase, 0.0f);

    p->setRateAndBufferSizeDetails (96000.0, 256);
    p->prepareToPlay (96000.0, 256);
    EXPECT_EQ (p->flanger.lfos[0].phase, phase);
    EXPECT_EQ (p->flanger.bufferLength, static_cast<int> (256 + 2 * 96000.0 + 64));
    for (const auto& line : p->flanger.delayChannels)
    {
        EXPECT_EQ (line.writeIndex, 0u);
        EXPECT_EQ (std::count (line.buffer.begin(), line.buffer.end(), 0.0f), static_cast<long> (line.buffer.size()));
    }
}

//==============================================================================
namespace
{
struct ModelCase
{
    const char* name;
    double sampleRate;
    std::vector<int> blockSizes; // cycled
    reference::Settings settings;
    std::optional<double> bpm;
    bool monoIn = false;
    bool automate = false;
};

reference::Settings settingsOf (OSKELDAudioProcessor& p)
{
    return {parameterValue (p, delayID),    parameterValue (p, lfoID),   parameterValue (p, syncID),
            parameterValue (p, widthID),    parameterValue (p, speedID), parameterValue (p, speedSyncedID),
            parameterValue (p, feedbackID), parameterValue (p, colorID), parameterValue (p, mixID),
            parameterValue (p, outputID)};
}

void setAll (OSKELDAudioProcessor& p, const reference::Settings& s)
{
    setParameter (p, delayID, s.delay);
    setParameter (p, lfoID, s.lfo);
    setParameter (p, syncID, s.sync);
    setParameter (p, widthID, s.width);
    setParameter (p, speedID, s.speed);
    setParameter (p, speedSyncedID, s.speedSynced);
    setParameter (p, feedbackID, s.feedback);
    setParameter (p, colorID, s.color);
    setParameter (p, mixID, s.mix);
    setParameter (p, outputID, s.output);
}

reference::Settings randomSettings (std::mt19937& rng)
{
    auto u = [&rng] (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (rng); };
    return {u (0, 30),  u (0.2f, 50), u (0, 1) < 0.3f ? 1.0f : 0.0f,
            u (0, 180), u (0, 20),    std::floor (u (0, 18.99f)),
            u (0, 100), u (0, 100),   u (0, 100),
            u (-24, 24)};
}
} // namespace

class AgainstModel : public ::testing::TestWithParam<ModelCase>
{
};

TEST_P (AgainstModel, ProducesTheSameAudio)
{
    const auto& c = GetParam();
    const int maxBlock = *std::max_element (c.blockSizes.begin(), c.blockSizes.end());

    auto p = std::make_unique<OSKELDAudioProcessor>();
    if (c.monoIn)
    {
        ASSERT_TRUE (useMonoInput (*p));
    }
    FixedTempoPlayHead head (c.bpm);
    p->setPlayHead (&head);

    reference::Flanger model;
    setAll (*p, c.settings);
    model.change (settingsOf (*p));

    p->setRateAndBufferSizeDetails (c.sampleRate, maxBlock);
    p->prepareToPlay (c.sampleRate, maxBlock);
    model.prepare (c.sampleRate, maxBlock, 2);

    std::mt19937 rng (42);
    const int total = static_cast<int> (c.sampleRate * 0.6);
    auto input = noise (2, total, 9, 0.9f);
    if (c.monoIn)
        input.clear (1, 0, total);

    juce::MidiBuffer midi;
    int start = 0;
    for (size_t blockIndex = 0; start < total; ++blockIndex)
    {
        const int n = std::min (c.blockSizes[blockIndex % c.blockSizes.size()], total - start);
        if (c.automate && blockIndex % 7 == 3)
        {
            setAll (*p, randomSettings (rng));
            model.change (settingsOf (*p));
        }

        juce::AudioBuffer<float> block (2, n);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, start, n);
        juce::AudioBuffer<float> expected (2, n);
        expected.copyFrom (0, 0, input, 0, start, n);
        expected.copyFrom (1, 0, input, c.monoIn ? 0 : 1, start, n);

        p->processBlock (block, midi);
        model.process (expected, c.bpm);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (block.getSample (ch, i), expected.getSample (ch, i),
                             2e-6f * std::max (1.0f, std::abs (expected.getSample (ch, i))))
                    << "channel " << ch << " sample " << start + i;
        start += n;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Table, AgainstModel,
    ::testing::Values (ModelCase{"defaults_44k1", 44100.0, {512}, {}, std::nullopt},
                       ModelCase{"deep_feedback_48k",
                                 48000.0,
                                 {256},
                                 {3.0f, 12.0f, 0, 45.0f, 0.7f, 18, 95.0f, 60.0f, 70.0f, -3.0f},
                                 std::nullopt},
                       ModelCase{"synced_96k_odd_blocks",
                                 96000.0,
                                 {1000, 1, 37, 4096},
                                 {0.0f, 5.0f, 1, 180.0f, 0.2f, 13, 40.0f, 100.0f, 100.0f, 6.0f},
                                 133.0},
                       ModelCase{"mono_in_22k",
                                 22050.0,
                                 {64},
                                 {10.0f, 2.0f, 0, 90.0f, 3.0f, 18, 20.0f, 0.0f, 50.0f, 0.0f},
                                 std::nullopt,
                                 true},
                       ModelCase{"extremes_192k",
                                 192000.0,
                                 {4096, 333},
                                 {200.0f, 50.0f, 0, 180.0f, 20.0f, 0, 100.0f, 100.0f, 100.0f, 24.0f},
                                 std::nullopt},
                       ModelCase{"automated_44k1", 44100.0, {128, 512, 7}, {}, 120.0, false, true},
                       ModelCase{"automated_mono_8k", 8000.0, {160}, {}, 90.0, true, true}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST (PreDelay, MatchesJuceDelayLineSampleForSample)
{
    for (int maximum : {0, 1, 7, 300})
    {
        SCOPED_TRACE (maximum);
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> expected;
        PreDelay actual;
        const juce::dsp::ProcessSpec spec{48000.0, 64, 2};
        expected.prepare (spec);
        expected.setMaximumDelayInSamples (maximum);
        expected.reset();
        actual.prepare (spec);
        actual.setMaximumDelayInSamples (maximum);
        actual.reset();

        std::mt19937 rng (static_cast<unsigned> (maximum));
        std::uniform_real_distribution<float> delays (-2.0f, static_cast<float> (maximum) + 2.0f);
        std::uniform_int_distribution<int> lengths (1, 700);
        for (int block = 0; block < 60; ++block)
        {
            float delay = delays (rng);
            if (block % 5 == 0)
                delay = std::floor (std::max (delay, 0.0f));
            expected.setDelay (juce::jlimit (0.0f, static_cast<float> (maximum), delay));
            actual.setDelay (delay);
            const int n = lengths (rng);
            auto audio = noise (2, n, static_cast<unsigned> (block));
            auto reference = audio;
            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < n; ++i)
                {
                    expected.pushSample (ch, reference.getSample (ch, i));
                    reference.setSample (ch, i, expected.popSample (ch));
                }
                actual.process (ch, audio.getWritePointer (ch), n);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (audio.getSample (ch, i), reference.getSample (ch, i))
                        << "block " << block << " channel " << ch << " sample " << i;
            }
        }
    }
}
