// The built plug-in under the treatment a busy host gives it: many instances, every
// common rate and block size, automation from several threads, state traffic while
// audio runs, and host bypass.
#include "HostedPlugin.h"

#include <chrono>
#include <cmath>
#include <limits>

using namespace quillmoth_host;

namespace
{
class HostStress : public ::testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> prepared (double sampleRate, int blockSize)
    {
        auto instance = loadPlugin (GetParam(), sampleRate, blockSize);
        if (instance != nullptr)
        {
            instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
            instance->prepareToPlay (sampleRate, blockSize);
        }
        return instance;
    }
};

// The plain value a host's normalised value stands for. The automation above sets any
// value in 0..1; a VST3 parameter snaps it to its steps, while an LV2 host keeps the
// port's value as it was set and the plug-in reads it the LV2 way (a toggle is on above
// 0, an integer port rounds).
float plainValueReadTheLv2Way (const ParameterInfo& info, float plain)
{
    if (juce::String (info.id) == "sync")
        return plain > 0.0f ? 1.0f : 0.0f;
    if (juce::String (info.id) == "speedSynced")
        return std::round (plain);
    return plain;
}

float plainValueMeantByHost (Format format, const ParameterInfo& info, float normalised)
{
    const auto plain = info.minimum + normalised * (info.maximum - info.minimum);
    return format == Format::lv2 ? plainValueReadTheLv2Way (info, plain) : plain;
}

// Every parameter at the end of its range that makes the output largest or the line busiest.
std::vector<float> loudestSettings() { return {1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f}; }

std::vector<float> randomSettings (juce::Random& random)
{
    std::vector<float> values;
    for (size_t i = 0; i < expectedParameters().size(); ++i)
        values.push_back (random.nextFloat());
    return values;
}

// Processes noise in blocks of the given sizes (cycled) and returns the first problem found.
struct RunResult
{
    std::string problem;
    double sumOfMagnitudes = 0.0;
};

RunResult processNoise (juce::AudioPluginInstance& instance, const std::vector<int>& blockSizes,
                        juce::int64 totalSamples, juce::Random& random, std::vector<float>* recording = nullptr)
{
    RunResult result;
    const auto channels = std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    const auto largest = *std::max_element (blockSizes.begin(), blockSizes.end());
    juce::AudioBuffer<float> buffer (channels, std::max (largest, 1));
    juce::MidiBuffer midi;

    juce::int64 done = 0;
    for (size_t b = 0; done < totalSamples; ++b)
    {
        const auto n = blockSizes[b % blockSizes.size()];
        buffer.setSize (channels, n, false, false, true);
        fillNoise (buffer, random);
        instance.processBlock (buffer, midi);
        midi.clear();

        if (auto bad = firstBadSample (buffer, instance.getTotalNumOutputChannels(), outputBound()); !bad.empty())
        {
            result.problem = "after " + std::to_string (done) + " samples, block of " + std::to_string (n) + ": " + bad;
            return result;
        }
        for (int ch = 0; ch < instance.getTotalNumOutputChannels(); ++ch)
            for (int i = 0; i < n; ++i)
            {
                result.sumOfMagnitudes += (double) std::abs (buffer.getSample (ch, i));
                if (recording != nullptr)
                    recording->push_back (buffer.getSample (ch, i));
            }
        done += std::max (n, 1);
    }
    return result;
}
} // namespace

