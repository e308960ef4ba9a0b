// The saved state: its byte layout, round trips, and how bad blocks are refused.
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
juce::MemoryBlock save (OSKELDAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::String textOf (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8,
                                   static_cast<int> (block.getSize()) - 9);
}

juce::MemoryBlock blockWithText (const juce::String& text, std::optional<juce::int32> lengthField = {})
{
    const auto utf8 = text.toStdString();
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (lengthField.value_or (static_cast<juce::int32> (utf8.size())));
    out.write (utf8.data(), utf8.size());
    out.writeByte (0);
    out.flush();
    return block;
}

juce::String documentWith (const juce::String& entries, const juce::String& root = "PARAMETERS")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">" + entries + "</" + root + ">";
}

void restore (OSKELDAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}
} // namespace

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
    EXPECT_TRUE (text.contains ("<PARAM id=\"mix\" value=\"50.0\"/>")) << text;
    EXPECT_TRUE (text.contains ("<PARAM id=\"speedSynced\" value=\"18.0\"/>")) << text;
    EXPECT_TRUE (text.contains ("<PARAM id=\"sync\" value=\"0.0\"/>")) << text;
}

TEST (StateRoundTrip, RestoresEveryValueAndSavesTheSameBlockAgain)
{
    OSKELDAudioProcessor p;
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
    EXPECT_FLOAT_EQ (parameterValue (p, mixID), 50.0f);
    EXPECT_EQ (save (p), saved);

    OSKELDAudioProcessor fresh;
    restore (fresh, saved);
    EXPECT_EQ (save (fresh), saved);
}

namespace
{
struct RejectCase
{
    const char* name;
    std::function<juce::MemoryBlock()> make;
};

juce::MemoryBlock rawBytes (std::initializer_list<int> bytes)
{
    juce::MemoryBlock block;
    for (auto b : bytes)
        block.append (&b, 1);
    return block;
}

juce::String nested (int depth)
{
    juce::String open, close;
    for (int i = 0; i < depth; ++i)
    {
        open << "<a>";
        close << "</a>";
    }
    return documentWith (open + close);
}

const juce::String mixOnly = documentWith ("<PARAM id=\"mix\" value=\"25.0\"/>");
} // namespace

class StateRejection : public ::testing::TestWithParam<RejectCase>
{
};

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

