// What a host sees of the built plug-in through each format's wrapper: identity,
// parameters, their texts, saved state and the channel layouts it takes.
#include "HostedPlugin.h"

#include <cmath>
#include <set>

using namespace quillmoth_host;

namespace
{
class Conformance : public ::testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> preparedInstance()
    {
        auto instance = loadPlugin (GetParam());
        if (instance != nullptr)
        {
            instance->prepareToPlay (48000.0, 512);
            settle (*instance);
        }
        return instance;
    }
};

// VST3 hosts address parameters by a number that the wrapper derives from the
// identifier: its 31-bit string hash. Saved automation depends on it never changing.
juce::String vst3ParameterNumber (const char* id)
{
    juce::uint32 hash = 0;
    for (const auto* c = id; *c != 0; ++c)
        hash = 31u * hash + (juce::uint32) (unsigned char) *c;
    return juce::String (hash & 0x7fffffffu);
}

float normalise (const ParameterInfo& info, float plain)
{
    return (plain - info.minimum) / (info.maximum - info.minimum);
}
} // namespace

TEST_P (Conformance, ReportsItsNameAndTenParametersInHostOrder)
{
    auto instance = loadPlugin (GetParam());
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Quillmoth Analog Flanger");

    // VST3 numbers parameters, so hosts show them in the plug-in's order; LV2 cannot.
    const auto parameters = GetParam() == Format::vst3 ? hostOrderParameters (*instance) : pluginParameters (*instance);
    const auto& expected = expectedParameters();
    ASSERT_EQ (parameters.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (expected[i].id);
        EXPECT_EQ (parameters[i]->getName (100), juce::String (expected[i].name));
        EXPECT_NEAR (parameters[i]->getDefaultValue(), normalise (expected[i], expected[i].defaultValue), 1e-5f);
    }
}

TEST_P (Conformance, DefaultsAreTheNormalisedStartValues)
{
    // Written out rather than derived, so that a changed range shows up here too.
    const float defaults[] = {0.0f, 3.8f / 49.8f, 0.0f, 0.0f, 0.01f, 1.0f, 0.5f, 1.0f, 0.5f, 0.5f};
    auto instance = preparedInstance();
    ASSERT_NE (instance, nullptr);

    const auto parameters = pluginParameters (*instance);
    ASSERT_EQ (parameters.size(), std::size (defaults));
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        SCOPED_TRACE (expectedParameters()[i].id);
        EXPECT_NEAR (parameters[i]->getDefaultValue(), defaults[i], 1e-5f);
        EXPECT_NEAR (parameters[i]->getValue(), defaults[i], 1e-5f) << "a fresh instance starts at the defaults";
    }
}

TEST_P (Conformance, ExposesStableParameterIdentifiers)
{
    auto instance = loadPlugin (GetParam());
    ASSERT_NE (instance, nullptr);
    const auto parameters = pluginParameters (*instance);
    ASSERT_EQ (parameters.size(), expectedParameters().size());

    std::set<juce::String> seen;
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto* id = expectedParameters()[i].id;
        SCOPED_TRACE (id);
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i]);
        ASSERT_NE (hosted, nullptr);
        const auto hostId = hosted->getParameterID();
        EXPECT_TRUE (seen.insert (hostId).second) << "duplicate identifier " << hostId;

        if (GetParam() == Format::vst3)
        {
            EXPECT_EQ (hostId, vst3ParameterNumber (id));
        }
        else
        {
            // LV2 parameters are control ports; JUCE's host names them by their symbol,
            // which is the parameter's identifier.
            EXPECT_EQ (hostId, juce::String ("sym:") + id);
        }
    }

    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[0])->getParameterID(), "95467907");
    }
}

