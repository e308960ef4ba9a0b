#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The saved state as hosts store it: the parameter tree as one line of XML inside a
// small envelope (magic number, text length, the text, a zero byte; little-endian).
// Reading checks the whole block before anything reaches the XML parser, so a damaged
// or hostile block is refused with a reason and never parsed into a tree.
namespace StateCodec
{
// Largest element nesting and text size accepted from a saved state.
constexpr int maxDepth = 32;
constexpr int maxTextBytes = 1 << 20;

// What reading a block gave: the tree it holds, or why it was refused.
struct ReadResult
{
    juce::ValueTree state;
    juce::String error;

    bool accepted() const noexcept { return state.isValid(); }
};

// Replaces the whole content of destination with the state block of the given tree.
void write (const juce::ValueTree& state, juce::MemoryBlock& destination);

// Reads a block whose root element must be rootType (compared without regard to case).
ReadResult read (const void* data, int sizeInBytes, const juce::Identifier& rootType);
} // namespace StateCodec
