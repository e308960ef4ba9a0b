/*
 * Builds the saved-state envelope by hand, so tests can produce both valid blocks and deliberately
 * broken ones: a 4-byte magic number, a 4-byte length, UTF-8 XML text and a zero byte.
 * documentWith wraps entries in the one-line document form the codec writes. refusedBlocks lists
 * named cases, each pairing a fragment of the expected refusal message with a factory that builds
 * a fresh block per call, for parameterised tests of both the codec and the processor.
 */
#pragma once

// Builders for saved-state blocks, and a table of blocks that must be refused, shared
// by the codec's tests and the processor's.
#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace state_blocks
{
// The magic number and length are written as little-endian 32-bit ints, so the text starts at byte
// 8 and the block is the text's byte count plus 9; "abc" gives 12 bytes. lengthField replaces only
// the written length, for blocks whose length field lies.
inline juce::MemoryBlock blockWithText (const juce::String& text, std::optional<juce::int32> lengthField = {})
{
    const auto utf8 = text.toStdString();
    juce::MemoryBlock block;
    // The false flag makes the stream start at the block's beginning instead of appending. flush
    // settles the block's size to what was written.
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (lengthField.value_or (static_cast<juce::int32> (utf8.size())));
    out.write (utf8.data(), utf8.size());
    out.writeByte (0);
    out.flush();
    return block;
}

// The document is one line with a single space after the declaration, the same shape the codec
// writes. root lets a test use another or differently cased root name.
inline juce::String documentWith (const juce::String& entries, const juce::String& root = "PARAMETERS")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">" + entries + "</" + root + ">";
}

inline const juce::String mixOnly = documentWith ("<PARAM id=\"mix\" value=\"25.0\"/>");

struct RefusedBlock
{
    const char* name;
    const char* reason; // a fragment of the message the refusal must give
    // Called once per test, so each test gets its own block to alter.
    std::function<juce::MemoryBlock()> make;
};

// Lets the test framework print a case by its name instead of dumping its fields.
inline void PrintTo (const RefusedBlock& block, std::ostream* out) { *out << block.name; }

// Appends the first byte of each int's storage, which is its low byte on a little-endian machine,
// so each listed value becomes one byte.
inline juce::MemoryBlock rawBytes (std::initializer_list<int> bytes)
{
    juce::MemoryBlock block;
    for (auto b : bytes)
        block.append (&b, 1);
    return block;
}

// Builds depth levels of nested <a> elements inside the root, reserving 3 bytes per opening tag
// and 4 per closing tag up front; nested (2) gives <a><a></a></a>.
inline juce::String nested (int depth)
{
    juce::String open, close;
    open.preallocateBytes (static_cast<size_t> (depth) * 3 + 1);
    close.preallocateBytes (static_cast<size_t> (depth) * 4 + 1);
    for (int i = 0; i < depth; ++i)
    {
        open << "<a>";
        close << "</a>";
    }
    return documentWith (open + close);
}

inline std::vector<RefusedBlock> refusedBlocks()
{
    return {
        {"empty", "too short", [] { return juce::MemoryBlock(); }},
        {"eight_bytes", "too short",
         [] {
             // A full header with no text and no terminating zero: eight bytes in all.
             return rawBytes ({0x56, 0x43, 0x32, 0x21, 1, 0, 0, 0});
         }},
        {"bare_xml", "magic number",
         [] { return juce::MemoryBlock (mixOnly.toRawUTF8(), mixOnly.getNumBytesAsUTF8()); }},
        {"wrong_magic", "magic number",
         []
         {
             auto b = blockWithText (mixOnly);
             // Only the first magic byte changes; the rest of the block is valid.
             static_cast<char*> (b.getData())[0] = 0x57;
             return b;
         }},
        {"zero_length", "length field is 0", [] { return blockWithText (mixOnly, 0); }},
        {"negative_length", "length field is -5", [] { return blockWithText (mixOnly, -5); }},
        {"text_starts_with_zero", "text is empty",
         []
         {
             // The x prefix lets byte 8, the first text byte, be zeroed while the document after
             // it stays intact.
             auto b = blockWithText ("x" + mixOnly);
             static_cast<char*> (b.getData())[8] = 0;
             return b;
         }},
        {"not_xml", "cut short", [] { return blockWithText ("mix=25"); }},
        {"not_a_document", "not an XML document", [] { return blockWithText ("mix=25 <b>"); }},
        {"broken_utf8", "UTF-8",
         []
         {
             auto b = blockWithText (documentWith ("<PARAM id=\"mix\" value=\"25.0\"/>"
                                                   "<PARAM id=\"feedback\" value=\"xxxxxx\"/>"));
             auto* bytes = static_cast<char*> (b.getData());
             // Finds the placeholder in the text between the header and the final zero, then turns
             // its position into an offset in the block.
             const auto at = std::string (bytes + 8, b.getSize() - 9).find ("xxxxxx") + 8;
             bytes[at] = static_cast<char> (0xD5); // a two-byte lead followed by plain text
             // A second bad byte, three bytes later.
             bytes[at + 3] = static_cast<char> (0xFF);
             return b;
         }},
        {"truncated_xml", "cut short", [] { return blockWithText (mixOnly.substring (0, 60)); }},
        {"other_root", "<STATE>, not <PARAMETERS>",
         [] { return blockWithText (documentWith ("<PARAM id=\"mix\" value=\"25.0\"/>", "STATE")); }},
        {"document_type", "document type",
         []
         {
             // The document type is refused even though its entity is harmless.
             return blockWithText ("<?xml version=\"1.0\"?><!DOCTYPE PARAMETERS [<!ENTITY v \"25.0\">]>"
                                   "<PARAMETERS><PARAM id=\"mix\" value=\"&v;\"/></PARAMETERS>");
         }},
        // These two send the XML parser into an endless loop.
        {"instruction_then_text", "processing instruction",
         [] { return blockWithText (documentWith ("<?note x?>text<PARAM id=\"mix\" value=\"25.0\"/>")); }},
        {"looping_entity", "document type",
         []
         {
             // The same refusal applies to a document type whose entity holds escaped ampersands.
             return blockWithText ("<?xml version=\"1.0\"?><!DOCTYPE PARAMETERS [<!ENTITY a \"&amp;&amp;&amp;\">]>"
                                   "<PARAMETERS><PARAM id=\"mix\" value=\"&a;\"/></PARAMETERS>");
         }},
        {"deeply_nested", "nested deeper than 32", [] { return blockWithText (nested (100000)); }},
        {"enormous", "larger than",
         []
         {
             juce::String entries;
             // Reserves 3 MiB for 100000 entries of 30 bytes each, 3,000,000 bytes of entries in
             // all.
             entries.preallocateBytes (3 << 20);
             for (int i = 0; i < 100000; ++i)
                 entries << "<PARAM id=\"mix\" value=\"25.0\"/>";
             return blockWithText (documentWith (entries));
         }},
    };
}
} // namespace state_blocks