namespace
{
struct TextCase
{
    const char* id;
    float normalised;
    const char* text;       // as the plug-in writes it
    bool formattedByPlugin; // false: the LV2 host writes plain numbers itself (it has the
                            // toggle's labels and the divisions' scale points from the plug-in)
};

const TextCase textCases[] = {
    {"delay", 0.0f, "0.00", false},
    {"delay", 0.5f, "100.00", false},
    {"lfo", 3.8f / 49.8f, "4.00", false},
    {"sync", 0.0f, "Off", true},
    {"sync", 1.0f, "On", true},
    {"width", 0.25f, "45.00", false},
    {"speed", 0.01f, "0.20", false},
    {"speedSynced", 1.0f, "1 BAR", true},
    {"speedSynced", 0.5f, "1/8 T", true},
    {"speedSynced", 0.97f, "1/2 D", true},
    {"speedSynced", 0.0f, "1/64 T", true},
    {"feedback", 0.5f, "50.00", false},
    {"color", 1.0f, "100.00", false},
    {"mix", 0.123f, "12.30", false},
    {"output", 0.5f, "0.00", false},
    {"output", 0.0f, "-24.00", false},
};

int indexOf (const char* id)
{
    const auto& expected = expectedParameters();
    for (size_t i = 0; i < expected.size(); ++i)
        if (juce::String (expected[i].id) == id)
            return (int) i;
    return -1;
}
} // namespace

TEST_P (Conformance, ParameterTextsAreThePluginsOwnWhereTheFormatCarriesThem)
{
    auto instance = loadPlugin (GetParam());
    ASSERT_NE (instance, nullptr);
    const auto parameters = pluginParameters (*instance);
    ASSERT_EQ (parameters.size(), expectedParameters().size());

    for (const auto& c : textCases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.normalised));
        const auto index = indexOf (c.id);
        const auto& info = expectedParameters()[(size_t) index];
        const auto text = parameters[(size_t) index]->getText (c.normalised, 100);

        if (GetParam() == Format::vst3 || c.formattedByPlugin)
        {
            EXPECT_EQ (text, c.text);
        }
        else
        {
            // LV2 carries ranges, so the host prints the plain number itself; it must
            // still be the value the plug-in would be set to.
            const auto plain = info.minimum + c.normalised * (info.maximum - info.minimum);
            EXPECT_NEAR (text.getFloatValue(), plain, 0.01f) << text;
        }
    }
}

TEST_P (Conformance, StateRoundTripsThroughTheWrapper)
{
    auto source = preparedInstance();
    ASSERT_NE (source, nullptr);
    const auto settings = steppedSettings (3);
    setParameterValues (*source, settings);
    settle (*source);
    expectParameterValues (*source, settings);

    juce::MemoryBlock saved;
    source->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    // The plug-in's own block carries the plain values behind the host's view.
    const auto plain = plainValuesInChunk (pluginChunkFromHostState (GetParam(), saved));
    ASSERT_EQ (plain.size(), expectedParameters().size());
    for (size_t i = 0; i < settings.size(); ++i)
    {
        const auto& info = expectedParameters()[i];
        EXPECT_NEAR (plain.at (info.id), info.minimum + settings[i] * (info.maximum - info.minimum), 1e-3f) << info.id;
    }

    auto restored = preparedInstance();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    settle (*restored);
    expectParameterValues (*restored, settings);
}

TEST_P (Conformance, StateSavedThroughOneFormatRestoresInTheOther)
{
    const auto from = GetParam();
    const auto to = from == Format::vst3 ? Format::lv2 : Format::vst3;

    auto source = preparedInstance();
    ASSERT_NE (source, nullptr);
    const auto settings = steppedSettings (11);
    setParameterValues (*source, settings);
    settle (*source);

    juce::MemoryBlock saved;
    source->getStateInformation (saved);
    const auto chunk = pluginChunkFromHostState (from, saved);
    ASSERT_GT (chunk.getSize(), 9u);

    auto target = loadPlugin (to);
    ASSERT_NE (target, nullptr);
    target->prepareToPlay (48000.0, 512);
    settle (*target);
    const auto converted = hostStateFromPluginChunk (to, chunk, *target, true);
    target->setStateInformation (converted.getData(), (int) converted.getSize());
    settle (*target);
    expectParameterValues (*target, settings);
}

