#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>
#include <string>

// VST3 preset files (.vstpreset): a header ("VST3", format version, the class ID of the
// plug-in's processor component, where the chunk list starts), the chunks' data, and the
// chunk list ("List", a count, then an ID, offset and size per chunk). A factory preset
// holds one chunk, the component state ("Comp"), which is what the plug-in's VST3 build
// hands the host from getState.

// The four bytes a .vstpreset starts with.
constexpr const char* vstPresetHeaderId = "VST3";

// A .vstpreset that this plug-in cannot load. The message says what is wrong.
class VstPresetError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The component state the VST3 build writes for a plug-in state block: the block, then
// the wrapper's own private data (its bypass switch, off).
juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& pluginState);

// A complete .vstpreset file holding that component state.
juce::MemoryBlock vstPresetFile (const juce::MemoryBlock& componentState);

// The plug-in state block inside a .vstpreset made for this plug-in. Throws VstPresetError
// for anything else: another format, another plug-in, a damaged or truncated file.
juce::MemoryBlock pluginStateFromVstPreset (const juce::MemoryBlock& file);

// The processor component's class ID as the file header writes it (32 hex digits).
std::string vst3ComponentClassId();