TEST_P (HostStress, OpensAndClosesManyInstances)
{
    juce::Random random (1);
    for (int round = 0; round < scaled (20, 4); ++round)
    {
        SCOPED_TRACE ("instance " + std::to_string (round));
        auto instance = prepared (44100.0, 256);
        ASSERT_NE (instance, nullptr);
        setParameterValues (*instance, randomSettings (random));
        EXPECT_EQ (processNoise (*instance, {256}, 1024, random).problem, "");
        instance->releaseResources();
    }

    // Several at once, each keeping its own settings while the others work.
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> alive;
    for (int k = 0; k < 8; ++k)
    {
        alive.push_back (prepared (48000.0, 128));
        ASSERT_NE (alive.back(), nullptr);
        setParameterValues (*alive.back(), steppedSettings (k + 1));
    }
    for (int round = 0; round < 4; ++round)
        for (auto& instance : alive)
            ASSERT_EQ (processNoise (*instance, {128}, 128, random).problem, "");

    for (size_t k = 0; k < alive.size(); ++k)
    {
        SCOPED_TRACE ("alive instance " + std::to_string (k));
        const auto settings = steppedSettings ((int) k + 1);
        settle (*alive[k]);
        expectParameterValues (*alive[k], settings);

        juce::MemoryBlock state;
        alive[k]->getStateInformation (state);
        const auto plain = plainValuesInChunk (pluginChunkFromHostState (GetParam(), state));
        ASSERT_EQ (plain.size(), settings.size());
        for (size_t i = 0; i < settings.size(); ++i)
        {
            const auto& info = expectedParameters()[i];
            EXPECT_NEAR (plain.at (info.id), info.minimum + settings[i] * (info.maximum - info.minimum), 1e-3f)
                << info.id;
        }
    }
}

TEST_P (HostStress, ProcessesEveryCommonRateAndBlockSize)
{
    const double rates[] = {44100.0, 48000.0, 88200.0, 96000.0, 192000.0};
    const int blockSizes[] = {1, 32, 512, 1000, 4096};
    juce::Random random (2);
    int combination = 0;

    auto instance = loadPlugin (GetParam());
    ASSERT_NE (instance, nullptr);
    for (const auto rate : rates)
        for (const auto blockSize : blockSizes)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (blockSize));
            instance->releaseResources();
            instance->setRateAndBufferSizeDetails (rate, blockSize);
            instance->prepareToPlay (rate, blockSize);
            setParameterValues (*instance, combination++ % 2 == 0 ? loudestSettings() : randomSettings (random));

            // Long enough for the wet signal to come through the longest pre-delay.
            const auto seconds = std::max (0.3, 0.5 * stressScale());
            const auto samples = std::max ((juce::int64) blockSize * 4, (juce::int64) (rate * seconds));
            const auto result = processNoise (*instance, {blockSize}, samples, random);
            EXPECT_EQ (result.problem, "");
            EXPECT_GT (result.sumOfMagnitudes, 0.01 * (double) samples) << "the output went silent";
        }
}

TEST_P (HostStress, HandlesChangingBlockSizesAndBlocksLargerThanAnnounced)
{
    // Sizes a host may send after announcing 512: smaller, odd and empty ones, and for LV2
    // far larger ones too. The VST3 contract forbids blocks above the announced maximum,
    // and JUCE's VST3 wrapper copies the input into a buffer of that size, so there the
    // larger blocks can only be tested in-process.
    const auto sizes = GetParam() == Format::lv2
                           ? std::vector<int>{512, 1, 511, 0, 513, 4096, 17, 10000, 64, 2048, 3, 512}
                           : std::vector<int>{512, 1, 511, 0, 13, 256, 17, 500, 64, 3, 512};
    const auto total = (juce::int64) scaled (4 * 48000, 48000);

    auto announcedSmall = prepared (48000.0, 512);
    auto announcedLarge = prepared (48000.0, 16384);
    ASSERT_NE (announcedSmall, nullptr);
    ASSERT_NE (announcedLarge, nullptr);
    const auto settings = steppedSettings (7);
    setParameterValues (*announcedSmall, settings);
    setParameterValues (*announcedLarge, settings);

    juce::Random randomA (3), randomB (3);
    std::vector<float> small, large;
    const auto a = processNoise (*announcedSmall, sizes, total, randomA, &small);
    const auto b = processNoise (*announcedLarge, sizes, total, randomB, &large);
    EXPECT_EQ (a.problem, "");
    EXPECT_EQ (b.problem, "");
    EXPECT_GT (a.sumOfMagnitudes, 0.01 * (double) total);

    // What the host announced is a promise about block sizes, not a setting: the same
    // blocks must come out the same.
    ASSERT_EQ (small.size(), large.size());
    size_t differing = 0, first = small.size();
    for (size_t i = 0; i < small.size(); ++i)
        if (std::abs (small[i] - large[i]) > 1e-6f)
            if (differing++ == 0)
                first = i;
    EXPECT_EQ (differing, 0u) << "first difference at interleaved sample " << first;
}

