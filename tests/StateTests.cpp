// The saved state: its byte layout, round trips, and how bad blocks are refused.
#include "StateBlocks.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace state_blocks;
using namespace testing_helpers;

namespace
{
juce::MemoryBlock save (OSKELDAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Skips the 8-byte header and the trailing zero to read the text the length field counts.
juce::String textOf (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8,
                                   static_cast<int> (block.getSize()) - 9);
}

void restore (OSKELDAudioProcessor& p, const juce::MemoryBlock& block)
{
    // Passes the block's own size; checking the envelope's length field is left to the processor.
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}
} // namespace

// A fresh processor's block must have the magic bytes in order, the length field, a terminating
// zero, one-line text, and one PARAM per parameter with id before value.
TEST (StateLayout, NewInstanceWritesTheEnvelopeAndSortedEntries)
{
    OSKELDAudioProcessor p;
    const auto block = save (p);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = textOf (block);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // Ids appear in byte order, so speed precedes speedSynced and sync.
    const juce::StringArray expectedOrder{"color",  "delay", "feedback",    "lfo",  "mix",
                                          "output", "speed", "speedSynced", "sync", "width"};
    juce::StringArray ids;
    for (auto* entry : xml->getChildIterator())
    {
        EXPECT_EQ (entry->getTagName(), "PARAM");
        ASSERT_EQ (entry->getNumAttributes(), 2);
        EXPECT_EQ (entry->getAttributeName (0), "id");
        EXPECT_EQ (entry->getAttributeName (1), "value");
        ids.add (entry->getStringAttribute ("id"));
    }
    EXPECT_EQ (ids, expectedOrder);
    // The saved defaults are mix 50, division index 18 and sync off, each written with one
    // decimal.
    EXPECT_TRUE (text.contains ("<PARAM id=\"mix\" value=\"50.0\"/>")) << text;
    EXPECT_TRUE (text.contains ("<PARAM id=\"speedSynced\" value=\"18.0\"/>")) << text;
    EXPECT_TRUE (text.contains ("<PARAM id=\"sync\" value=\"0.0\"/>")) << text;
}

TEST (StateRoundTrip, RestoresEveryValueAndSavesTheSameBlockAgain)
{
    OSKELDAudioProcessor p;
    // Sets four values of different kinds and saves, then moves them and mix away before
    // restoring.
    setParameter (p, delayID, 12.5f);
    setParameter (p, syncID, 1.0f);
    setParameter (p, speedSyncedID, 7.0f);
    setParameter (p, outputID, -3.25f);
    const auto saved = save (p);

    setParameter (p, delayID, 100.0f);
    setParameter (p, syncID, 0.0f);
    setParameter (p, speedSyncedID, 2.0f);
    setParameter (p, outputID, 6.0f);
    setParameter (p, mixID, 10.0f);
    restore (p, saved);

    EXPECT_FLOAT_EQ (parameterValue (p, delayID), 12.5f);
    EXPECT_FLOAT_EQ (parameterValue (p, syncID), 1.0f);
    EXPECT_FLOAT_EQ (parameterValue (p, speedSyncedID), 7.0f);
    EXPECT_FLOAT_EQ (parameterValue (p, outputID), -3.25f);
    // mix was never changed before saving, so restore puts back its default 50 over the later 10.
    EXPECT_FLOAT_EQ (parameterValue (p, mixID), 50.0f);
    // Saving after a restore must reproduce the block byte for byte, both on this instance and on
    // a fresh one.
    EXPECT_EQ (save (p), saved);

    OSKELDAudioProcessor fresh;
    restore (fresh, saved);
    EXPECT_EQ (save (fresh), saved);
}

class StateRejection : public ::testing::TestWithParam<RefusedBlock>
{
};

// Every refused block must leave both the saved state and the count of engine updates as they
// were. Feedback is moved off its default first, so that a reset to defaults would show.
TEST_P (StateRejection, ChangesNothing)
{
    OSKELDAudioProcessor p;
    setParameter (p, feedbackID, 70.0f);
    const auto before = save (p);
    const auto updatesBefore = p.getParameterUpdateCount();

    const auto block = GetParam().make();
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    EXPECT_EQ (save (p), before);
    EXPECT_EQ (p.getParameterUpdateCount(), updatesBefore);
}

INSTANTIATE_TEST_SUITE_P (Table, StateRejection, ::testing::ValuesIn (refusedBlocks()),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (StateRestore, AppliesOnlyTheNamedParametersClampedAndSnapped)
{
    OSKELDAudioProcessor p;
    setParameter (p, feedbackID, 80.0f);
    setParameter (p, delayID, 30.0f);

    // A partial document: only the named parameters may change.
    restore (p, blockWithText (documentWith ("<PARAM id=\"mix\" value=\"25.0\"/>"
                                             "<PARAM id=\"output\" value=\"40\"/>"
                                             "<PARAM id=\"width\" value=\"33.334\"/>"
                                             "<PARAM id=\"feedback\"/>")));

    EXPECT_FLOAT_EQ (parameterValue (p, mixID), 25.0f);
    // 40 dB is clamped to the output's upper limit of 24.
    EXPECT_FLOAT_EQ (parameterValue (p, outputID), 24.0f);
    // 33.334 snaps to 33.33.
    EXPECT_FLOAT_EQ (parameterValue (p, widthID), 33.33f);
    EXPECT_FLOAT_EQ (parameterValue (p, feedbackID), 50.0f) << "an entry without a value means the default";
    EXPECT_FLOAT_EQ (parameterValue (p, delayID), 30.0f) << "unnamed parameters keep their value";
}

TEST (StateRestore, KeepsUnknownEntriesAndTheRootSpelling)
{
    OSKELDAudioProcessor p;
    // An extra attribute, an unknown id and a lowercase root must all survive into the next save.
    restore (p, blockWithText (documentWith ("<PARAM id=\"mix\" value=\"25.0\" note=\"kept\"/>"
                                             "<PARAM id=\"futureKnob\" value=\"3.0\"/>",
                                             "parameters")));
    EXPECT_FLOAT_EQ (parameterValue (p, mixID), 25.0f);

    const auto text = textOf (save (p));
    // The root keeps the spelling it was restored with.
    EXPECT_TRUE (text.contains ("<parameters>")) << text;
    EXPECT_TRUE (text.contains ("<PARAM id=\"futureKnob\" value=\"3.0\"/>")) << text;
    EXPECT_TRUE (text.contains ("note=\"kept\"")) << text;
    EXPECT_TRUE (text.contains ("id=\"delay\"")) << "parameters the document missed are appended";
}

TEST (StateRestore, UpdatesTheEngineOncePerChangedParameter)
{
    OSKELDAudioProcessor p;
    const auto same = save (p);
    auto before = p.getParameterUpdateCount();
    // Restoring the block a processor has just saved triggers no engine updates.
    restore (p, same);
    EXPECT_EQ (p.getParameterUpdateCount(), before);

    before = p.getParameterUpdateCount();
    restore (p, blockWithText (documentWith ("<PARAM id=\"mix\" value=\"25.0\"/><PARAM id=\"lfo\" value=\"9.0\"/>"
                                             "<PARAM id=\"sync\" value=\"1.0\"/>")));
    // mix, lfo and sync all differ from their defaults, giving exactly three updates.
    EXPECT_EQ (p.getParameterUpdateCount(), before + 3);
}