namespace
{
struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet input;
    juce::AudioChannelSet output;
    bool vst3Accepts;
    bool lv2Accepts; // LV2 ports are fixed: only the declared stereo pair exists
};
} // namespace

TEST_P (Conformance, AcceptsMonoOrStereoInToStereoOutOnly)
{
    using Set = juce::AudioChannelSet;
    const LayoutCase cases[] = {
        {"mono to stereo", Set::mono(), Set::stereo(), true, false},
        {"stereo to stereo", Set::stereo(), Set::stereo(), true, true},
        {"mono to mono", Set::mono(), Set::mono(), false, false},
        {"stereo to mono", Set::stereo(), Set::mono(), false, false},
        {"5.1 to 5.1", Set::create5point1(), Set::create5point1(), false, false},
        {"5.1 to stereo", Set::create5point1(), Set::stereo(), false, false},
        {"stereo to 5.1", Set::stereo(), Set::create5point1(), false, false},
    };

    auto instance = loadPlugin (GetParam());
    ASSERT_NE (instance, nullptr);
    const auto original = instance->getBusesLayout();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        const auto accepted = GetParam() == Format::vst3 ? c.vst3Accepts : c.lv2Accepts;

        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), accepted);
        EXPECT_EQ (instance->setBusesLayout (layout), accepted);
        EXPECT_TRUE (instance->getBusesLayout() == (accepted ? layout : original));
        instance->setBusesLayout (original);
    }
}

// Only VST3 can take a mono input; LV2 ports are fixed to the declared stereo pair.
TEST (ConformanceVST3, MonoInputFeedsBothOutputs)
{
    auto instance = loadPlugin (Format::vst3);
    ASSERT_NE (instance, nullptr);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (instance->setBusesLayout (layout));
    instance->prepareToPlay (48000.0, 256);

    juce::Random random (5);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    double left = 0.0, right = 0.0, mismatch = 0.0;
    for (int block = 0; block < 40; ++block)
    {
        fillNoise (buffer, random, 0.5f);
        // Whatever the host leaves in the output-only channel must not leak through.
        buffer.applyGain (1, 0, 256, 100.0f);
        instance->processBlock (buffer, midi);
        for (int i = 0; i < 256; ++i)
        {
            left += (double) std::abs (buffer.getSample (0, i));
            right += (double) std::abs (buffer.getSample (1, i));
            mismatch += (double) std::abs (buffer.getSample (0, i) - buffer.getSample (1, i));
        }
    }
    EXPECT_GT (left, 100.0);
    // With no stereo width both sides run the same line on the same input.
    EXPECT_NEAR (mismatch, 0.0, 1e-6 * left);
    EXPECT_NEAR (right, left, 1e-6 * left);
}

TEST_P (Conformance, FilesItselfAsAModulationEffect)
{
    auto instance = loadPlugin (GetParam());
    ASSERT_NE (instance, nullptr);
    const auto description = instance->getPluginDescription();
    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (description.category, "Fx|Modulation");
        EXPECT_EQ (description.version, QUILLMOTH_VERSION);
    }
    else
    {
        // The LV2 class's label; the version is checked on the bundle's data itself.
        EXPECT_EQ (description.category, "Flanger Plugin");
    }
}

TEST (ConformanceVST3, ReportsTheTailOfTheCurrentSettings)
{
    auto instance = loadPlugin (Format::vst3);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);
    settle (*instance);
    // At the defaults (no pre-delay, a 4 ms sweep, 50 % feedback, full colour) the ring-out
    // takes 17 trips through the line; without feedback one trip.
    EXPECT_NEAR (instance->getTailLengthSeconds(), 0.06873, 1e-4);

    const auto feedback = pluginParameters (*instance)[6];
    ASSERT_EQ (feedback->getName (100), "Feedback");
    feedback->setValueNotifyingHost (0.0f);
    settle (*instance);
    EXPECT_NEAR (instance->getTailLengthSeconds(), 0.00406, 1e-4);
}

INSTANTIATE_TEST_SUITE_P (Formats, Conformance, allFormats, formatTestName);