TEST_P (HostStress, SurvivesAutomationFromTheAudioThreadAndAnotherThread)
{
    auto instance = prepared (48000.0, 256);
    ASSERT_NE (instance, nullptr);
    const auto parameters = pluginParameters (*instance);
    ASSERT_EQ (parameters.size(), expectedParameters().size());

    std::atomic<int> gestures{0};
    {
        BackgroundAudio audio (*instance, 256, 4,
                               [&parameters] (juce::Random& random)
                               {
                                   for (auto* parameter : parameters)
                                       parameter->setValueNotifyingHost (random.nextFloat());
                               });

        std::atomic<bool> stop{false};
        std::thread automation (
            [&]
            {
                juce::Random random (5);
                while (!stop)
                {
                    auto* parameter = parameters[(size_t) random.nextInt ((int) parameters.size())];
                    parameter->beginChangeGesture();
                    for (int step = 0; step < 4; ++step)
                        parameter->setValueNotifyingHost (random.nextFloat());
                    parameter->endChangeGesture();
                    ++gestures;
                    std::this_thread::sleep_for (std::chrono::microseconds (50));
                }
            });

        // The message thread keeps working too, as it would in a host.
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) scaled (3000, 500);
        while (juce::Time::getMillisecondCounter() < until)
            pumpMessages (20);

        stop = true;
        automation.join();
        audio.stop();
        EXPECT_EQ (audio.firstProblem(), "");
        EXPECT_GT (audio.blocksProcessed(), 100);
    }
    EXPECT_GT (gestures.load(), 100);

    // Afterwards the instance still follows its host.
    const auto settings = steppedSettings (9);
    setParameterValues (*instance, settings);
    settle (*instance);
    expectParameterValues (*instance, settings);
}

TEST_P (HostStress, ToleratesValuesOutsideTheNormalisedRange)
{
    // A careless host (or a text a user typed, converted by the host) may send anything.
    auto instance = prepared (48000.0, 256);
    ASSERT_NE (instance, nullptr);
    const auto parameters = pluginParameters (*instance);
    juce::Random random (15);
    const float strange[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             -1.0f,
                             2.0f,
                             1e30f};

    for (size_t p = 0; p < parameters.size(); ++p)
        for (const auto value : strange)
        {
            SCOPED_TRACE (juce::String (expectedParameters()[p].id) + " = " + juce::String (value));
            setParameterValues (*instance, steppedSettings (19));
            parameters[p]->setValueNotifyingHost (value);
            // The plug-in keeps making sound within bounds,
            ASSERT_EQ (processNoise (*instance, {256}, 256 * 8, random).problem, "");

            // and it still follows proper values afterwards.
            const auto settings = steppedSettings ((int) p + 20);
            setParameterValues (*instance, settings);
            settle (*instance);
            expectParameterValues (*instance, settings);
        }
}

