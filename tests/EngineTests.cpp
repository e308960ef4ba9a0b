// The whole block processing, checked against plain expectations and against a
// readable model (the oscillator, voice and pre-delay alone are in VoiceTests.cpp).
#include "ReferenceFlanger.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

//==============================================================================
TEST (Preparation, SizesLinesAndRampsFromTheRateAndBlock)
{
    auto p = makePrepared (44100.0, 512);
    // 88776 is the block plus two seconds plus 64 samples: 512 + 2 × 44100 + 64. The pre-delay
    // line below holds two seconds, 2 × 44100 = 88200.
    EXPECT_EQ (p->flanger.bufferLength, 88776);
    EXPECT_EQ (p->flanger.delayChannels[0].buffer.size(), 88776u);
    EXPECT_EQ (p->flanger.delayChannels[1].buffer.size(), 88776u);
    EXPECT_EQ (p->delayLine.getMaximumDelayInSamples(), 88200);

    // The smoother is taken by value, so counting its steps to the target runs on a copy and
    // leaves the processor's own smoother untouched.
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
    // 2205 steps is 50 ms at 44.1 kHz (44100 × 0.05). The depth smoother's 8 is 0.2 ms, since
    // 44100 × 0.0002 = 8.82 rounds down to 8.
    EXPECT_EQ (stepsToSettle (level), 2205);
    auto depth = p->flanger.lfoDepthSmoothed;
    depth.setTargetValue (30.0f);
    EXPECT_EQ (stepsToSettle (depth), 8);
}

// Depth takes one smoother step per block, not per sample, so an 8-step ramp from 4 to 12 ms moves
// 1 ms per block and then holds at 12.
TEST (Mapping, DepthGlidesOneStepPerBlock)
{
    auto p = makePrepared (44100.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    // Ten blocks of silence let depth settle at its default of 4 ms before the change.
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

// Colour starts at 0 and heads for 100 after preparation. Reaching 100 after one four-sample block
// means its ramp fits in the steps that two channels of four samples take.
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
// hostTempo is empty when the play head gives no tempo. expectedHz is the LFO rate that the
// division should give at that tempo.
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

// phaseIncrement is the rate in Hz over the sample rate times the 1024-entry table. For example, 2
// Hz gives 2 / 44100 × 1024 ≈ 0.04644 per sample, and both LFOs must carry it.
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

// The rows with no tempo and with a zero tempo expect the same 2 Hz as the 120 bpm row for
// division 13.
INSTANTIATE_TEST_SUITE_P (Table, SyncedRates,
                          ::testing::Values (SyncCase{120.0, 13.0f, 2.0f}, SyncCase{120.0, 18.0f, 0.5f},
                                             SyncCase{120.0, 0.0f, 48.0f}, SyncCase{90.0, 10.0f, 3.0f},
                                             SyncCase{std::nullopt, 13.0f, 2.0f}, SyncCase{0.0, 13.0f, 2.0f},
                                             SyncCase{-60.0, 16.0f, 1.0f}));

// The default speed is 0.2 Hz. After the jump to 8.2 Hz, an 8-step ramp gives 1.2 Hz on the first
// block.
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

    // Three synced blocks must not advance the free-running speed ramp. Once sync is off, the ramp
    // resumes with one more step, to 2.2 Hz.
    setParameter (*p, syncID, 1.0f);
    for (int i = 0; i < 3; ++i)
        p->processBlock (block, midi);
    setParameter (*p, syncID, 0.0f);
    p->processBlock (block, midi);
    EXPECT_NEAR (p->flanger.lfos[1].phaseIncrement, 2.2f / 44100.0f * 1024.0f, 1e-5f);
}

// With mix at zero, the output must equal the input scaled by 10^(dB/20), within 1e-6 absolute,
// for unity, a cut and a boost.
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
    // This checks that JUCE's conversion agrees with the formula above: -24 dB is about 0.0631.
    EXPECT_NEAR (juce::Decibels::decibelsToGain (-24.0f), 0.0631f, 1e-4f);
}

