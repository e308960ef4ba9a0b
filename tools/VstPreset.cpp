/*
 * Reads and writes this plug-in's VST3 preset files at fixed little-endian offsets. Writing wraps
 * a plug-in state block in the VST3 build's component state and that in a file with one component
 * chunk; reading finds that chunk through the header's list offset, checking each offset and size
 * against the file, and cuts the plug-in state block out of it. Every problem is raised as
 * VstPresetError through fail.
 */
#include "VstPreset.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// File layout, all numbers little-endian.
const char* const headerId = vstPresetHeaderId;
constexpr char componentChunkId[] = "Comp";
constexpr char chunkListId[] = "List";
constexpr size_t idSize = 4;
constexpr juce::int32 formatVersion = 1;
constexpr size_t classIdSize = 32;
// The header is 4 + 4 + 32 + 8 = 48 bytes, with the list offset in its last 8 bytes at position
// 40; a list entry is 4 + 8 + 8 = 20 bytes.
constexpr size_t headerSize = idSize + sizeof (juce::int32) + classIdSize + sizeof (juce::int64);
constexpr size_t listOffsetPosition = headerSize - sizeof (juce::int64);
constexpr size_t listHeaderSize = idSize + sizeof (juce::int32);
constexpr size_t listEntrySize = idSize + 2 * sizeof (juce::int64);
// The format's own readers stop at this many chunks.
constexpr juce::int32 maxChunks = 128;

// The VST3 build closes its component state with its private data (the bypass switch),
// its size and this marker, so that older readers of the state stop before it.
const char* const privateDataId = "JUCEPrivateData";

// The plug-in's state block: a magic number, the length of the XML text, the text, a zero byte.
constexpr juce::uint32 pluginStateMagic = 0x21324356;
// 4 bytes of magic, 4 of text length and the closing zero byte.
constexpr size_t pluginStateOverhead = 9;

[[noreturn]] void fail (const std::string& message) { throw VstPresetError (message); }

juce::int64 readInt64 (const juce::MemoryBlock& file, size_t offset)
{
    return (juce::int64) juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (file.getData()) + offset);
}

juce::int32 readInt32 (const juce::MemoryBlock& file, size_t offset)
{
    return (juce::int32) juce::ByteOrder::littleEndianInt (static_cast<const char*> (file.getData()) + offset);
}

bool hasIdAt (const juce::MemoryBlock& file, size_t offset, const char* id)
{
    // The bounds check comes first, so an ID near the end of the file counts as absent instead of
    // being read past the end.
    return offset + idSize <= file.getSize() && std::memcmp (file.begin() + offset, id, idSize) == 0;
}

struct Chunk
{
    size_t offset = 0;
    size_t size = 0;
};

// The component-state chunk, every field checked against the file's real size.
Chunk findComponentChunk (const juce::MemoryBlock& file)
{
    if (file.getSize() < headerSize || !hasIdAt (file, 0, headerId))
        fail ("not a VST3 preset (it does not start with \"VST3\")");
    if (const auto version = readInt32 (file, idSize); version != formatVersion)
        fail ("unknown VST3 preset format version " + std::to_string (version));

    const std::string classId (file.begin() + idSize + sizeof (juce::int32), classIdSize);
    if (classId != vst3ComponentClassId())
        fail ("a preset for another plug-in (class " + classId + ")");

    const auto listOffset = readInt64 (file, listOffsetPosition);
    // The list must start after the header and leave room for its own 8-byte header inside the
    // file.
    if (listOffset < (juce::int64) headerSize || (juce::uint64) listOffset + listHeaderSize > file.getSize())
        fail ("the chunk list lies outside the file (truncated?)");
    const auto list = (size_t) listOffset;
    if (!hasIdAt (file, list, chunkListId))
        fail ("no chunk list where the header says (damaged?)");

    const auto count = readInt32 (file, list + idSize);
    if (count < 1 || count > maxChunks)
        fail ("the chunk list counts " + std::to_string (count) + " chunks");
    // Checked once for the whole list, so every entry the loop reads is in bounds.
    if (list + listHeaderSize + (size_t) count * listEntrySize > file.getSize())
        fail ("the chunk list runs past the end of the file (truncated?)");

    for (size_t i = 0; i < (size_t) count; ++i)
    {
        const auto entry = list + listHeaderSize + i * listEntrySize;
        if (!hasIdAt (file, entry, componentChunkId))
            continue;
        const auto offset = readInt64 (file, entry + idSize);
        const auto size = readInt64 (file, entry + idSize + sizeof (juce::int64));
        // The chunk must lie between the header and the list; comparing size with listOffset -
        // offset avoids adding two 64-bit values that could overflow.
        if (offset < (juce::int64) headerSize || size <= 0 || offset > listOffset || size > listOffset - offset)
            fail ("the component state lies outside the preset's data (truncated?)");
        return {(size_t) offset, (size_t) size};
    }
    fail ("the preset holds no component state");
}
} // namespace

std::string vst3ComponentClassId()
{
    const auto id = juce::VST3ClientExtensions::convertJucePluginId (
        JucePlugin_ManufacturerCode, JucePlugin_PluginCode, juce::VST3ClientExtensions::InterfaceType::component);
    // The 16-byte ID becomes 32 uppercase hex digits with no separators, the form the header
    // stores and findComponentChunk compares.
    return juce::String::toHexString (id.data(), (int) id.size(), 0).toUpperCase().toStdString();
}

juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& pluginState)
{
    juce::MemoryOutputStream out;
    out << pluginState;
    out.writeInt64 (0);
    // The size written after the private data counts only the ValueTree's bytes, measured from
    // here.
    const auto privateStart = out.getDataSize();
    juce::ValueTree privateData (privateDataId);
    privateData.setProperty ("Bypass", false, nullptr);
    privateData.writeToStream (out);
    out.writeInt64 ((juce::int64) (out.getDataSize() - privateStart));
    out << privateDataId;
    return out.getMemoryBlock();
}

juce::MemoryBlock vstPresetFile (const juce::MemoryBlock& componentState)
{
    const auto classId = vst3ComponentClassId();
    jassert (classId.size() == classIdSize);

    juce::MemoryOutputStream out;
    out.write (headerId, idSize);
    out.writeInt (formatVersion);
    out.write (classId.data(), classIdSize);
    // The chunk list follows the component data directly, so its offset is 48 plus the data size:
    // a 600-byte component state puts the list at 648 in a 676-byte file.
    out.writeInt64 ((juce::int64) (headerSize + componentState.getSize()));
    out << componentState;
    out.write (chunkListId, idSize);
    out.writeInt (1);
    out.write (componentChunkId, idSize);
    out.writeInt64 ((juce::int64) headerSize);
    out.writeInt64 ((juce::int64) componentState.getSize());
    return out.getMemoryBlock();
}

juce::MemoryBlock pluginStateFromVstPreset (const juce::MemoryBlock& file)
{
    const auto chunk = findComponentChunk (file);
    const auto* state = file.begin() + chunk.offset;
    if (chunk.size < pluginStateOverhead || juce::ByteOrder::littleEndianInt (state) != pluginStateMagic)
        fail ("its component state is not a state of this plug-in");
    const auto textLength = (size_t) juce::ByteOrder::littleEndianInt (state + 4);
    if (textLength > chunk.size - pluginStateOverhead)
        fail ("its component state is cut short (truncated?)");
    // Keeps only magic, length, text and zero byte, dropping the wrapper's private data after
    // them; a 400-byte text needs at least 409 bytes in the chunk.
    return {state, textLength + pluginStateOverhead};
}