TEST_P (HostStress, TextsAndValuesRoundTrip)
{
    auto instance = loadPlugin (GetParam());
    ASSERT_NE (instance, nullptr);
    const auto parameters = pluginParameters (*instance);
    ASSERT_EQ (parameters.size(), expectedParameters().size());
    juce::Random random (6);

    for (size_t p = 0; p < parameters.size(); ++p)
    {
        const auto& info = expectedParameters()[p];
        const auto span = info.maximum - info.minimum;
        // A text carries two decimals; a division text carries only its (rounded) index,
        // and in LV2, where Speed Synced is an integer, JUCE's host cuts the index off.
        const auto divisionTolerance = GetParam() == Format::lv2 ? 1.0f : 0.5f;
        const auto tolerance = juce::String (info.id) == "speedSynced" ? divisionTolerance : 0.005f + 1e-5f * span;
        SCOPED_TRACE (info.id);

        std::vector<float> values;
        for (int i = 0; i <= 200; ++i)
            values.push_back ((float) i / 200.0f);
        for (int i = 0; i < 100; ++i)
            values.push_back (random.nextFloat());

        // In the LV2 data Sync is a toggle, which JUCE's LV2 host labels "On" for any
        // value above 0 and reads back as a number (so "On" reads as 0): its texts
        // cannot round-trip there.
        if (GetParam() == Format::lv2 && juce::String (info.id) == "sync")
        {
            EXPECT_TRUE (parameters[p]->isBoolean());
            EXPECT_EQ (parameters[p]->getText (0.0f, 100), "Off");
            EXPECT_EQ (parameters[p]->getText (1.0f, 100), "On");
            continue;
        }

        for (const auto value : values)
        {
            const auto text = parameters[p]->getText (value, 100);
            const auto back = parameters[p]->getValueForText (text);
            ASSERT_TRUE (back >= 0.0f && back <= 1.0f) << text << " -> " << back;
            EXPECT_EQ (parameters[p]->getText (back, 100), text) << "value " << value;

            if (juce::String (info.id) != "sync")
            {
                EXPECT_NEAR (back * span, value * span, tolerance) << text;
            }
            else if (std::abs (value - 0.5f) > 0.01f)
            {
                // Exactly half way, JUCE's LV2 host labels the switch "Off" while the
                // plug-in switches on; either reading is fair for that one value.
                EXPECT_EQ (back >= 0.5f, value >= 0.5f) << text;
            }
        }

        for (const auto* junk : {"", "abc", "-", "1e40", "nan", "1/3 Q", "\xe2\x88\x9e"})
        {
            const auto back = parameters[p]->getValueForText (junk);
            // LV2 carries no text conversion: there JUCE's host reads the number itself
            // (and gives NaN for "nan"); the plug-in only sees the value it then sends.
            if (GetParam() == Format::vst3 || !std::isnan (back))
            {
                EXPECT_TRUE (back >= 0.0f && back <= 1.0f) << "\"" << junk << "\" -> " << back;
            }
            EXPECT_FALSE (parameters[p]->getText (back, 100).isEmpty());
        }
    }
}

TEST_P (HostStress, SavesStateWhileAudioRuns)
{
    auto instance = prepared (48000.0, 128);
    ASSERT_NE (instance, nullptr);
    const auto parameters = pluginParameters (*instance);

    std::vector<juce::MemoryBlock> snapshots;
    {
        BackgroundAudio audio (*instance, 128, 8,
                               [&parameters] (juce::Random& random)
                               {
                                   auto* parameter = parameters[(size_t) random.nextInt ((int) parameters.size())];
                                   parameter->setValueNotifyingHost (random.nextFloat());
                               });
        for (int i = 0; i < scaled (40, 10); ++i)
        {
            juce::MemoryBlock state;
            instance->getStateInformation (state);
            snapshots.push_back (state);
            pumpMessages (5);
        }
        audio.stop();
        EXPECT_EQ (audio.firstProblem(), "");
        EXPECT_GT (audio.blocksProcessed(), 0);
    }

    // Every snapshot is a whole, consistent state: it restores to exactly what it holds.
    // An LV2 host saves its control ports beside the plug-in's block and sets them after
    // the block is restored; a port moved after the last run is newer than the block, so
    // the ports are what a restored LV2 instance must hold, in the host and the plug-in.
    for (size_t i = 0; i < snapshots.size(); i += snapshots.size() / 4)
    {
        SCOPED_TRACE ("snapshot " + std::to_string (i));
        auto plain = GetParam() == Format::lv2
                         ? portValuesInLv2HostState (snapshots[i])
                         : plainValuesInChunk (pluginChunkFromHostState (GetParam(), snapshots[i]));
        ASSERT_GE (plain.size(), expectedParameters().size());
        if (GetParam() == Format::lv2)
            for (const auto& info : expectedParameters())
                plain[info.id] = plainValueReadTheLv2Way (info, plain.at (info.id));

        auto fresh = prepared (48000.0, 128);
        ASSERT_NE (fresh, nullptr);
        fresh->setStateInformation (snapshots[i].getData(), (int) snapshots[i].getSize());
        settle (*fresh);
        const auto values = parameterValues (*fresh);
        for (size_t p = 0; p < values.size(); ++p)
        {
            const auto& info = expectedParameters()[p];
            EXPECT_NEAR (plainValueMeantByHost (GetParam(), info, values[p]), plain.at (info.id),
                         1e-3f * (info.maximum - info.minimum))
                << info.id;
        }
        juce::MemoryBlock restored;
        fresh->getStateInformation (restored);
        const auto held = plainValuesInChunk (pluginChunkFromHostState (GetParam(), restored));
        for (const auto& info : expectedParameters())
            EXPECT_NEAR (held.at (info.id), plain.at (info.id), 1e-3f * (info.maximum - info.minimum))
                << info.id << " in the plug-in's own block";
    }

    // Once the audio has stopped, the instance saves and restores exactly again.
    const auto settings = steppedSettings (17);
    setParameterValues (*instance, settings);
    settle (*instance);
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    auto fresh = prepared (48000.0, 128);
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (state.getData(), (int) state.getSize());
    settle (*fresh);
    expectParameterValues (*fresh, settings);
}

