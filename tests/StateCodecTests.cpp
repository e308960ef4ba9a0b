// The state codec on its own: the envelope it writes, the trees it reads back, and
// the reason it gives for every kind of block it refuses.
#include "StateBlocks.h"
#include "StateCodec.h"

#include <gtest/gtest.h>

using namespace state_blocks;

namespace
{
// The root name every read in this file is told to expect.
const juce::Identifier rootType{"PARAMETERS"};

// Three PARAM children carrying id and value properties, the shape the processor saves.
juce::ValueTree sampleTree()
{
    juce::ValueTree tree (rootType);
    for (const auto& [id, value] : {std::pair{"mix", 25.0}, {"output", -3.5}, {"speedSynced", 7.0}})
    {
        juce::ValueTree entry ("PARAM");
        entry.setProperty ("id", id, nullptr);
        entry.setProperty ("value", value, nullptr);
        tree.appendChild (entry, nullptr);
    }
    return tree;
}
} // namespace

TEST (StateCodec, WritesOneLineOfXmlInsideTheEnvelope)
{
    juce::MemoryBlock block;
    block.setSize (5000, true); // earlier content is replaced, not appended to
    StateCodec::write (sampleTree(), block);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    // The upper bound fails if write appended after the 5000 existing bytes.
    ASSERT_LT (block.getSize(), 5000u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // The length field counts only the text bytes, excluding the 8-byte header and the final zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    // Values written from doubles keep one decimal place, and the text holds no line breaks.
    EXPECT_EQ (
        juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes) + 8, static_cast<int> (block.getSize()) - 9),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS><PARAM id=\"mix\" value=\"25.0\"/>"
        "<PARAM id=\"output\" value=\"-3.5\"/><PARAM id=\"speedSynced\" value=\"7.0\"/></PARAMETERS>");
}

TEST (StateCodec, ReadsBackWhatItWrote)
{
    auto tree = sampleTree();
    // An accented character together with <, & and quotes checks both escaping and UTF-8 in both
    // directions.
    tree.getChild (0).setProperty ("note", juce::String::fromUTF8 ("caf\xc3\xa9 <&> \"x\""), nullptr);
    juce::MemoryBlock block;
    StateCodec::write (tree, block);

    const auto result = StateCodec::read (block.getData(), static_cast<int> (block.getSize()), rootType);
    ASSERT_TRUE (result.accepted()) << result.error;
    EXPECT_TRUE (result.error.isEmpty());
    EXPECT_TRUE (result.state.isEquivalentTo (tree)) << result.state.toXmlString();
}

TEST (StateCodec, ReadsALengthFieldPastTheEndUpToTheBlocksEnd)
{
    // A length field of 2^30 far exceeds the block, yet read still takes the text that is there.
    const auto block = blockWithText (mixOnly, 1 << 30);
    const auto result = StateCodec::read (block.getData(), static_cast<int> (block.getSize()), rootType);
    ASSERT_TRUE (result.accepted()) << result.error;
    EXPECT_EQ (result.state.getChild (0).getProperty ("value").toString(), "25.0");
}

TEST (StateCodec, TakesTheRootNameInAnyCase)
{
    // A lowercase root is accepted, and its spelling is kept in the returned tree.
    const auto block = blockWithText (documentWith ("<PARAM id=\"mix\" value=\"25.0\"/>", "parameters"));
    const auto result = StateCodec::read (block.getData(), static_cast<int> (block.getSize()), rootType);
    ASSERT_TRUE (result.accepted()) << result.error;
    EXPECT_EQ (result.state.getType().toString(), "parameters");
}

TEST (StateCodec, RefusesMissingDataAndNegativeSizes)
{
    const auto block = blockWithText (mixOnly);
    // Null data with a positive size, and real data with a negative size, are both refused.
    EXPECT_FALSE (StateCodec::read (nullptr, 100, rootType).accepted());
    const auto negative = StateCodec::read (block.getData(), -1, rootType);
    EXPECT_FALSE (negative.accepted());
    EXPECT_TRUE (negative.error.contains ("too short")) << negative.error;
}

class StateCodecRefusal : public ::testing::TestWithParam<RefusedBlock>
{
};

TEST_P (StateCodecRefusal, SaysWhy)
{
    const auto block = GetParam().make();
    // Each row's block is read with the block's own size, so the envelope's length field is all
    // that can lie.
    const auto result = StateCodec::read (block.getData(), static_cast<int> (block.getSize()), rootType);
    EXPECT_FALSE (result.accepted());
    EXPECT_TRUE (result.error.contains (GetParam().reason)) << result.error;
}

// Tests are named after each row, for example Table/StateCodecRefusal.SaysWhy/empty.
INSTANTIATE_TEST_SUITE_P (Table, StateCodecRefusal, ::testing::ValuesIn (refusedBlocks()),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