TEST (Processing, MonoInputFeedsBothChannelsAndWidthSeparatesThem)
{
    // The third argument prepares the processor for mono input. Channel 1 is cleared below, so any
    // level on it must come from channel 0.
    auto p = makePrepared (44100.0, 256, true);
    setParameter (*p, widthID, 90.0f);
    setParameter (*p, mixID, 100.0f);
    auto audio = noise (2, 4096, 11);
    audio.clear (1, 0, 4096);
    processInBlocks (*p, audio, 256);
    // A width of 90° offsets only the first LFO, so the two channels sweep out of phase and their
    // outputs must differ.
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
    // Each channel's specials sit seven samples apart and one sample offset between the channels,
    // from 3000 to 3092. All of them land in block 6, after colour has moved to 37.
    for (int ch = 0; ch < 2; ++ch)
        for (size_t k = 0; k < std::size (special); ++k)
            input.setSample (ch, 3000 + 7 * static_cast<int> (k) + ch, special[k]);

    auto run = [&input] (const std::string& target)
    {
        // The forced target holds for the life of onTarget. The processor is built inside that
        // scope, so its whole run uses that target.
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
            // The view refers to audio's own channel data at start, so processing the view writes
            // the result into audio block by block.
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
    // The list runs from widest to plainest. The loop also reruns the plain target, so the
    // baseline must reproduce its own bits too.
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

// The widest runnable target is the one chosen by default.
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
        // Each pass tries a target name that does not exist; forcing must refuse it and leave the
        // current target active.
        EXPECT_FALSE (forceKernelTarget ("NO_SUCH_TARGET"));
        EXPECT_EQ (activeKernelTarget(), target) << "a refused target changes nothing";
    }
    // Leaving each scope restores the widest target.
    EXPECT_EQ (activeKernelTarget(), targets.front());
    // This puts back the target chosen for the test run, which useWidestKernelTarget may have
    // replaced.
    kernelTargetUnderTest.reapply();
}

TEST (Preparation, SecondPrepareSilencesTheLinesButKeepsTheLfoPhase)
{
    auto p = makePrepared (44100.0, 512);
    auto audio = noise (2, 5000, 5);
    processInBlocks (*p, audio, 512);
    const auto phase = p->flanger.lfos[0].phase;
    ASSERT_GT (phase, 0.0f);

    // Preparing again at 96 kHz with 256-sample blocks resizes the lines to 256 + 192000 + 64. The
    // lines are cleared and their write positions reset, but the LFO keeps its phase.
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
    // Block sizes repeat in order until the render ends, so short and long blocks mix.
    std::vector<int> blockSizes; // cycled
    reference::Settings settings;
    std::optional<double> bpm;
    bool monoIn = false;
    bool automate = false;
};

// The settings are read back from the parameters rather than taken from the request. Any snapping
// or clamping the parameters apply therefore reaches the model as well.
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

// These are not reproducible across standard libraries. That does not matter here, because
// processor and model receive the same drawn values.
reference::Settings randomSettings (std::mt19937& rng)
{
    auto u = [&rng] (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (rng); };
    // Sync is on about 30% of the time. The synced division is a whole number from 0 to 18, and
    // the output runs from -24 to +24 dB.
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
    // Preparing for the largest cycled size lets every block fit.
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
    // The render lasts 0.6 s, e.g. 26460 samples at 44.1 kHz.
    const int total = static_cast<int> (c.sampleRate * 0.6);
    auto input = noise (2, total, 9, 0.9f);
    if (c.monoIn)
        input.clear (1, 0, total);

    juce::MidiBuffer midi;
    int start = 0;
    for (size_t blockIndex = 0; start < total; ++blockIndex)
    {
        const int n = std::min (c.blockSizes[blockIndex % c.blockSizes.size()], total - start);
        // With automation on, new settings arrive on blocks 3, 10, 17 and so on, at block starts
        // where both sides change together.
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
        // For mono input the model gets the left channel on both sides, matching the processor
        // feeding one input to both channels.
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

// Each row's name becomes the test's name. The settings follow reference::Settings order: delay,
// depth, sync, width, speed, synced division, feedback, colour, mix and output.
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
