// The processor as the host sees it: identity, buses, parameters and their texts.
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
using Set = juce::AudioChannelSet;

// One row of the bus-layout table: the input and output channel sets offered to the processor and
// whether it must accept them.
struct LayoutCase
{
    const char* name;
    Set input;
    Set output;
    bool accepted;
};

// Builds a set holding just the given channel, so a one-channel layout that is not the standard
// mono set can be offered.
Set singleChannel (juce::AudioChannelSet::ChannelType type)
{
    Set s;
    s.addChannel (type);
    return s;
}
} // namespace

class BusLayouts : public ::testing::TestWithParam<LayoutCase>
{
};

// Builds a layout with exactly one input bus and one output bus from the row and checks the
// processor's verdict against the row's expected answer.
TEST_P (BusLayouts, AreAcceptedExactlyForMonoOrStereoInAndStereoOut)
{
    const auto& c = GetParam();
    OSKELDAudioProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (c.input);
    layout.outputBuses.add (c.output);
    EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted);
}

// Only mono or stereo in with stereo out is accepted. The last two rows also have one input
// channel, yet they are rejected because they are not the mono set, so acceptance depends on which
// set it is, not on how many channels it has.
INSTANTIATE_TEST_SUITE_P (
    Table, BusLayouts,
    ::testing::Values (LayoutCase{"mono_stereo", Set::mono(), Set::stereo(), true},
                       LayoutCase{"stereo_stereo", Set::stereo(), Set::stereo(), true},
                       LayoutCase{"mono_mono", Set::mono(), Set::mono(), false},
                       LayoutCase{"stereo_mono", Set::stereo(), Set::mono(), false},
                       LayoutCase{"none_stereo", Set::disabled(), Set::stereo(), false},
                       LayoutCase{"stereo_none", Set::stereo(), Set::disabled(), false},
                       LayoutCase{"lcr_stereo", Set::createLCR(), Set::stereo(), false},
                       LayoutCase{"stereo_lcr", Set::stereo(), Set::createLCR(), false},
                       LayoutCase{"surround_stereo", Set::create5point1(), Set::stereo(), false},
                       LayoutCase{"stereo_surround", Set::stereo(), Set::create5point1(), false},
                       LayoutCase{"leftonly_stereo", singleChannel (Set::left), Set::stereo(), false},
                       LayoutCase{"discrete1_stereo", Set::discreteChannels (1), Set::stereo(), false}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (Processor, ReportsItsIdentityAndCapabilities)
{
    OSKELDAudioProcessor p;
    EXPECT_EQ (p.getName(), "Quillmoth Analog Flanger");
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    // No bypass parameter is exposed, so the ten parameters below are all there are.
    EXPECT_EQ (p.getBypassParameter(), nullptr);

    // ASSERT rather than EXPECT because the bus lookups that follow index bus 0 and would fail on
    // a missing bus.
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_TRUE (p.getBus (true, 0)->isEnabledByDefault());

    EXPECT_EQ (p.parameterTree.state.getType().toString(), "PARAMETERS");
    // A null undo manager means parameter changes made through the tree are not recorded for undo.
    EXPECT_EQ (p.parameterTree.undoManager, nullptr);
}

TEST (Processor, HasOneDefaultProgramThatCannotBeChanged)
{
    OSKELDAudioProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    // Index 7 is past the single program, yet the same name comes back, so any index gives the one
    // fixed name.
    EXPECT_EQ (p.getProgramName (7), "Default");
    // Both the program switch and the rename must be ignored; the checks below confirm that
    // neither changed anything.
    p.setCurrentProgram (3);
    p.changeProgramName (0, "Renamed");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
}

namespace
{
// Expected identity of one parameter: the plain default value, the same default mapped into 0..1,
// and the text the host shows for that default.
struct ParameterCase
{
    const char* id;
    const char* name;
    int version;
    float defaultValue;
    float defaultNormalised;
    const char* defaultText;
};
} // namespace

TEST (Parameters, AreReportedInOrderWithNamesDefaultsAndTexts)
{
    // The order here must match the order in which the processor registers its parameters, since
    // entry i is compared with host parameter i. Output's default of 0 sits at 0.5 because its
    // range runs from -24 to +24.
    const ParameterCase expected[] = {
        {"delay", "Delay", 2, 0.0f, 0.0f, "0.00"},
        {"lfo", "LFO", 2, 4.0f, 3.8f / 49.8f, "4.00"},
        {"sync", "Sync", 1, 0.0f, 0.0f, "Off"},
        {"width", "Width", 1, 0.0f, 0.0f, "0.00"},
        {"speed", "Speed", 1, 0.2f, 0.01f, "0.20"},
        {"speedSynced", "Speed Synced", 1, 18.0f, 1.0f, "1 BAR"},
        {"feedback", "Feedback", 1, 50.0f, 0.5f, "50.00"},
        {"color", "Color", 1, 100.0f, 1.0f, "100.00"},
        {"mix", "Mix", 1, 50.0f, 0.5f, "50.00"},
        {"output", "Output", 1, 0.0f, 0.5f, "0.00"},
    };

    OSKELDAudioProcessor p;
    const auto& parameters = p.getParameters();
    ASSERT_EQ (parameters.size(), 10);

    for (int i = 0; i < 10; ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.id);
        // Every parameter must be a ranged parameter so its ID, version hint and normalised
        // default can be read; the ASSERT stops the loop before a null is used.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), e.id);
        EXPECT_EQ (parameter->getVersionHint(), e.version);
        EXPECT_EQ (parameter->getName (100), e.name);
        EXPECT_EQ (parameter->getLabel(), "");
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_NEAR (parameter->getDefaultValue(), e.defaultNormalised, 1e-6f);
        // The plain value read through the helper must equal the default, which checks the
        // normalised-to-plain mapping as well as the stored normalised default.
        EXPECT_NEAR (parameterValue (p, e.id), e.defaultValue, 1e-6f);
        EXPECT_EQ (parameter->getText (parameter->getValue(), 100), e.defaultText);
    }

    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameters[2]), nullptr);
    // The division parameter is a stepped float, not a choice: hosts see it as continuous.
    EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameters[5]), nullptr);
    // Although the value snaps to 19 whole indices, the parameter reports the default step count,
    // so hosts treat it as continuous.
    EXPECT_EQ (parameters[5]->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
}