namespace
{
juce::MemoryBlock withLength (const juce::MemoryBlock& block, size_t length)
{
    return juce::MemoryBlock (block.getData(), std::min (length, block.getSize()));
}

juce::MemoryBlock withHeader (juce::uint32 magic, juce::uint32 declared, const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt ((int) declared);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::String nested (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<PARAMETERS>";
    for (int i = 0; i < depth; ++i)
        text += "</PARAMETERS>";
    return juce::String (text);
}
} // namespace

TEST_P (HostStress, IgnoresGarbageAndTruncatedState)
{
    auto instance = prepared (48000.0, 256);
    ASSERT_NE (instance, nullptr);
    const auto settings = steppedSettings (13);
    setParameterValues (*instance, settings);
    settle (*instance);

    // A different, complete state whose pieces make the damaged blocks below.
    auto donor = prepared (48000.0, 256);
    ASSERT_NE (donor, nullptr);
    setParameterValues (*donor, steppedSettings (14));
    settle (*donor);
    juce::MemoryBlock donorHostState;
    donor->getStateInformation (donorHostState);
    const auto chunk = pluginChunkFromHostState (GetParam(), donorHostState);
    ASSERT_GT (chunk.getSize(), 9u);
    const auto xmlText =
        juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8, (int) chunk.getSize() - 9);

    // Damaged plug-in blocks, each delivered inside an intact host envelope.
    std::vector<std::pair<std::string, juce::MemoryBlock>> blocks;
    juce::Random random (10);
    for (const auto size : {1, 8, 9, 64, 4096})
    {
        juce::MemoryBlock noise ((size_t) size);
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        blocks.emplace_back ("random " + std::to_string (size), noise);
    }
    // Every cut that loses part of the document, down to the header alone.
    const auto endOfText = chunk.getSize() - 2;
    for (size_t length = 0; length <= endOfText; length += std::max<size_t> (1, endOfText / 60))
        blocks.emplace_back ("cut at " + std::to_string (length), withLength (chunk, length));
    for (size_t back = 1; back <= 48; ++back)
        blocks.emplace_back ("cut " + std::to_string (back) + " before the end",
                             withLength (chunk, endOfText + 1 - back));
    blocks.emplace_back ("wrong magic",
                         withHeader (0x21324357, (juce::uint32) xmlText.getNumBytesAsUTF8() + 1, xmlText));
    blocks.emplace_back ("zero length", withHeader (0x21324356, 0, xmlText));
    blocks.emplace_back ("wrong root", withHeader (0x21324356, 64, "<OTHER><PARAM id=\"mix\" value=\"3\"/></OTHER>"));
    blocks.emplace_back ("deep", withHeader (0x21324356, 1u << 20, nested (200)));
    blocks.emplace_back ("deep and huge", withHeader (0x21324356, 1u << 22, nested (60000)));
    blocks.emplace_back ("not XML", withHeader (0x21324356, 100, "PARAMETERS mix=3 delay=4"));

