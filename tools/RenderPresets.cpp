/*
 * Looks up and lists the factory presets compiled in through factoryPresetData, matching names
 * without regard to case.
 */
#include "RenderPresets.h"

#include "FactoryPresetData.h"
#include "RenderOptions.h"

#include <algorithm>

namespace
{
std::string quotedNames()
{
    std::string names;
    for (const auto& preset : factoryPresetData)
        names += (names.empty() ? "\"" : ", \"") + std::string (preset.name) + "\"";
    return names;
}
} // namespace

juce::MemoryBlock factoryPresetState (const std::string& name)
{
    for (const auto& preset : factoryPresetData)
        if (juce::String (preset.name).equalsIgnoreCase (juce::String (name)))
            return {preset.state, preset.stateSize};
    throw UsageError ("--preset: no preset is called \"" + name + "\"; the presets are " + quotedNames());
}

std::string factoryPresetList()
{
    size_t width = 0;
    for (const auto& preset : factoryPresetData)
        width = std::max (width, std::string (preset.name).size());

    std::string list;
    for (const auto& preset : factoryPresetData)
    {
        const std::string name = preset.name;
        // Pads every name to the longest plus two spaces: when the longest has 11 characters, a
        // 4-character name gets 9 spaces, so every description starts in the same column.
        list += name + std::string (width + 2 - name.size(), ' ') + preset.description + "\n";
    }
    return list;
}