namespace
{
// One row: a normalised value sent as a host would send it, the plain value it must snap to, and
// the displayed text, or null when the text is not checked.
struct SnapCase
{
    const char* id;
    float normalised;
    float expectedValue;
    const char* expectedText;
};
} // namespace

class NormalisedValues : public ::testing::TestWithParam<SnapCase>
{
};

TEST_P (NormalisedValues, SnapToTheParameterStep)
{
    const auto& c = GetParam();
    OSKELDAudioProcessor p;
    auto* parameter = p.parameterTree.getParameter (c.id);
    // Sent through the host path, so the value is snapped and clamped exactly as host automation
    // would be.
    parameter->setValueNotifyingHost (c.normalised);
    EXPECT_FLOAT_EQ (parameterValue (p, c.id), c.expectedValue);
    if (c.expectedText != nullptr)
    {
        EXPECT_EQ (parameter->getCurrentValueAsText(), c.expectedText);
    }
}

// The division index rounds to the nearest of 0..18, so 0.5 gives 9, 0.97 gives 17.46 and then 17,
// and 0.99 gives 17.82 and then 18. Output's 1.5 clamps to +24. Mix steps by 0.01 over 0..100, so
// 50.004 snaps down to 50.00 and 50.006 snaps up to 50.01. Sync is on above one half and off below
// it.
INSTANTIATE_TEST_SUITE_P (
    Table, NormalisedValues,
    ::testing::Values (SnapCase{"speedSynced", 0.5f, 9.0f, "1/8 T"}, SnapCase{"speedSynced", 0.97f, 17.0f, "1/2 D"},
                       SnapCase{"speedSynced", 0.99f, 18.0f, "1 BAR"}, SnapCase{"speedSynced", 0.0f, 0.0f, "1/64 T"},
                       SnapCase{"output", 0.5f, 0.0f, "0.00"}, SnapCase{"output", 0.0f, -24.0f, "-24.00"},
                       SnapCase{"output", 1.0f, 24.0f, "24.00"}, SnapCase{"output", 1.5f, 24.0f, nullptr},
                       SnapCase{"mix", 0.5f + 0.004f / 100.0f, 50.0f, "50.00"},
                       SnapCase{"mix", 0.5f + 0.006f / 100.0f, 50.01f, "50.01"}, SnapCase{"sync", 0.7f, 1.0f, "On"},
                       SnapCase{"sync", 0.3f, 0.0f, "Off"}));