    for (const auto& [name, block] : blocks)
    {
        SCOPED_TRACE (name);
        const auto hostState = hostStateFromPluginChunk (GetParam(), block, *instance);
        instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
        settle (*instance);
        expectParameterValues (*instance, settings);
        if (HasFailure())
            return;
    }

    // Damage to the host's own envelope is the wrapper's business: JUCE's VST3 host reads
    // an envelope cut inside its last closing tag as whole. Either way the plug-in must
    // end up with one whole state, never a mixture.
    const auto donorSettings = steppedSettings (14);
    for (const auto fraction : {0.1, 0.5, 0.9, 0.99, 0.999})
    {
        SCOPED_TRACE ("host state cut at " + std::to_string (fraction));
        setParameterValues (*instance, settings);
        settle (*instance);
        const auto cut = withLength (donorHostState, (size_t) ((double) donorHostState.getSize() * fraction));
        instance->setStateInformation (cut.getData(), (int) cut.getSize());
        settle (*instance);

        const auto values = parameterValues (*instance);
        const auto matches = [&values] (const std::vector<float>& expected)
        {
            for (size_t i = 0; i < expected.size(); ++i)
                if (std::abs (values[i] - expected[i]) > 1e-4f)
                    return false;
            return values.size() == expected.size();
        };
        EXPECT_TRUE (matches (settings) || matches (donorSettings));
    }
}

TEST_P (HostStress, HostBypassPassesTheInputThrough)
{
    struct Case
    {
        const char* name;
        juce::AudioChannelSet input;
    };
    for (const auto& c : {Case{"stereo", juce::AudioChannelSet::stereo()}, Case{"mono", juce::AudioChannelSet::mono()}})
    {
        if (GetParam() == Format::lv2 && c.input == juce::AudioChannelSet::mono())
            continue; // LV2 has no mono input layout
        SCOPED_TRACE (c.name);

        auto instance = loadPlugin (GetParam());
        ASSERT_NE (instance, nullptr);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (instance->setBusesLayout (layout));
        instance->prepareToPlay (48000.0, 256);
        setParameterValues (*instance, {0.1f, 0.2f, 0.0f, 0.5f, 0.3f, 1.0f, 0.9f, 1.0f, 1.0f, 0.6f});
        settle (*instance);

        const auto inputs = c.input.size();
        juce::Random random (11);
        juce::AudioBuffer<float> buffer (2, 256), input (2, 256);
        juce::MidiBuffer midi;

        auto runBlocks = [&] (bool bypassed, int count)
        {
            // A host that bypasses a plug-in with its own bypass switch also sets that switch.
            if (auto* bypass = instance->getBypassParameter())
                bypass->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
            double differenceFromInput = 0.0, rightInMono = 0.0;
            for (int block = 0; block < count; ++block)
            {
                fillNoise (input, random, 0.5f);
                buffer.makeCopyOf (input);
                if (bypassed)
                    instance->processBlockBypassed (buffer, midi);
                else
                    instance->processBlock (buffer, midi);
                for (int i = 0; i < 256; ++i)
                {
                    for (int ch = 0; ch < inputs; ++ch)
                        differenceFromInput += (double) std::abs (buffer.getSample (ch, i) - input.getSample (ch, i));
                    if (inputs == 1)
                        rightInMono += (double) std::abs (buffer.getSample (1, i));
                }
            }
            return std::make_pair (differenceFromInput, rightInMono);
        };

        const auto bypassed = runBlocks (true, 20);
        EXPECT_EQ (bypassed.first, 0.0) << "bypass changes the input";
        EXPECT_EQ (bypassed.second, 0.0) << "bypass with one input leaves the second output silent";

        const auto active = runBlocks (false, 20);
        EXPECT_GT (active.first, 1.0) << "the effect did not come back after bypass";

        EXPECT_EQ (runBlocks (true, 10).first, 0.0) << "bypass again";
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostStress, allFormats, formatTestName);