INSTANTIATE_TEST_SUITE_P (
    Table, StateRejection,
    ::testing::Values (
        RejectCase{"empty", [] { return juce::MemoryBlock(); }},
        RejectCase{"eight_bytes",
                   [] {
                       return rawBytes ({0x56, 0x43, 0x32, 0x21, 1, 0, 0, 0});
                   }},
        RejectCase{"bare_xml", [] { return juce::MemoryBlock (mixOnly.toRawUTF8(), mixOnly.getNumBytesAsUTF8()); }},
        RejectCase{"wrong_magic",
                   []
                   {
                       auto b = blockWithText (mixOnly);
                       static_cast<char*> (b.getData())[0] = 0x57;
                       return b;
                   }},
        RejectCase{"zero_length", [] { return blockWithText (mixOnly, 0); }},
        RejectCase{"negative_length", [] { return blockWithText (mixOnly, -5); }},
        RejectCase{"text_starts_with_zero",
                   []
                   {
                       auto b = blockWithText ("x" + mixOnly);
                       static_cast<char*> (b.getData())[8] = 0;
                       return b;
                   }},
        RejectCase{"not_xml", [] { return blockWithText ("mix=25"); }},
        RejectCase{"broken_utf8",
                   []
                   {
                       auto b = blockWithText (documentWith ("<PARAM id=\"mix\" value=\"25.0\"/>"
                                                             "<PARAM id=\"feedback\" value=\"xxxxxx\"/>"));
                       auto* bytes = static_cast<char*> (b.getData());
                       const auto at = std::string (bytes + 8, b.getSize() - 9).find ("xxxxxx") + 8;
                       bytes[at] = static_cast<char> (0xD5); // a two-byte lead followed by plain text
                       bytes[at + 3] = static_cast<char> (0xFF);
                       return b;
                   }},
        RejectCase{"truncated_xml", [] { return blockWithText (mixOnly.substring (0, 60)); }},
        RejectCase{"other_root",
                   [] { return blockWithText (documentWith ("<PARAM id=\"mix\" value=\"25.0\"/>", "STATE")); }},
        RejectCase{"document_type",
                   []
                   {
                       return blockWithText ("<?xml version=\"1.0\"?><!DOCTYPE PARAMETERS [<!ENTITY v \"25.0\">]>"
                                             "<PARAMETERS><PARAM id=\"mix\" value=\"&v;\"/></PARAMETERS>");
                   }},
        // These two send the XML parser into an endless loop.
        RejectCase{"instruction_then_text",
                   [] { return blockWithText (documentWith ("<?note x?>text<PARAM id=\"mix\" value=\"25.0\"/>")); }},
        RejectCase{"looping_entity",
                   []
                   {
                       return blockWithText (
                           "<?xml version=\"1.0\"?><!DOCTYPE PARAMETERS [<!ENTITY a \"&amp;&amp;&amp;\">]>"
                           "<PARAMETERS><PARAM id=\"mix\" value=\"&a;\"/></PARAMETERS>");
                   }},
        RejectCase{"deeply_nested", [] { return blockWithText (nested (200000)); }},
        RejectCase{"enormous",
                   []
                   {
                       juce::String entries;
                       entries.preallocateBytes (3 << 20);
                       for (int i = 0; i < 100000; ++i)
                           entries << "<PARAM id=\"mix\" value=\"25.0\"/>";
                       return blockWithText (documentWith (entries));
                   }}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (StateRejection, NegativeSizeIsIgnored)
{
    OSKELDAudioProcessor p;
    const auto before = save (p);
    const auto block = blockWithText (mixOnly);
    p.setStateInformation (block.getData(), -1);
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (save (p), before);
}

TEST (StateRestore, AppliesOnlyTheNamedParametersClampedAndSnapped)
{
    OSKELDAudioProcessor p;
    setParameter (p, feedbackID, 80.0f);
    setParameter (p, delayID, 30.0f);

    restore (p, blockWithText (documentWith ("<PARAM id=\"mix\" value=\"25.0\"/>"
                                             "<PARAM id=\"output\" value=\"40\"/>"
                                             "<PARAM id=\"width\" value=\"33.334\"/>"
                                             "<PARAM id=\"feedback\"/>")));

    EXPECT_FLOAT_EQ (parameterValue (p, mixID), 25.0f);
    EXPECT_FLOAT_EQ (parameterValue (p, outputID), 24.0f);
    EXPECT_FLOAT_EQ (parameterValue (p, widthID), 33.33f);
    EXPECT_FLOAT_EQ (parameterValue (p, feedbackID), 50.0f) << "an entry without a value means the default";
    EXPECT_FLOAT_EQ (parameterValue (p, delayID), 30.0f) << "unnamed parameters keep their value";
}

TEST (StateRestore, AcceptsALengthFieldLongerThanTheBlock)
{
    OSKELDAudioProcessor p;
    restore (p, blockWithText (mixOnly, 1 << 30));
    EXPECT_FLOAT_EQ (parameterValue (p, mixID), 25.0f);
}

TEST (StateRestore, KeepsUnknownEntriesAndTheRootSpelling)
{
    OSKELDAudioProcessor p;
    restore (p, blockWithText (documentWith ("<PARAM id=\"mix\" value=\"25.0\" note=\"kept\"/>"
                                             "<PARAM id=\"futureKnob\" value=\"3.0\"/>",
                                             "parameters")));
    EXPECT_FLOAT_EQ (parameterValue (p, mixID), 25.0f);

    const auto text = textOf (save (p));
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
    restore (p, same);
    EXPECT_EQ (p.getParameterUpdateCount(), before);

    before = p.getParameterUpdateCount();
    restore (p, blockWithText (documentWith ("<PARAM id=\"mix\" value=\"25.0\"/><PARAM id=\"lfo\" value=\"9.0\"/>"
                                             "<PARAM id=\"sync\" value=\"1.0\"/>")));
    EXPECT_EQ (p.getParameterUpdateCount(), before + 3);
}