namespace
{
// Text a host might type, and the division index it must produce.
struct DivisionTextCase
{
    const char* text;
    float expectedIndex;
};
} // namespace

class DivisionTexts : public ::testing::TestWithParam<DivisionTextCase>
{
};

TEST_P (DivisionTexts, MatchNamesExactlyOrFallBackToOneBar)
{
    const auto& c = GetParam();
    OSKELDAudioProcessor p;
    auto* parameter = p.parameterTree.getParameter (speedSyncedID);
    // Moving to index 0 first means a fall-back to index 18 shows up as a real change and not as
    // the untouched default.
    parameter->setValueNotifyingHost (0.0f);
    parameter->setValueNotifyingHost (parameter->getValueForText (c.text));
    EXPECT_FLOAT_EQ (parameterValue (p, speedSyncedID), c.expectedIndex);
}

// Only exact names match. A different case, a leading or trailing space, a bare number or an empty
// text all fall back to 18, shown as "1 BAR".
INSTANTIATE_TEST_SUITE_P (Table, DivisionTexts,
                          ::testing::Values (DivisionTextCase{"1/4", 13.0f}, DivisionTextCase{"1/4 T", 12.0f},
                                             DivisionTextCase{"1/64 T", 0.0f}, DivisionTextCase{"1/2 D", 17.0f},
                                             DivisionTextCase{"1 BAR", 18.0f}, DivisionTextCase{"1/4 t", 18.0f},
                                             DivisionTextCase{"1/8 d", 18.0f}, DivisionTextCase{" 1/4", 18.0f},
                                             DivisionTextCase{"1/4 ", 18.0f}, DivisionTextCase{"13", 18.0f},
                                             DivisionTextCase{"", 18.0f}, DivisionTextCase{"1 bar", 18.0f}));

TEST (DivisionTexts, EveryIndexRoundTripsThroughItsName)
{
    OSKELDAudioProcessor p;
    auto* parameter = p.parameterTree.getParameter (speedSyncedID);
    // Walks all 19 indices. The length limit of 3 is shorter than most names, and the names must
    // still come back whole and convert back to the same index.
    for (int index = 0; index < 19; ++index)
    {
        const auto normalised = parameter->convertTo0to1 (static_cast<float> (index));
        const auto text = parameter->getText (normalised, 3);
        EXPECT_EQ (text, juce::String (p.divisionNames[static_cast<size_t> (index)])) << "names are never shortened";
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getValueForText (text)), static_cast<float> (index));
    }
}

// Each parameter is moved to the far side of one half so the value really changes. Sending the
// same value again must not raise the counter.
TEST (ParameterListener, UpdatesTheEngineOncePerChangeOfValue)
{
    OSKELDAudioProcessor p;
    for (const auto* id :
         {&delayID, &lfoID, &syncID, &widthID, &speedID, &speedSyncedID, &feedbackID, &colorID, &mixID, &outputID})
    {
        SCOPED_TRACE (*id);
        auto* parameter = p.parameterTree.getParameter (*id);
        const auto before = p.getParameterUpdateCount();
        parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 0.9f : 0.1f);
        EXPECT_EQ (p.getParameterUpdateCount(), before + 1);
        parameter->setValueNotifyingHost (parameter->getValue());
        EXPECT_EQ (p.getParameterUpdateCount(), before + 1) << "an unchanged value notifies nobody";
    }
}
