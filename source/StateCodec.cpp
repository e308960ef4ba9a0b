#include "StateCodec.h"

#include <algorithm>
#include <string_view>

namespace StateCodec
{
namespace
{
// "VC2!" read as a little-endian number: the envelope hosts have always stored.
constexpr juce::uint32 magicNumber = 0x21324356;
constexpr int headerBytes = 8;

// Every multi-byte sequence complete, with continuation bytes where they belong.
// (juce::CharPointer_UTF8::isValidString does not look at the continuation bytes.)
bool isWellFormedUtf8 (std::string_view text)
{
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char> (text[i]);
        const size_t extra = lead < 0x80                    ? 0
                             : lead >= 0xC2 && lead <= 0xDF ? 1
                             : lead >= 0xE0 && lead <= 0xEF ? 2
                             : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                            : 4;
        if (extra == 4 || i + extra >= text.size())
            return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char> (text[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// Counts element nesting in an XML text without parsing it, so that a hostile
// document cannot exhaust the stack of the recursive parser.
int xmlNestingDepth (std::string_view text, int limit)
{
    int depth = 0;
    int deepest = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i)
    {
        if (text[i] != '<')
        {
            if (text[i] == '/' && text[i + 1] == '>')
                --depth;
            continue;
        }

        const char next = text[i + 1];
        if (next == '/')
            --depth;
        else if (next != '?' && next != '!')
            deepest = std::max (deepest, ++depth);

        if (deepest > limit)
            break;
    }
    return deepest;
}

// The plug-in writes one XML declaration and then plain elements. Two other kinds of
// markup send the XML parser into an endless loop: entities defined in a document type
// declaration, and a processing instruction followed by text inside an element. Apart
// from elements, only comments and character data are let through.
bool hasUnsupportedMarkup (std::string_view text)
{
    const auto documentStart = text.find_first_not_of (" \t\r\n");
    for (auto at = text.find ('<'); at != std::string_view::npos; at = text.find ('<', at + 1))
    {
        const auto markup = text.substr (at + 1);
        if (markup.substr (0, 1) == "?" && at != documentStart)
            return true;
        if (markup.substr (0, 1) == "!" && markup.substr (0, 3) != "!--" && markup.substr (0, 8) != "![CDATA[")
            return true;
    }
    return false;
}

// The parser takes a closing tag that was cut short for a whole one, so a block cut
// inside its last tag would still parse; every complete document ends with '>'.
bool endsWithWholeTag (std::string_view text)
{
    const auto last = text.find_last_not_of (" \t\n\v\f\r");
    return last != std::string_view::npos && text[last] == '>';
}

// Finds the envelope's text, up to its zero byte; returns why there is none, or nothing.
juce::String findText (const char* bytes, int sizeInBytes, std::string_view& text)
{
    if (sizeInBytes <= headerBytes)
        return "the block is too short to be a saved state (" + juce::String (sizeInBytes) + " bytes)";
    if (bytes == nullptr)
        return "there is no state data";
    if (juce::ByteOrder::littleEndianInt (bytes) != magicNumber)
        return "the block is not a saved state (it does not start with the state's magic number)";

    const auto declaredLength = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (declaredLength <= 0)
        return "the state's length field is " + juce::String (declaredLength) + ", not a positive size";

    // A length field beyond the block is read up to the block's end.
    const auto available = std::min (declaredLength, sizeInBytes - headerBytes);
    const auto* start = bytes + headerBytes;
    text = {start, static_cast<size_t> (std::find (start, start + available, '\0') - start)};
    return text.empty() ? "the state's text is empty" : juce::String();
}

// Checks a text before it reaches the parser, which trusts it too much.
juce::String problemWithText (std::string_view text)
{
    if (text.size() > static_cast<size_t> (maxTextBytes))
        return "the state's text is larger than " + juce::String (maxTextBytes) + " bytes";
    if (xmlNestingDepth (text, maxDepth) > maxDepth)
        return "the state's elements are nested deeper than " + juce::String (maxDepth) + " levels";
    // The XML parser reads past the end of a broken multi-byte sequence.
    if (!isWellFormedUtf8 (text))
        return "the state's text is not well-formed UTF-8";
    if (hasUnsupportedMarkup (text))
        return "the state holds a document type or processing instruction, which a saved state never has";
    if (!endsWithWholeTag (text))
        return "the state's text is cut short";
    return {};
}
} // namespace

void write (const juce::ValueTree& state, juce::MemoryBlock& destination)
{
    const auto xml = state.createXml();
    if (xml == nullptr)
        return;

    {
        juce::MemoryOutputStream out (destination, false);
        out.writeInt (static_cast<int> (magicNumber));
        out.writeInt (0);
        xml->writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }

    // The length field counts the text alone, without the header and the final zero.
    const auto textLength =
        juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (destination.getSize() - headerBytes - 1));
    destination.copyFrom (&textLength, 4, sizeof (textLength));
}

ReadResult read (const void* data, int sizeInBytes, const juce::Identifier& rootType)
{
    std::string_view text;
    auto problem = findText (static_cast<const char*> (data), sizeInBytes, text);
    if (problem.isEmpty())
        problem = problemWithText (text);
    if (problem.isNotEmpty())
        return {{}, problem};

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
    if (xml == nullptr)
        return {{}, "the state's text is not an XML document"};
    if (!xml->getTagName().equalsIgnoreCase (rootType.toString()))
        return {{}, "the state's root element is <" + xml->getTagName() + ">, not <" + rootType.toString() + ">"};

    return {juce::ValueTree::fromXml (*xml), {}};
}
} // namespace StateCodec
